# The suites that need no window, cross-built and run under Wine (ctest runs
# them through CMAKE_CROSSCOMPILING_EMULATOR): the config interpreter, the
# rules and replays, hashes and OAuth, save data and replay files, the player's
# key signing, and the Windows files of platform/. Files that test POSIX calls
# (NAME_posix_test.cpp) or start Linux programs stay out.
find_package(GTest CONFIG REQUIRED)

file(GLOB SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
add_library(korva_test_support STATIC ${SUPPORT_SOURCES})
target_link_libraries(korva_test_support PUBLIC korva GTest::gtest GTest::gmock)
target_include_directories(korva_test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(korva_test_support PUBLIC
  KORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KORVA_BINARY_DIR="${CMAKE_BINARY_DIR}")

set(T ${CMAKE_CURRENT_SOURCE_DIR})
set(WINE_SUITE_script ${T}/script/language_test.cpp ${T}/script/source_test.cpp ${T}/script/value_test.cpp)
set(WINE_SUITE_net ${T}/net/credential_file_test.cpp ${T}/net/differential_test.cpp
  ${T}/net/launcher_file_test.cpp ${T}/net/launcher_settings_test.cpp ${T}/net/oauth_test.cpp
  ${T}/net/percent_test.cpp ${T}/net/sha1_hmac_test.cpp)
set(WINE_SUITE_play ${T}/play/board_test.cpp ${T}/play/moves_test.cpp)
set(WINE_SUITE_front ${T}/front/replay_files_test.cpp)
set(WINE_SUITE_app ${T}/app/first_config_test.cpp)
set(WINE_SUITE_core ${T}/core/assets_test.cpp ${T}/core/text_fields_test.cpp ${T}/core/savedata_test.cpp
  ${T}/core/base64_test.cpp)
file(GLOB WINE_SUITE_platform CONFIGURE_DEPENDS ${T}/platform/*_windows_test.cpp)
# The game's own reader of the catalogues, and the player's key signing as
# on Linux with the libsodium built for Windows.
list(APPEND WINE_SUITE_platform ${T}/platform/mo_catalogue_test.cpp ${T}/platform/signing_test.cpp
  ${T}/platform/pacer_test.cpp)

# A Wine prefix of the suite's own, made once before the suites and removed
# after them, so nothing of the user's ~/.wine is read or changed.
set(KORVA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(WINE_ENV "WINEPREFIX=${KORVA_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;KORVA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
add_test(NAME wine_prefix_setup COMMAND sh -c "rm -rf \"$0\" && wineboot --init >/dev/null 2>&1 && wineserver --wait" ${KORVA_WINEPREFIX})
add_test(NAME wine_prefix_cleanup COMMAND sh -c "wineserver -k; rm -rf \"$0\"" ${KORVA_WINEPREFIX})
set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${WINE_ENV}" TIMEOUT 300)
set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${WINE_ENV}")

foreach(area script net play front core platform app)
  if(NOT WINE_SUITE_${area})
    continue()
  endif()
  add_executable(test_${area} ${WINE_SUITE_${area}})
  target_link_libraries(test_${area} PRIVATE korva_test_support GTest::gtest_main)
  add_test(NAME ${area} COMMAND test_${area})
  set_tests_properties(${area} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${WINE_ENV}" TIMEOUT 600 LABELS wine)
endforeach()

# The rules without a window: headless games replayed and verified.
add_executable(test_rules ${T}/rules/headless_player.cpp ${T}/rules/replay_test.cpp ${T}/rules/verify_test.cpp)
target_link_libraries(test_rules PRIVATE korva_rules GTest::gtest GTest::gtest_main)
add_test(NAME rules COMMAND test_rules)
set_tests_properties(rules PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${WINE_ENV}" TIMEOUT 600 LABELS wine)

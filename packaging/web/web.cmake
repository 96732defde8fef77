# The browser build: Debian's emscripten, with SDL2 and its add-ons, and
# libsodium, built from Debian's source packages by scripts/web
# (KORVA_WEB_DEPS and KORVA_WEB_SODIUM are where it put them). Outputs
# korvamoss.js/.wasm/.data; scripts/web names them by their content and
# writes the page.

set(KORVA_WEB_DEPS "" CACHE PATH "SDL2, SDL2_image and SDL2_mixer built for the browser (scripts/web)")
if(NOT EXISTS ${KORVA_WEB_DEPS}/lib/libSDL2.a)
  message(FATAL_ERROR "KORVA_WEB_DEPS (${KORVA_WEB_DEPS}) holds no libSDL2.a: build with scripts/web")
endif()
set(KORVA_WEB_SODIUM "" CACHE PATH "libsodium built for the browser (scripts/web)")
if(NOT EXISTS ${KORVA_WEB_SODIUM}/lib/libsodium.a)
  message(FATAL_ERROR "KORVA_WEB_SODIUM (${KORVA_WEB_SODIUM}) holds no libsodium.a: build with scripts/web")
endif()

set(KORVA_SYSTEM web)
include(${CMAKE_SOURCE_DIR}/packaging/game_sources.cmake)

add_library(korva STATIC ${KORVA_SOURCES})
target_include_directories(korva PUBLIC ${CMAKE_SOURCE_DIR} ${KORVA_WEB_DEPS}/include/SDL2
                                         ${KORVA_WEB_SODIUM}/include)
# Link the add-ons' archives by path: emscripten reads -lSDL2_mixer (and
# -lSDL2_image) as a request for its own port, which it would download.
target_link_libraries(korva PUBLIC
  ${KORVA_WEB_DEPS}/lib/libSDL2_mixer.a ${KORVA_WEB_DEPS}/lib/libSDL2_image.a ${KORVA_WEB_DEPS}/lib/libSDL2.a
  ${KORVA_WEB_SODIUM}/lib/libsodium.a)

set(KORVA_WEB_LINK
  # The game's loop stays as it is: each frame's sleep hands the page back
  # to the browser (platform/storage_web.cpp), which ASYNCIFY makes possible.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  # ASYNCIFY grows the module by half; optimising the whole of it for size
  # at the link is what keeps the download small.
  -Os
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=['FS']
  # SDL 2.26 built outside emscripten's port calls $autoResumeAudioContext and
  # $dynCall from its JavaScript, and this emscripten only links them in for
  # its own port; our own page code (EM_JS) cannot name $stringToNewUTF8 as a
  # dependency. The list is in a file: a '$' does not survive CMake's quoting.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/packaging/web/library_funcs.json
  -Wl,--wrap=rename -Wl,--wrap=clock_nanosleep)

# The shipped folder, as an installed game finds it beside its program
# (the page gives the program the path /korvamoss/bin/korvamoss).
# The catalogues go where the installed layout keeps them (share/locale).
include(${CMAKE_SOURCE_DIR}/packaging/catalogues.cmake)
# (SHELL: keeps CMake from folding the second --preload-file into the first.)
set(KORVA_WEB_PRELOAD "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/game@/korvamoss/share/korvamoss"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/locale@/korvamoss/share/locale")

# The page's other files, which scripts/web puts beside it: the service
# worker (the game starts without the network after one visit), the web
# manifest (the game on a home screen) and its icons, from the game's icon
# maker.
set(KORVA_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
add_custom_command(
  OUTPUT ${KORVA_PAGE_DIR}/sw.js ${KORVA_PAGE_DIR}/manifest.json ${KORVA_PAGE_DIR}/icon-192.png
         ${KORVA_PAGE_DIR}/icon-512.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVA_PAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/web/sw.js ${CMAKE_SOURCE_DIR}/packaging/web/manifest.json
          ${KORVA_PAGE_DIR}/
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/packaging/make_icons.py --web ${CMAKE_SOURCE_DIR}/game/data/icon.png
          ${KORVA_PAGE_DIR} icon ${CMAKE_SOURCE_DIR}/packaging/icons/icon-128.png
          ${CMAKE_SOURCE_DIR}/packaging/icons/icon-256.png
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/web/sw.js ${CMAKE_SOURCE_DIR}/packaging/web/manifest.json
          ${CMAKE_SOURCE_DIR}/packaging/make_icons.py ${CMAKE_SOURCE_DIR}/packaging/icons/icon-256.png
  COMMENT "The page's service worker, manifest and icons" VERBATIM)
add_custom_target(korvamoss-page DEPENDS ${KORVA_PAGE_DIR}/sw.js ${KORVA_PAGE_DIR}/manifest.json
                                         ${KORVA_PAGE_DIR}/icon-192.png ${KORVA_PAGE_DIR}/icon-512.png)

add_executable(korvamoss ${CMAKE_SOURCE_DIR}/app/main_web.cpp)
add_dependencies(korvamoss korvamoss-page)
target_link_libraries(korvamoss PRIVATE korva)
target_link_options(korvamoss PRIVATE ${KORVA_WEB_LINK} ${KORVA_WEB_PRELOAD})
set_target_properties(korvamoss PROPERTIES SUFFIX ".js")
set_property(TARGET korvamoss APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/game/config.txt ${KORVA_MO_FILES})
add_dependencies(korvamoss catalogues)

# The browser tests' player: the scene bot in the real page, on the same
# library and the same data.
if(KORVA_TESTS)
  add_executable(korvamoss-bot ${CMAKE_SOURCE_DIR}/tests/web/bot_main.cpp
                               ${CMAKE_SOURCE_DIR}/tests/support/scene_bot.cpp)
  target_link_libraries(korvamoss-bot PRIVATE korva)
  target_link_options(korvamoss-bot PRIVATE ${KORVA_WEB_LINK} ${KORVA_WEB_PRELOAD})
  set_target_properties(korvamoss-bot PROPERTIES SUFFIX ".js")
  add_dependencies(korvamoss-bot catalogues)
endif()

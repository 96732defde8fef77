# The game's sources for one system (KORVA_SYSTEM: posix, windows or web),
# KORVA_SOURCES, used by the desktop builds (CMakeLists.txt) and the browser
# build (packaging/web/web.cmake).
#
# The floors above platform/ are the same on every system and are taken
# whole. platform/ is named file by file, per system: what each file
# provides, and what a new system must give, is platform/README.md. A new
# platform file joins a system only by being named here.

# Every system.
set(KORVA_PLATFORM_ALL
  catalogue_lookup devices draw files http_one input language_choice mo_catalogue pacer seams
  signing_sodium sound window)
# The desktops share their HTTP (libcurl), threads, video start and the text
# of the drawn message box; the browser has its own of each, or none.
set(KORVA_PLATFORM_DESKTOP background_fetch http message_box_text threads video_start)

set(KORVA_PLATFORM_posix ${KORVA_PLATFORM_ALL} ${KORVA_PLATFORM_DESKTOP}
  browser_posix decimal_posix desktop_posix files_posix folders_posix local_date_posix
  message_box_posix pacer_posix random_posix translate_posix window_name_posix)
set(KORVA_PLATFORM_windows ${KORVA_PLATFORM_ALL} ${KORVA_PLATFORM_DESKTOP}
  browser_windows decimal_windows desktop_windows files_windows folders_windows local_date_windows
  message_box_windows pacer_windows random_windows text_windows translate_windows)
# The browser: the page's own fetch, box, storage, threads and language;
# emscripten's C library is POSIX, so the rest are the POSIX files.
set(KORVA_PLATFORM_web ${KORVA_PLATFORM_ALL}
  background_fetch_web browser_web http_web message_box_web page_web random_web storage_web
  threads_web translate_web window_name_web
  decimal_posix desktop_posix files_posix folders_posix local_date_posix pacer_posix)

if(NOT DEFINED KORVA_PLATFORM_${KORVA_SYSTEM})
  message(FATAL_ERROR "KORVA_SYSTEM is '${KORVA_SYSTEM}': posix, windows or web")
endif()

file(GLOB KORVA_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/core/*.cpp
  ${CMAKE_SOURCE_DIR}/script/*.cpp
  ${CMAKE_SOURCE_DIR}/app/*.cpp
  ${CMAKE_SOURCE_DIR}/play/*.cpp
  ${CMAKE_SOURCE_DIR}/front/*.cpp
  ${CMAKE_SOURCE_DIR}/net/*.cpp)
list(REMOVE_ITEM KORVA_SOURCES ${CMAKE_SOURCE_DIR}/app/main.cpp ${CMAKE_SOURCE_DIR}/app/main_web.cpp)
foreach(name ${KORVA_PLATFORM_${KORVA_SYSTEM}})
  list(APPEND KORVA_SOURCES ${CMAKE_SOURCE_DIR}/platform/${name}.cpp)
endforeach()

# A platform file named for no system is a file nobody builds: say so.
file(GLOB platform_files RELATIVE ${CMAKE_SOURCE_DIR}/platform CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
foreach(file ${platform_files})
  string(REGEX REPLACE "\\.cpp$" "" name ${file})
  if(NOT name IN_LIST KORVA_PLATFORM_posix AND NOT name IN_LIST KORVA_PLATFORM_windows
     AND NOT name IN_LIST KORVA_PLATFORM_web)
    message(FATAL_ERROR "platform/${file} is in no system's list in packaging/game_sources.cmake")
  endif()
endforeach()

# The game's sources for one system, KORVA_SOURCES, used by the desktop
# builds (CMakeLists.txt) and the browser build (packaging/web/web.cmake).
#
# What differs between systems sits in platform/NAME_<system>.cpp, one file
# per system beside the shared ones; the build takes KORVA_SYSTEM's set. The
# browser also has twins of shared files (http.cpp and http_web.cpp): a
# shared file gives way to its browser twin (or, named below, to the file
# that covers it), and where the browser has no
# file of its own the POSIX one serves, emscripten's C library being POSIX.
file(GLOB KORVA_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/core/*.cpp
  ${CMAKE_SOURCE_DIR}/script/*.cpp
  ${CMAKE_SOURCE_DIR}/app/*.cpp
  ${CMAKE_SOURCE_DIR}/play/*.cpp
  ${CMAKE_SOURCE_DIR}/front/*.cpp
  ${CMAKE_SOURCE_DIR}/net/*.cpp)
list(REMOVE_ITEM KORVA_SOURCES ${CMAKE_SOURCE_DIR}/app/main.cpp ${CMAKE_SOURCE_DIR}/app/main_web.cpp)
list(FILTER KORVA_SOURCES EXCLUDE REGEX "/platform/[a-z_]+_(posix|windows|web)\\.cpp$")
file(GLOB KORVA_SYSTEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*_${KORVA_SYSTEM}.cpp)
if(KORVA_SYSTEM STREQUAL "web")
  file(GLOB posix_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*_posix.cpp)
  foreach(twin ${KORVA_SYSTEM_SOURCES})
    string(REGEX REPLACE "_web\\.cpp$" "" stem ${twin})
    list(REMOVE_ITEM KORVA_SOURCES ${stem}.cpp)
    list(REMOVE_ITEM posix_sources ${stem}_posix.cpp)
  endforeach()
  list(APPEND KORVA_SYSTEM_SOURCES ${posix_sources})
  # The page's box and video start (message_box_web.cpp) stand for the
  # desktop's drawn box text and its choice of a video driver.
  list(REMOVE_ITEM KORVA_SOURCES ${CMAKE_SOURCE_DIR}/platform/message_box_text.cpp
                                 ${CMAKE_SOURCE_DIR}/platform/video_start.cpp)
endif()
list(APPEND KORVA_SOURCES ${KORVA_SYSTEM_SOURCES})

# The Windows build's libraries: static SDL2, SDL2_image, SDL2_mixer and
# libcurl from scripts/windows-deps (their prefix in KORVA_WINDOWS_DEPS), and
# libsodium from the same script (its own prefix, KORVA_WINDOWS_SODIUM).
# Built by scripts/windows with the toolchain file
# packaging/mingw-w64-x86_64.cmake; the zip is packaging/windows_zip.cmake.
#
# The static SDL add-ons install no pkg-config files; their CMake packages
# name the static libraries and what those need from Windows.
set(KORVA_WINDOWS_DEPS "$ENV{KORVA_WINDOWS_DEPS}" CACHE PATH "Prefix of the Windows libraries")
list(APPEND CMAKE_PREFIX_PATH ${KORVA_WINDOWS_DEPS})
find_package(SDL2 CONFIG REQUIRED)
# SDL2_image 2.6's package file asks for libjpeg and libpng whenever JPEG
# and PNG are on, even when its built-in stb decoders read them, as here
# (nothing of either library is linked): empty targets answer for them.
foreach(stand_in JPEG::JPEG PNG::PNG)
  if(NOT TARGET ${stand_in})
    add_library(${stand_in} INTERFACE IMPORTED)
  endif()
endforeach()
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(CURL CONFIG REQUIRED)
# libsodium's autotools build leaves no CMake package: its archive by path.
set(KORVA_WINDOWS_SODIUM "$ENV{KORVA_WINDOWS_SODIUM}" CACHE PATH "Prefix of libsodium for Windows")
if(NOT EXISTS ${KORVA_WINDOWS_SODIUM}/lib/libsodium.a)
  message(FATAL_ERROR "KORVA_WINDOWS_SODIUM (${KORVA_WINDOWS_SODIUM}) holds no libsodium.a: build with scripts/windows")
endif()
add_library(korva_sodium STATIC IMPORTED)
set_target_properties(korva_sodium PROPERTIES
  IMPORTED_LOCATION ${KORVA_WINDOWS_SODIUM}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${KORVA_WINDOWS_SODIUM}/include
  # Its random bytes come from advapi32's RtlGenRandom.
  INTERFACE_LINK_LIBRARIES advapi32)
target_link_libraries(korva_system INTERFACE
  SDL2_image::SDL2_image-static SDL2_mixer::SDL2_mixer-static SDL2::SDL2-static CURL::libcurl korva_sodium
  user32 shell32 bcrypt)
# The headers must not expect a DLL's imports.
target_compile_definitions(korva_system INTERFACE CURL_STATICLIB SODIUM_STATIC)
# Paths and texts are UTF-8 inside the game; the wide calls take UTF-16.
target_compile_definitions(korva_system INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

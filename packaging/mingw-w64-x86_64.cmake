# Cross-building for 64-bit Windows with Debian's mingw-w64. The posix thread
# model is the one whose libstdc++ has std::thread (the image loader runs on
# one); winpthreads, linked statically, also gives clock_nanosleep.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVA_MINGW}-windres)
set(CMAKE_AR ${KORVA_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORVA_MINGW}-ranlib CACHE FILEPATH "")
# Dependencies come from our own prefix (KORVA_WINDOWS_DEPS), never from the
# build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVA_MINGW} $ENV{KORVA_WINDOWS_DEPS} ${KORVA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs that need only Windows' own DLLs: the C and C++ runtimes and
# winpthreads go inside the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

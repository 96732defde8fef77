# The hardening Debian builds its packages with: stack protector, fortified
# libc calls and a read-only relocation table bound at start. Left out of
# sanitizer and fuzzing builds, which bring their own instrumentation, and
# of Debug builds, where fortification needs optimisation to work.
if(NOT KORVA_SANITIZE AND NOT KORVA_FUZZ)
  add_compile_options(
    -fstack-protector-strong
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  # Only where the linker has them: mingw-w64's refuses -z relro/now.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,relro" KORVA_LINKER_HAS_RELRO)
  check_linker_flag(CXX "-Wl,-z,now" KORVA_LINKER_HAS_NOW)
  if(KORVA_LINKER_HAS_RELRO AND KORVA_LINKER_HAS_NOW)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
  endif()
  # mingw-w64 keeps the stack protector's and fortified calls' helpers in
  # libssp, which the driver links only when told at link time too.
  if(MINGW)
    add_link_options(-fstack-protector-strong)
  endif()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

# The hardening Debian builds its packages with: stack protector, fortified
# libc calls and a read-only relocation table bound at start. Left out of
# sanitizer and fuzzing builds, which bring their own instrumentation, and
# of Debug builds, where fortification needs optimisation to work.
if(NOT KORVA_SANITIZE AND NOT KORVA_FUZZ)
  add_compile_options(
    -fstack-protector-strong
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

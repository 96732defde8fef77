# The player's language: each po/LANG.po becomes locale/LANG/LC_MESSAGES/
# korvamoss.mo beside the program, where a game run from the build finds it
# (installed: share/locale, packaging/packaging.cmake; in the Windows zip,
# locale/ beside the program; in the browser, the page's share/locale).
# A program of the machine that builds, whatever the build is for.
find_program(KORVA_MSGFMT msgfmt REQUIRED NO_CMAKE_FIND_ROOT_PATH)
file(GLOB KORVA_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(KORVA_MO_FILES)
foreach(po ${KORVA_PO_FILES})
  get_filename_component(lang ${po} NAME_WE)
  set(mo ${CMAKE_BINARY_DIR}/locale/${lang}/LC_MESSAGES/korvamoss.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale/${lang}/LC_MESSAGES
    COMMAND ${KORVA_MSGFMT} --check -o ${mo} ${po}
    DEPENDS ${po} COMMENT "Catalogue ${lang}" VERBATIM)
  list(APPEND KORVA_MO_FILES ${mo})
endforeach()
add_custom_target(catalogues ALL DEPENDS ${KORVA_MO_FILES})

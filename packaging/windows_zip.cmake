# The Windows release: resources of the two programs and the zip a player
# unpacks anywhere (scripts/windows).
# The version the Linux packages carry, from their file.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/packaging.cmake KORVA_VERSION_LINE REGEX "^set\\(KORVA_VERSION ")
string(REGEX REPLACE "^set\\(KORVA_VERSION ([^)]+)\\).*" "\\1" KORVA_VERSION "${KORVA_VERSION_LINE}")

# The zip: both programs, the shipped game/ files, the catalogues of the
# player's language (locale/) and the README, in a
# folder named like the zip. scripts/windows makes it. The settings go in as
# config.ja.txt and config.en.txt, with no config.txt: the first start writes
# that in the player's language. Only the files the game ships are taken
# from game/, never what a developer's own play left there (save.dat,
# scores, player.key).
set(KORVA_ZIP_NAME korvamoss-${KORVA_VERSION}-windows-x64)

# Both programs carry the manifest; the game also its icon, made from the
# game's own picture.
set(KORVA_WIN_GENERATED ${CMAKE_BINARY_DIR}/windows)
add_custom_command(OUTPUT ${KORVA_WIN_GENERATED}/korvamoss.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVA_WIN_GENERATED}
  COMMAND /usr/bin/python3 -c "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGBA').save(sys.argv[2], sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])"
          ${CMAKE_SOURCE_DIR}/game/data/icon.png ${KORVA_WIN_GENERATED}/korvamoss.ico
  DEPENDS ${CMAKE_SOURCE_DIR}/game/data/icon.png VERBATIM)
file(WRITE ${KORVA_WIN_GENERATED}/game.rc
  "1 24 \"${CMAKE_SOURCE_DIR}/packaging/windows/korvamoss.manifest\"\n100 ICON \"${KORVA_WIN_GENERATED}/korvamoss.ico\"\n")
file(WRITE ${KORVA_WIN_GENERATED}/tool.rc
  "1 24 \"${CMAKE_SOURCE_DIR}/packaging/windows/korvamoss.manifest\"\n")
set_source_files_properties(${KORVA_WIN_GENERATED}/game.rc PROPERTIES
  OBJECT_DEPENDS "${KORVA_WIN_GENERATED}/korvamoss.ico;${CMAKE_SOURCE_DIR}/packaging/windows/korvamoss.manifest")
set_source_files_properties(${KORVA_WIN_GENERATED}/tool.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/windows/korvamoss.manifest)
target_sources(korvamoss PRIVATE ${KORVA_WIN_GENERATED}/game.rc)
target_sources(korva-settings PRIVATE ${KORVA_WIN_GENERATED}/tool.rc)
# A game, not a console program: no console window opens beside it.
target_link_options(korvamoss PRIVATE -mwindows)

# Stripped copies of the programs beside the shipped files: the folder the
# player unpacks, whose working-folder mode needs data/ beside the program.
set(KORVA_ZIP_STAGE ${CMAKE_BINARY_DIR}/${KORVA_ZIP_NAME})
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KORVA_ZIP_STAGE} ${KORVA_ZIP_STAGE}.zip
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/game/data ${KORVA_ZIP_STAGE}/data
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/game/bgm_main.mp3 ${CMAKE_SOURCE_DIR}/game/config.en.txt
          ${KORVA_ZIP_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/game/config.txt ${KORVA_ZIP_STAGE}/config.ja.txt
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_BINARY_DIR}/locale ${KORVA_ZIP_STAGE}/locale
  COMMAND ${CMAKE_STRIP} -o ${KORVA_ZIP_STAGE}/korvamoss.exe $<TARGET_FILE:korvamoss>
  COMMAND ${CMAKE_STRIP} -o ${KORVA_ZIP_STAGE}/korva-settings.exe $<TARGET_FILE:korva-settings>
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/windows/README.txt ${KORVA_ZIP_STAGE}/README.txt
  COMMAND zip -qrX ${KORVA_ZIP_NAME}.zip ${KORVA_ZIP_NAME}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS korvamoss korva-settings catalogues
  COMMENT "Packing ${KORVA_ZIP_NAME}.zip" VERBATIM)

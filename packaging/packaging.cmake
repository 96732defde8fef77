# Installing like a Linux game, and the two Debian packages built from it.
#
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DKORVA_TESTS=OFF
#   cmake --build build-deb && (cd build-deb && cpack)   # or scripts/package
#
# Component "game": korvamoss and korva-settings in <prefix>/games, the shipped
# files in share/korvamoss, desktop entry, AppStream metainfo, icons, manual
# pages. Component "server": korvamoss-server in bin, its manual page, and
# the systemd units and default settings from deploy/.
include(GNUInstallDirs)

set(KORVA_VERSION 1.0.0)
set(KORVA_APP_ID org.korvamoss.Korvamoss)
set(KORVA_INSTALL_GAMESDIR games CACHE STRING
  "Where the game's programs go, relative to the prefix (Debian: games)")
set(KORVA_PACKAGE_MAINTAINER
  "KORVAMOSS developers <maintainers@users.noreply.c-seed-8b8c2385.example>"
  CACHE STRING "Maintainer field of the Debian packages")

# The game finds its shipped files from its own location, so the install can
# be moved whole (a different prefix, or a package unpacked anywhere).
file(RELATIVE_PATH KORVA_GAME_DATA_FROM_BIN
  "/root/${KORVA_INSTALL_GAMESDIR}" "/root/${CMAKE_INSTALL_DATADIR}/korvamoss")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/core/paths.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS KORVA_GAME_DATA_FROM_BIN="${KORVA_GAME_DATA_FROM_BIN}")
file(RELATIVE_PATH KORVA_LOCALE_FROM_BIN
  "/root/${KORVA_INSTALL_GAMESDIR}" "/root/${CMAKE_INSTALL_LOCALEDIR}")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/translate_posix.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS KORVA_LOCALE_FROM_BIN="${KORVA_LOCALE_FROM_BIN}")

set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/options.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS KORVA_VERSION_TEXT="${KORVA_VERSION}")

set(KORVA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KORVA_GENERATED ${CMAKE_BINARY_DIR}/packaging)

# -- generated at build time: icons, compressed manual pages and changelogs
set(ICON_SIZES 16 22 24 32 48 64 128 256)
set(ICON_FILES)
foreach(size ${ICON_SIZES})
  list(APPEND ICON_FILES ${KORVA_GENERATED}/icons/${size}x${size}/apps/${KORVA_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${ICON_FILES}
  COMMAND /usr/bin/python3 ${KORVA_PACKAGING_DIR}/make_icons.py
          ${CMAKE_SOURCE_DIR}/game/data/icon.png ${KORVA_GENERATED}/icons ${KORVA_APP_ID}
          ${KORVA_PACKAGING_DIR}/icons/icon-128.png ${KORVA_PACKAGING_DIR}/icons/icon-256.png
  DEPENDS ${KORVA_PACKAGING_DIR}/make_icons.py ${CMAKE_SOURCE_DIR}/game/data/icon.png
          ${KORVA_PACKAGING_DIR}/icons/icon-128.png ${KORVA_PACKAGING_DIR}/icons/icon-256.png
  COMMENT "Desktop icons from the game's icon" VERBATIM)

set(MAN_PAGES korvamoss.6 korva-settings.6 korvamoss-server.8 korvamoss-admin.8)
set(MAN_FILES)
foreach(page ${MAN_PAGES})
  add_custom_command(OUTPUT ${KORVA_GENERATED}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVA_GENERATED}/man
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${KORVA_PACKAGING_DIR}/man/${page}
            ${KORVA_GENERATED}/man/${page}.gz
    DEPENDS ${KORVA_PACKAGING_DIR}/man/${page} VERBATIM)
  list(APPEND MAN_FILES ${KORVA_GENERATED}/man/${page}.gz)
endforeach()

set(KORVA_DEB_RELEASE 1)
set(CHANGELOG_FILES)
foreach(pkg korvamoss korvamoss-server)
  set(PKG ${pkg})
  set(VERSION ${KORVA_VERSION}-${KORVA_DEB_RELEASE})
  set(MAINTAINER ${KORVA_PACKAGE_MAINTAINER})
  configure_file(${KORVA_PACKAGING_DIR}/debian/changelog.in ${KORVA_GENERATED}/doc/${pkg}/changelog.Debian @ONLY)
  add_custom_command(OUTPUT ${KORVA_GENERATED}/doc/${pkg}/changelog.Debian.gz
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${KORVA_GENERATED}/doc/${pkg}/changelog.Debian
            ${KORVA_GENERATED}/doc/${pkg}/changelog.Debian.gz
    DEPENDS ${KORVA_GENERATED}/doc/${pkg}/changelog.Debian VERBATIM)
  list(APPEND CHANGELOG_FILES ${KORVA_GENERATED}/doc/${pkg}/changelog.Debian.gz)
endforeach()

add_custom_target(packaging_files ALL DEPENDS ${ICON_FILES} ${MAN_FILES} ${CHANGELOG_FILES})

# -- the game
install(TARGETS korvamoss korva-settings RUNTIME DESTINATION ${KORVA_INSTALL_GAMESDIR} COMPONENT game)
# Only what the game ships: a working copy of game/ may also hold a player's
# save.dat, screenshots or credentials, which must never be packaged.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/game/data DESTINATION ${CMAKE_INSTALL_DATADIR}/korvamoss
  COMPONENT game FILES_MATCHING PATTERN "*.png" PATTERN "*.wav" PATTERN "*.mp3" PATTERN "*.ogg")
install(FILES ${CMAKE_SOURCE_DIR}/game/bgm_main.mp3 ${CMAKE_SOURCE_DIR}/game/config.txt
  ${CMAKE_SOURCE_DIR}/game/config.en.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/korvamoss COMPONENT game)
foreach(mo ${KORVA_MO_FILES})
  get_filename_component(folder ${mo} DIRECTORY)
  get_filename_component(folder ${folder} DIRECTORY)
  get_filename_component(lang ${folder} NAME)
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES COMPONENT game)
endforeach()
install(FILES ${KORVA_PACKAGING_DIR}/${KORVA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${KORVA_PACKAGING_DIR}/${KORVA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
foreach(size ${ICON_SIZES})
  install(FILES ${KORVA_GENERATED}/icons/${size}x${size}/apps/${KORVA_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${KORVA_GENERATED}/man/korvamoss.6.gz ${KORVA_GENERATED}/man/korva-settings.6.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${KORVA_PACKAGING_DIR}/debian/copyright ${KORVA_GENERATED}/doc/korvamoss/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvamoss COMPONENT game)

# -- the ranking server
if(TARGET korvamoss-server)
  # /usr/bin: on everyone's path, and where the unit's ExecStart looks.
  install(TARGETS korvamoss-server korvamoss-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
endif()
install(FILES ${KORVA_GENERATED}/man/korvamoss-server.8.gz ${KORVA_GENERATED}/man/korvamoss-admin.8.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
install(FILES ${KORVA_PACKAGING_DIR}/debian/copyright ${KORVA_GENERATED}/doc/korvamoss-server/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvamoss-server COMPONENT server)

# The server's systemd units and default settings, written with the server
# in deploy/. The units go where Debian 12 keeps packaged units and are not
# enabled; /etc/default/korvamoss-server (their EnvironmentFile) is a
# conffile; the nginx site is an example for the administrator.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(KORVA_SYSTEMD_UNITDIR /lib/systemd/system)
else()
  set(KORVA_SYSTEMD_UNITDIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
set(KORVA_SERVER_CONFFILES "")
file(GLOB KORVA_SERVER_UNITS ${CMAKE_SOURCE_DIR}/deploy/systemd/*.service)
if(KORVA_SERVER_UNITS)
  install(FILES ${KORVA_SERVER_UNITS} DESTINATION ${KORVA_SYSTEMD_UNITDIR} COMPONENT server)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/deploy/korvamoss-server.default)
  install(FILES ${CMAKE_SOURCE_DIR}/deploy/korvamoss-server.default
    DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME korvamoss-server COMPONENT server)
  string(APPEND KORVA_SERVER_CONFFILES "${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/korvamoss-server\n")
endif()
# The nginx files keep their Debian places under examples/nginx/; the
# Prometheus rules, the Grafana dashboard and the logrotate file beside them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/deploy/nginx ${CMAKE_SOURCE_DIR}/deploy/monitoring
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvamoss-server/examples COMPONENT server)

# -- CPack: two Debian packages from the two components
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvamoss)
set(CPACK_PACKAGE_VENDOR "KORVAMOSS developers")
set(CPACK_PACKAGE_VERSION ${KORVA_VERSION})
set(CPACK_PACKAGE_CONTACT ${KORVA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Absolute destinations (/etc, /lib/systemd/system) land in the package, never
# on the machine that builds it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KORVA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvamoss.org/")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME korvamoss)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The message boxes show Japanese text.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-noto-cjk")
# CPack indents the long description and marks its empty lines itself.
set(CPACK_DEBIAN_GAME_DESCRIPTION "mouse-driven tile-clearing puzzle
Click an empty cell of the 18x18 board: four rays look right, down, left
and up for the nearest piece, and two or more of one kind vanish. Wild
pieces help; hazards and empty clicks cost a short lock-out.

Two modes and two characters, best scores kept per mode, an online
ranking, and screenshots with the P key.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME korvamoss-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "online ranking server for the KORVAMOSS puzzle
Keeps the ranking lists of KORVAMOSS players and takes their score
registrations over HTTP, from SQLite or a shared PostgreSQL database.
Comes with hardened systemd units, installed disabled, default settings in
/etc/default/korvamoss-server and an example nginx site.")
if(KORVA_SERVER_CONFFILES)
  file(WRITE ${KORVA_GENERATED}/server/conffiles "${KORVA_SERVER_CONFFILES}")
endif()
# dpkg wants the maintainer scripts under their plain names.
file(MAKE_DIRECTORY ${KORVA_GENERATED}/server)
configure_file(${KORVA_PACKAGING_DIR}/debian/server.postinst ${KORVA_GENERATED}/server/postinst COPYONLY)
configure_file(${KORVA_PACKAGING_DIR}/debian/server.prerm ${KORVA_GENERATED}/server/prerm COPYONLY)
configure_file(${KORVA_PACKAGING_DIR}/debian/server.postrm ${KORVA_GENERATED}/server/postrm COPYONLY)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${KORVA_GENERATED}/server/postinst ${KORVA_GENERATED}/server/prerm ${KORVA_GENERATED}/server/postrm)
if(KORVA_SERVER_CONFFILES)
  list(APPEND CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${KORVA_GENERATED}/server/conffiles)
endif()
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

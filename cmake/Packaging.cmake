# Debian packages (scripts/package): quarn-gui, and quarn-gui-simulator with the simulated
# flashing tool for demonstrations. Configure with -DQUARN_PACKAGE=ON
# -DCMAKE_INSTALL_PREFIX=/usr, which puts the application folder at /usr/lib/quarn-gui.
set(pkg "${CMAKE_SOURCE_DIR}/packaging")

# The desktop entry is named after the application identifier (src/base/app_identity.h): the
# desktop links the notifications the application sends under that identifier to this entry
# (GNOME Shell shows none for an identifier without one).
install(FILES "${pkg}/com.tavexa.quarn.gui.desktop" DESTINATION share/applications COMPONENT app)
# The entry's command: the application started in its per-user working folder.
install(PROGRAMS "${pkg}/quarn-gui-menu-start" DESTINATION ${QUARN_APP_DIR} COMPONENT app)
foreach(size 16 32 48 64 128 256)
  install(FILES "${pkg}/icons/quarn-gui-${size}.png" DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME quarn-gui.png COMPONENT app)
endforeach()
install(FILES "${pkg}/icons/quarn-gui.svg" DESTINATION share/icons/hicolor/scalable/apps COMPONENT app)

# /usr/bin/quarn-gui -> ../lib/quarn-gui/quarn-gui; the application finds its configs and
# tool from its real path, so the link may live anywhere.
set(link "${CMAKE_BINARY_DIR}/package-files/bin/quarn-gui")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/package-files/bin")
file(CREATE_LINK "../lib/quarn-gui/quarn-gui" "${link}" SYMBOLIC)
install(FILES "${link}" DESTINATION bin COMPONENT app)

# Documentation files Debian requires, per package.
find_program(GZIP gzip REQUIRED)
foreach(component app simulator)
  if(component STREQUAL "app")
    set(name quarn-gui)
  else()
    set(name quarn-gui-simulator)
  endif()
  set(out "${CMAKE_BINARY_DIR}/package-files/doc/${name}")
  file(MAKE_DIRECTORY "${out}")
  execute_process(COMMAND ${GZIP} -9nc "${pkg}/changelog" OUTPUT_FILE "${out}/changelog.gz")
  install(FILES "${pkg}/copyright" "${out}/changelog.gz" DESTINATION share/doc/${name} COMPONENT ${component})
endforeach()
execute_process(COMMAND ${GZIP} -9nc "${pkg}/quarn-gui.1" OUTPUT_FILE "${CMAKE_BINARY_DIR}/package-files/quarn-gui.1.gz")
install(FILES "${CMAKE_BINARY_DIR}/package-files/quarn-gui.1.gz" DESTINATION share/man/man1 COMPONENT app)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarn-gui)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${QUARN_PUBLISHER}")
set(CPACK_PACKAGE_CONTACT "quarn-gui developers <dev@quarn-gui.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app simulator)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quarn-gui.invalid/")

set(CPACK_DEBIAN_APP_PACKAGE_NAME quarn-gui)
# The interface's Chinese texts need a CJK font, which a bare desktop lacks; WenQuanYi Micro
# Hei covers every character of both catalogues (tools/fonts/catalogue-coverage.js, checked by
# scripts/test.d/package) at a tenth of the size of the Noto CJK fonts.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS fonts-wqy-microhei)
# The central board records go through ODBC; PostgreSQL's driver is what a line's database needs.
set(CPACK_DEBIAN_APP_PACKAGE_SUGGESTS "quarn-gui-simulator, odbc-postgresql")
set(CPACK_COMPONENT_APP_DESCRIPTION "burn firmware onto development boards
quarn-gui drives the quarn command-line flashing tool to burn firmware onto
one to eight development boards at once. It offers the products, link types
and download modes of its configuration, shows one progress bar per board and
a searchable live log, and remembers every setting.
.
The flashing tool is not part of this package: put it at
/usr/lib/quarn-gui/quarn, or install quarn-gui-simulator to try the
application without boards.")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME quarn-gui-simulator)
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_DEPENDS "quarn-gui (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_CONFLICTS "quarn")
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION "simulated flashing tool for quarn-gui (demonstrations only)
A stand-in for the quarn flashing tool, installed as /usr/lib/quarn-gui/quarn.
It talks to no board: it checks its arguments and prints simulated progress
and result lines, so quarn-gui can be demonstrated and tested without
hardware. Do not install it on a machine that burns real boards.")

include(CPack)

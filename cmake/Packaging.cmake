# Installation layout and the Debian package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/velmora.1 ${PROJECT_SOURCE_DIR}/packaging/man/velmora-tool.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/velmora.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        RENAME velmora-single.1)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/README.Debian DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora <destek@velmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Labelling station for a shop counter with a weighing scale")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), libqt6serialport6 (>= 6.4), qt6-qpa-plugins, qt6-translations-l10n, libfbclient2 (>= 3.0), firebird3.0-server-core, firebird3.0-common, libxlsxwriter4, fonts-liberation, fontconfig, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server, cups, zbar-tools")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The note at install: the scale's port needs the dialout group.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

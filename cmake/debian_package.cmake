# Installs into the usual Unix tree and packs it as a Debian package.
include(GNUInstallDirs)
install(TARGETS ferrow ferrow-g RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# One page serves both programs; ferrow-g's name is a link to it.
file(CREATE_LINK ferrow.1 ${PROJECT_BINARY_DIR}/man/ferrow-g.1 SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/man/ferrow.1
              ${PROJECT_BINARY_DIR}/man/ferrow-g.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES scripts/completion/ferrow
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(CODE "file(CREATE_LINK ferrow
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/bash-completion/completions/ferrow-g\"
  SYMBOLIC)")
install(FILES examples/ferrow.cron examples/ferrow-station.service
              examples/ferrow-station.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "ferrow maintainers <maintainers@users.noreply.c-seed-3321bbbe.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

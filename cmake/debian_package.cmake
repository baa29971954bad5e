# Installs into the usual Unix tree and packs it as a Debian package.
include(GNUInstallDirs)
install(TARGETS ferrow ferrow-g RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The package's maintainer, as whoever builds it for others names them.
set(FERROW_MAINTAINER
    "ferrow maintainers <maintainers@users.noreply.c-seed-3321bbbe.example>"
    CACHE STRING "Name <address> of the Debian package's maintainer")

# Man pages and the changelog go compressed, as Debian's policy has them,
# by gzip -n so that the bytes do not depend on when they were built. One
# page serves both programs; ferrow-g's name is a link to it.
find_program(GZIP gzip REQUIRED)
configure_file(cmake/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
set(compressed)
foreach(file man/ferrow.1 debian/changelog)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
    COMMAND ${GZIP} -9nkf ${PROJECT_BINARY_DIR}/${file}
    DEPENDS ${PROJECT_BINARY_DIR}/${file}
    VERBATIM)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(compressed_documents ALL DEPENDS ${compressed})
file(CREATE_LINK ferrow.1.gz ${PROJECT_BINARY_DIR}/man/ferrow-g.1.gz SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/man/ferrow.1.gz
              ${PROJECT_BINARY_DIR}/man/ferrow-g.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES scripts/completion/ferrow
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(CODE "file(CREATE_LINK ferrow
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/bash-completion/completions/ferrow-g\"
  SYMBOLIC)")
install(FILES examples/ferrow.cron examples/ferrow-station.service
              examples/ferrow-station.timer examples/limits.csv
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FERROW_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

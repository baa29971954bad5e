# Packs the Windows programs as one zip to unpack anywhere: the programs,
# the README as text with the line ends Windows editors expect, the
# example limits file, and the manual as a web page.
install(TARGETS ferrow ferrow-g RUNTIME DESTINATION .)

configure_file(README.md ${PROJECT_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
install(FILES examples/limits.csv DESTINATION .)

find_program(FERROW_MANDOC mandoc REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/ferrow.html
  COMMAND ${CMAKE_COMMAND} -DMANDOC=${FERROW_MANDOC}
          -DPAGE=${PROJECT_BINARY_DIR}/man/ferrow.1
          -DHTML=${PROJECT_BINARY_DIR}/ferrow.html
          -P ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
  DEPENDS ${PROJECT_BINARY_DIR}/man/ferrow.1
          ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake
  COMMENT "Rendering the manual as a web page"
  VERBATIM)
add_custom_target(manual ALL DEPENDS ${PROJECT_BINARY_DIR}/ferrow.html)
install(FILES ${PROJECT_BINARY_DIR}/ferrow.html DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ferrow-${PROJECT_VERSION}-win64)

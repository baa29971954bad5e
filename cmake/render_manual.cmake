# Renders the manual page PAGE as the web page HTML with MANDOC; run by the
# build with those three set.
execute_process(COMMAND "${MANDOC}" -T html "${PAGE}" OUTPUT_VARIABLE page
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc could not render ${PAGE}")
endif()
# A long word (the report's CSV header) or example line may break where it
# must, so that a narrow window never scrolls sideways.
string(REPLACE "</head>"
       "<style>body { overflow-wrap: anywhere; } pre { white-space: pre-wrap; }</style>\n</head>"
       page "${page}")
file(WRITE "${HTML}" "${page}")

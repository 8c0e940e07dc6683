# Runs url-parse on INPUT and compares its output with EXPECTED, byte for byte.
execute_process(COMMAND ${TOOL} INPUT_FILE ${INPUT} OUTPUT_VARIABLE actual RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "url-parse exited with ${rc}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "url-parse output differs.\n--- expected\n${expected}--- actual\n${actual}")
endif()

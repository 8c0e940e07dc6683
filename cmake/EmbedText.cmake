# Script mode: writes INPUT's bytes as a character array so that any text survives.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(h_dir ${OUTPUT_H} DIRECTORY)
file(MAKE_DIRECTORY ${h_dir})
file(WRITE ${OUTPUT_H} "#pragma once\n// Generated at build time. Do not edit.\n#include <string_view>\nnamespace ${NAMESPACE} {\nextern const std::string_view ${NAME};\n}\n")
file(WRITE ${OUTPUT_CC} "// Generated at build time. Do not edit.\n#include \"${HEADER}\"\nnamespace ${NAMESPACE} {\nnamespace {\nconst char kBytes[] = {${bytes} '\\0'};\n}\nconst std::string_view ${NAME}(kBytes, ${size});\n}\n")

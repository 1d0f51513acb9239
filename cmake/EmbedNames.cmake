# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a C++ source holding every name file of every edition as a byte
# array, so that each edition carries its name tables inside the program.
# Inputs: NAMES_DIR, OUTPUT, TABLES (list of table names).
set(out "// Generated from data/names/*/*.txt; edit those files instead.\n")
string(APPEND out "#include <cstddef>\n#include <string_view>\n\n")
string(APPEND out "namespace embedded_names {\n")
foreach(edition zh-Hans zh-Hant)
  string(REPLACE "-" "_" ed "${edition}")
  foreach(table ${TABLES})
    file(READ "${NAMES_DIR}/${edition}/${table}.txt" hex HEX)
    string(LENGTH "${hex}" hexlen)
    math(EXPR bytes "${hexlen} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
    string(APPEND out "static const unsigned char ${ed}_${table}_bytes[] = {${body} 0};\n")
    string(APPEND out "extern const std::string_view ${ed}_${table}(reinterpret_cast<const char*>(${ed}_${table}_bytes), ${bytes});\n")
  endforeach()
endforeach()
string(APPEND out "}  // namespace embedded_names\n")
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

# Writes OUTPUT, a C++ source that holds the SVG files named in NAMES (without ".svg") from FOLDER,
# as `mirl::symbolSources`, a table of names and texts. Run with cmake -P at build time, so that the
# symbols are part of the program and need no files or resource registration when it runs.
set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS NAMES)
  file(READ "${FOLDER}/${name}.svg" svg HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${svg}")
  string(APPEND arrays "constexpr char symbol${index}[] = {${bytes}};\n")
  string(APPEND table "    {\"${name}\", {symbol${index}, sizeof symbol${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
     "// Made at build time from the installed symbol set; not to be edited.\n"
     "#include \"MirlbeamHost/widgets/SymbolSources.h\"\n\nnamespace mirl {\nnamespace {\n\n${arrays}\n}  // namespace\n\n"
     "const std::vector<SymbolSource> symbolSources = {\n${table}};\n\n}  // namespace mirl\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)

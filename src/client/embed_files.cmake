# Writes OUTPUT, a C++ file that holds the named files' bytes: for each
# file NAME (such as UTIL1.TB) a std::string_view embeddedFile_UTIL1_TB().
# Run as: cmake -DOUTPUT=... -DFILES=a,b -P embed_files.cmake
set(text "// Drawn by the build from the default installation's art; do not edit.\n")
string(APPEND text "#include <string_view>\n\nnamespace talvenik::client {\n")
string(REPLACE "," ";" FILES "${FILES}")
foreach(path IN LISTS FILES)
  get_filename_component(name ${path} NAME)
  string(MAKE_C_IDENTIFIER ${name} id)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND text "\nnamespace {\nconst char k${id}[] = {${bytes}};\n}  // namespace\n")
  string(APPEND text "std::string_view embeddedFile_${id}() { return {k${id}, ${length}}; }\n")
endforeach()
string(APPEND text "\n}  // namespace talvenik::client\n")
file(WRITE ${OUTPUT} "${text}")

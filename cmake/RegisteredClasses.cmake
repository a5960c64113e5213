# cmake -DLIBRARY=<name> -DSOURCES_FILE=<file listing the sources> -DOUTPUT=<.cpp> -P RegisteredClasses.cmake
# Writes a source that lists every class the library's sources register by name
# (MIRELDA_REGISTER_CLASS, MIRELDA_REGISTER_SUBCLASS) to NSClassRegistry::expectClasses.
# The file is rewritten only when the list changes.
file(READ "${SOURCES_FILE}" sources)
set(names "")
foreach(source IN LISTS sources)
  if(NOT source MATCHES "\\.cpp$")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "^MIRELDA_REGISTER_(SUB)?CLASS\\(")
  foreach(line IN LISTS lines)
    if(line MATCHES "^MIRELDA_REGISTER_(SUB)?CLASS\\(([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endforeach()
list(SORT names)
list(REMOVE_DUPLICATES names)
set(entries "")
foreach(name IN LISTS names)
  string(APPEND entries "        \"${name}\",\n")
endforeach()
set(content "// Made by cmake/RegisteredClasses.cmake: the classes ${LIBRARY} registers by name.
#include \"NSClassRegistry.h\"

namespace {
const bool listed = (NSClassRegistry::expectClasses(\"${LIBRARY}\", {
${entries}    }), true);
}  // namespace
")
file(WRITE "${OUTPUT}.new" "${content}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

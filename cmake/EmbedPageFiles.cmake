# cmake -DSOURCE_DIR=<dir> -DFILES=<name,name,...> -DOUTPUT=<file.cpp> -P EmbedPageFiles.cmake
#
# Writes the definition of zelvane::pageResources: each named file of
# SOURCE_DIR as a constant byte array, served at "/<name>" in the order given.
# Each array ends in one extra zero byte that is not part of the file, so an
# empty file still makes a valid array.
string(REPLACE "," ";" files "${FILES}")
list(LENGTH files count)

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS files)
  set(path "${SOURCE_DIR}/${name}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "The editor page file ${path} is missing")
  endif()
  file(SIZE "${path}" size)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Forty bytes a line keeps the generated source readable in a debugger.
  string(REGEX REPLACE "((0x..,){40})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "// ${name}\nconstexpr std::uint8_t kFile${index}[] = {\n    ${bytes}0x00};\n\n")
  string(APPEND entries "    PageResource{\"/${name}\", {kFile${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated from editor/html/ by cmake/EmbedPageFiles.cmake; do not edit.
#include \"editor/page_resources.h\"

namespace zelvane {
namespace {

${arrays}} // namespace

const std::array<PageResource, ${count}> pageResources = {
${entries}};

} // namespace zelvane
")

file(WRITE "${OUTPUT}" "${content}")

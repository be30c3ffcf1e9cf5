# Build step: writes a C++ source that holds the bytes of one file, so a program carries the file
# without reading it at run time. A missing file gives an empty array.
#   cmake -DDATEI=<file> -DAUS=<source> -DNAME=<function> -P einbetten.cmake
# The source defines `std::span<const unsigned char> vyn::NAME()` (declared by the caller's header).
if(EXISTS "${DATEI}")
  file(READ "${DATEI}" hex HEX)
else()
  set(hex "")
endif()
string(LENGTH "${hex}" laenge)
math(EXPR anzahl "${laenge} / 2")
# Sixteen bytes to a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${AUS}.neu" "// Made by cmake/einbetten.cmake from ${DATEI}; do not edit.
#include <cstddef>
#include <span>

namespace vyn {
namespace {
// One byte more than the file, so an empty file is still an array.
constexpr unsigned char daten[${anzahl} + 1] = {
    ${bytes}0};
}  // namespace

std::span<const unsigned char> ${NAME}() { return {daten, std::size_t{${anzahl}}}; }

}  // namespace vyn
")
# Unchanged content keeps its time stamp, so nothing is compiled again for nothing.
file(COPY_FILE "${AUS}.neu" "${AUS}" ONLY_IF_DIFFERENT)
file(REMOVE "${AUS}.neu")

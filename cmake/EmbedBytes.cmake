# Turns a binary file into a C++ source that defines a byte array and its
# length, so a build input (the held root certificate) is compiled into the
# program instead of being read at run time. Script mode:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -DHEADER=<header>
#         -P EmbedBytes.cmake
# defines `const unsigned char SYMBOL[]` and `const std::size_t SYMBOLLength`
# (declared in HEADER). The output is rewritten only when it changes.
#
# With -DMARKER=<text> (and optionally -DDEMO_INPUT=<file>) the source also
# carries the deployment marker, one string kept in the program even when it
# is stripped:
#   "VANTOR-DEPLOYMENT root=<demo|own> root-sha256=<hex of INPUT> <text>"
# root=demo when INPUT has the bytes of DEMO_INPUT. tools/make-bundle reads it
# to tell a demo build from a deployer's. It is computed from the very bytes
# compiled in, so it cannot disagree with the held root.
foreach(_v INPUT OUTPUT SYMBOL HEADER)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "EmbedBytes: ${_v} is not set")
  endif()
endforeach()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "EmbedBytes: ${INPUT} does not exist")
endif()

file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _digits)
if(_digits EQUAL 0)
  message(FATAL_ERROR "EmbedBytes: ${INPUT} is empty")
endif()
math(EXPR _bytes "${_digits} / 2")
# Sixteen bytes to a line.
set(_list "")
set(_pos 0)
while(_pos LESS _digits)
  string(SUBSTRING "${_hex}" ${_pos} 32 _line)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _line "${_line}")
  string(APPEND _list "  ${_line}\n")
  math(EXPR _pos "${_pos} + 32")
endwhile()

set(_marker "")
if(DEFINED MARKER)
  file(SHA256 "${INPUT}" _sum)
  set(_kind own)
  if(DEFINED DEMO_INPUT AND EXISTS "${DEMO_INPUT}")
    file(SHA256 "${DEMO_INPUT}" _demo_sum)
    if(_sum STREQUAL _demo_sum)
      set(_kind demo)
    endif()
  endif()
  string(REPLACE "\\" "\\\\" _text "${MARKER}")
  string(REPLACE "\"" "\\\"" _text "${_text}")
  set(_marker "
// Never referenced: read from the program file by tools/make-bundle.
[[gnu::used, gnu::retain]] static const char kDeploymentMarker[] =
    \"VANTOR-DEPLOYMENT root=${_kind} root-sha256=${_sum} ${_text}\";
")
endif()

file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT} (${_bytes} bytes); do not edit.
#include \"${HEADER}\"

const unsigned char ${SYMBOL}[] = {
${_list}};
const std::size_t ${SYMBOL}Length = sizeof(${SYMBOL});
${_marker}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

# Writes the table of the program's function names (src/function_names.hpp) as a C++
# source, OUTPUT:
#  - with BINARY, from the functions of that linked program: on Linux as NM lists them from
#    its symbol table, demangled by CXXFILT without their parameters; on Windows (FORMAT pdb), whose exe keeps no symbol table, from the
#    PDB that the link wrote beside it, as cmake/pdb_symbols.py (run by PYTHON) reads it
#    with PDBUTIL. Each entry is the function's
#    offset from the image's base, since the backtrace counts a frame's offset from where
#    the image was loaded;
#  - without, an empty table, for the first link and the unit tests.
# With CHECK in place of OUTPUT, it writes nothing and fails (removing BINARY) unless the
# table made from BINARY is the one in CHECK: the program linked with its table must have
# its functions where that table says.
#
#   cmake -DOUTPUT=FILE [-DNM=nm -DCXXFILT=c++filt -DBINARY=FILE] -P function-names.cmake
#   cmake -DOUTPUT=FILE -DFORMAT=pdb -DPYTHON=python3 -DPDBUTIL=llvm-pdbutil -DBINARY=EXE
#     -P function-names.cmake
#   cmake -DCHECK=FILE ... (as with OUTPUT) -P function-names.cmake
#
# Names are shown as a reader of a backtrace wants them, without their parameter lists,
# return types or the template arguments that end them (print_stdout, Report::append;
# short-name.cmake): the frame's offset, read with the debug file, tells overloads apart.
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/short-name.cmake")

set(entries "")
set(names "")
# Offset 0 is the empty name, the name of a place before every function.
set(name_offset 1)
if(DEFINED BINARY)
  # The functions, as the tool that lists them writes them, one a line: on Windows, whose
  # exe has no symbol table beside its PDB, the PDB's procedures ("OFFSET SIZE NAME"),
  # which are every function of the exe (it links no library's code compiled without debug
  # information, and the imports' thunks are no procedures); elsewhere the code symbols of
  # the symbol table ("ADDRESS t NAME" or T), in the order of their addresses.
  if(FORMAT STREQUAL "pdb")
    cmake_path(REPLACE_EXTENSION BINARY LAST_ONLY .pdb OUTPUT_VARIABLE pdb)
    set(lister COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/pdb_symbols.py" "${PDBUTIL}"
      "${pdb}")
    set(function_line "^([0-9a-f]+) [0-9]+ (.*)$")
  else()
    set(lister COMMAND "${NM}" --numeric-sort --defined-only "${BINARY}"
      COMMAND "${CXXFILT}" --no-params)
    set(function_line "^([0-9a-fA-F]+) [tT] (.*)$")
  endif()
  execute_process(${lister} OUTPUT_VARIABLE listed COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE ";" "\\;" listed "${listed}")
  string(REPLACE "\n" ";" listed "${listed}")
  set(previous "")
  foreach(line IN LISTS listed)
    if(NOT line MATCHES "${function_line}")
      continue()
    endif()
    math(EXPR offset "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
    set(name "${CMAKE_MATCH_2}")
    # Less the names of sections (.text), which a symbol table lists too.
    if(name MATCHES "^[.]")
      continue()
    endif()
    short_name("${name}" name)
    if(name MATCHES "[\"\\]" OR offset STREQUAL previous)
      # A second name for the same code (an alias) adds nothing; a name that would need
      # escaping in C++ is no name a function of ours has.
      continue()
    endif()
    set(previous "${offset}")
    string(APPEND entries "    {${offset}, ${name_offset}},\n")
    string(APPEND names "    \"${name}\\0\"\n")
    string(LENGTH "${name}" length)
    math(EXPR name_offset "${name_offset} + ${length} + 1")
  endforeach()
  if(entries STREQUAL "")
    message(FATAL_ERROR "no function found in ${BINARY}")
  endif()
  cmake_path(GET BINARY FILENAME origin_file)
  set(origin "the functions of ${origin_file}")
else()
  set(origin "nothing: the table of a program linked without names")
endif()

set(table "// Made by cmake/function-names.cmake from ${origin}.
#include \"function_names.hpp\"

extern const FunctionStart function_starts[] = {
${entries}    {end_of_functions, 0},
};

extern const char function_name_text[] =
    \"\\0\"
${names}    \"\";
")

if(DEFINED CHECK)
  # Both without their first line, which names the program each was made from.
  file(READ "${CHECK}" linked)
  string(FIND "${linked}" "\n" linked_start)
  string(SUBSTRING "${linked}" ${linked_start} -1 linked)
  string(FIND "${table}" "\n" made_start)
  string(SUBSTRING "${table}" ${made_start} -1 made)
  if(NOT linked STREQUAL made)
    file(REMOVE "${BINARY}")
    message(FATAL_ERROR "${BINARY}: its functions are not where its table of names says "
      "(${CHECK}); the table must not move code")
  endif()
else()
  file(WRITE "${OUTPUT}" "${table}")
endif()

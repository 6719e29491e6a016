# Writes the table of the program's function names (src/function_names.hpp) as a C++
# source, OUTPUT:
#  - with BINARY, from the functions of that linked program, as NM lists them (on a PE
#    image, FORMAT pe, less the image base that OBJDUMP -p gives, since the backtrace
#    counts a frame's offset from where the image was loaded);
#  - without, an empty table, for the first link and the unit tests.
# With CHECK in place of OUTPUT, it writes nothing and fails (removing BINARY) unless the
# table made from BINARY is the one in CHECK: the program linked with its table must have
# its functions where that table says.
#
#   cmake -DOUTPUT=FILE [-DNM=nm -DBINARY=FILE [-DFORMAT=pe -DOBJDUMP=objdump]]
#     -P function-names.cmake
#   cmake -DCHECK=FILE -DNM=nm -DBINARY=FILE [-DFORMAT=pe -DOBJDUMP=objdump]
#     -P function-names.cmake
#
# Names are demangled and shown as a reader of a backtrace wants them, without their
# parameter lists, template arguments or return types (print_stdout, Report::append):
# the frame's offset, read with the debug file, tells overloads apart.
cmake_minimum_required(VERSION 3.25)

# NAME without what follows its last component: qualifiers, the parameter list, the
# template arguments, and a return type in front (which the demangler gives for templates).
function(short_name name output)
  string(REGEX REPLACE " (const|volatile|&|&&)$" "" name "${name}")
  foreach(pair "()" "<>")
    string(SUBSTRING "${pair}" 0 1 open)
    string(SUBSTRING "${pair}" 1 1 close)
    string(LENGTH "${name}" length)
    math(EXPR last "${length} - 1")
    if(last LESS 1)
      break()
    endif()
    string(SUBSTRING "${name}" ${last} 1 character)
    if(NOT character STREQUAL close)
      continue()
    endif()
    # Back to the bracket that opens the group which ends the name.
    set(depth 0)
    foreach(at RANGE ${last} 0 -1)
      string(SUBSTRING "${name}" ${at} 1 character)
      if(character STREQUAL close)
        math(EXPR depth "${depth} + 1")
      elseif(character STREQUAL open)
        math(EXPR depth "${depth} - 1")
        if(depth EQUAL 0)
          if(at GREATER 0)
            string(SUBSTRING "${name}" 0 ${at} name)
          endif()
          break()
        endif()
      endif()
    endforeach()
  endforeach()
  # A space outside every bracket ends a return type.
  string(LENGTH "${name}" length)
  set(depth 0)
  set(start 0)
  math(EXPR last "${length} - 1")
  foreach(at RANGE 0 ${last})
    string(SUBSTRING "${name}" ${at} 1 character)
    if(character MATCHES "[(<{]")
      math(EXPR depth "${depth} + 1")
    elseif(character MATCHES "[)>}]")
      math(EXPR depth "${depth} - 1")
    elseif(character STREQUAL " " AND depth EQUAL 0)
      math(EXPR start "${at} + 1")
    endif()
  endforeach()
  string(SUBSTRING "${name}" ${start} -1 name)
  set(${output} "${name}" PARENT_SCOPE)
endfunction()

set(entries "")
set(names "")
# Offset 0 is the empty name, the name of a place before every function.
set(name_offset 1)
if(DEFINED BINARY)
  set(image_base 0)
  if(FORMAT STREQUAL "pe")
    execute_process(COMMAND "${OBJDUMP}" -p "${BINARY}" OUTPUT_VARIABLE headers
      COMMAND_ERROR_IS_FATAL ANY)
    if(NOT headers MATCHES "ImageBase[ \t]+([0-9a-fA-F]+)")
      message(FATAL_ERROR "${OBJDUMP} -p ${BINARY} gives no ImageBase")
    endif()
    set(image_base "0x${CMAKE_MATCH_1}")
  endif()
  execute_process(COMMAND "${NM}" --numeric-sort --defined-only --demangle "${BINARY}"
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE ";" "\\;" symbols "${symbols}")
  string(REPLACE "\n" ";" symbols "${symbols}")
  # The imports' thunks are code of the image too, but a jump each, which no frame returns
  # into: they are known by their import's address slot, __imp_NAME (__imp__NAME@N on
  # i686), and left out of the table.
  set(imports "")
  foreach(line IN LISTS symbols)
    if(line MATCHES " _?_imp__?([^@]+)(@[0-9]+)?$")
      list(APPEND imports "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(previous "")
  foreach(line IN LISTS symbols)
    # Code symbols, less the names of sections (.text), which PE images list too.
    if(NOT line MATCHES "^([0-9a-fA-F]+) [tT] ([^.].*)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_2}")
    math(EXPR offset "0x${CMAKE_MATCH_1} - ${image_base}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "@[0-9]+$" "" name "${name}")
    if(name IN_LIST imports)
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
    message(FATAL_ERROR "${NM} lists no function in ${BINARY}")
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

# The build targets' table (cmake/targets.tsv), for the toolchain files and CMakeLists.txt.
#
#   print_token_target(PREFIX COLUMN VALUE [COLUMN VALUE...])
#       sets PREFIX_COLUMN for each column of the first row whose COLUMNs hold those VALUEs
#       (PREFIX_preset, PREFIX_triple, ...), with - read as empty; fails when none does.
set(PRINT_TOKEN_TARGETS "${CMAKE_CURRENT_LIST_DIR}/targets.tsv")
# The toolchain files read the preset's row, also when CMake reads them again for a test
# project of its own (try_compile), which is given only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PRINT_TOKEN_TARGET)

function(print_token_target prefix)
  file(STRINGS "${PRINT_TOKEN_TARGETS}" rows REGEX "^[^#]")
  list(POP_FRONT rows header)
  string(REPLACE "\t" ";" columns "${header}")
  foreach(row IN LISTS rows)
    string(REPLACE "\t" ";" fields "${row}")
    set(wanted ${ARGN})
    set(matches TRUE)
    while(wanted)
      list(POP_FRONT wanted column value)
      list(FIND columns "${column}" at)
      list(GET fields ${at} field)
      if(at LESS 0 OR NOT field STREQUAL value)
        set(matches FALSE)
      endif()
    endwhile()
    if(matches)
      foreach(column field IN ZIP_LISTS columns fields)
        if(field STREQUAL "-")
          set(field "")
        endif()
        set(${prefix}_${column} "${field}" PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no row of ${PRINT_TOKEN_TARGETS} has ${ARGN}")
endfunction()

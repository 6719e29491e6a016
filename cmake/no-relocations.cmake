# Fails, and removes BINARY, when the ELF file BINARY holds any relocation: run after the
# link of a program that has no loader to apply one (src/CMakeLists.txt).
#
#   cmake -DREADELF=readelf -DBINARY=FILE -P no-relocations.cmake
execute_process(COMMAND "${READELF}" --relocs --wide "${BINARY}"
  OUTPUT_VARIABLE relocations COMMAND_ERROR_IS_FATAL ANY)
string(STRIP "${relocations}" relocations)
if(NOT relocations STREQUAL "There are no relocations in this file.")
  file(REMOVE "${BINARY}")
  message(FATAL_ERROR "${BINARY} holds relocations that nothing would apply "
    "(a pointer in static data?):\n${relocations}")
endif()

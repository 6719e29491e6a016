# Strips the installed Linux binary as Debian's dh_strip strips a packaged program, so that
# the binary that the Debian source package builds (its dh_strip working on the unstripped
# binary) is the tarball's to the byte: the symbol table, the debug information and the
# .comment section go (.note too, which the program has none of: its build ID is in
# .note.gnu.build-id, which stays), and a .gnu_debuglink section names the debug file by
# the name that dh_strip gives it, the build ID's digits after the first two and ".debug",
# with its CRC. DEBUG_FILE is that file's contents: the debug information alone, with
# compressed sections, cut from the same unstripped binary (src/CMakeLists.txt).
#
#   cmake -DOBJCOPY=objcopy -DREADELF=readelf -DBINARY=FILE -DDEBUG_FILE=FILE
#         -DWORK_DIR=FOLDER -P strip-elf.cmake
execute_process(COMMAND "${READELF}" --notes "${BINARY}"
  OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: [0-9a-f][0-9a-f]([0-9a-f]+)")
  message(FATAL_ERROR "${BINARY} has no build ID")
endif()
# objcopy records the base name of the file it is given and the CRC of its contents.
set(linked_name "${WORK_DIR}/${CMAKE_MATCH_1}.debug")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY_FILE "${DEBUG_FILE}" "${linked_name}")
execute_process(COMMAND "${OBJCOPY}" --strip-all --remove-section=.comment
  --remove-section=.note "${BINARY}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${OBJCOPY}" "--add-gnu-debuglink=${linked_name}" "${BINARY}"
  COMMAND_ERROR_IS_FATAL ANY)

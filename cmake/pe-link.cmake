# How the exes without a C run-time are linked, for every Windows toolchain: by lld, as
# ld.lld-N of the LLVM release that cmake/debian-releases.tsv names (/usr/bin/ld.lld is
# an older lld), with its MinGW options. The folders that link such an exe set
# CMAKE_CXX_LINK_EXECUTABLE to this rule; the options are the print-token-pe target's
# (src/CMakeLists.txt).
include("${CMAKE_CURRENT_LIST_DIR}/debian-release.cmake")
print_token_debian_release(llvm_version llvm)

# print_token_tool(VARIABLE NAME): the path of the program NAME as PATH finds it, past any
# links of the same name that lead to it. The PDB records the paths of the compiler and the
# linker, and the same sources must give the same PDB, and so the same exe, wherever PATH
# finds the tools (the release test makes the release again with a PATH of links of its
# own). A link to a file of another name is kept: LLVM's drivers take their part from the
# name they are started by.
function(print_token_tool variable name)
  find_program(found "${name}" REQUIRED NO_CACHE)
  while(IS_SYMLINK "${found}")
    file(READ_SYMLINK "${found}" target)
    if(NOT IS_ABSOLUTE "${target}")
      cmake_path(GET found PARENT_PATH folder)
      set(target "${folder}/${target}")
    endif()
    cmake_path(GET target FILENAME target_name)
    if(NOT target_name STREQUAL name)
      break()
    endif()
    set(found "${target}")
  endwhile()
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

print_token_tool(PRINT_TOKEN_PE_LINKER "ld.lld-${llvm_version}")
set(PRINT_TOKEN_PE_LINK_EXECUTABLE
  "${PRINT_TOKEN_PE_LINKER} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

# What strips the exe as it is installed (CMakeLists.txt says why this one).
find_program(PRINT_TOKEN_PE_OBJCOPY "llvm-objcopy-${llvm_version}" REQUIRED
  DOC "llvm-objcopy (llvm-${llvm_version}), which strips the installed exe")

# What reads the PDB that the link writes beside each exe: the table of function names is
# made from it (cmake/function-names.cmake), and the tests resolve frames with it.
find_program(PRINT_TOKEN_PDBUTIL "llvm-pdbutil-${llvm_version}" REQUIRED
  DOC "llvm-pdbutil (llvm-${llvm_version}), which reads the exe's PDB")
find_program(PRINT_TOKEN_SYMBOLIZER "llvm-symbolizer-${llvm_version}" REQUIRED
  DOC "llvm-symbolizer (llvm-${llvm_version}), which resolves addresses with the exe's PDB")

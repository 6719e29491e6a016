# How the exes without a C run-time are linked, for every Windows toolchain: by lld, as
# ld.lld-N of the LLVM release that cmake/llvm-version names (/usr/bin/ld.lld is an older
# lld), with its MinGW options. The folders that link such an exe set
# CMAKE_CXX_LINK_EXECUTABLE to this rule; the options are the print-token-pe target's
# (src/CMakeLists.txt).
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/llvm-version" llvm_version REGEX "^[0-9]+$")
find_program(PRINT_TOKEN_PE_LINKER "ld.lld-${llvm_version}" REQUIRED
  DOC "lld (lld-${llvm_version}), which links the exe")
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

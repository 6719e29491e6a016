# Fails, and removes BINARY, when the ELF file BINARY has lost the mark of its branch
# protection, MARK as readelf writes the property ("AArch64 feature: BTI, PAC", "x86
# feature: IBT, SHSTK"); and, for x86's IBT, when the entry point, where the kernel enters
# the program, or a code address that the code computes, through which it may branch, does
# not begin with endbr64. (The image holds no relocation, so no pointer to code is in its
# data: an address in the code is computed relative to the code, by a lea.) Run after the
# link of the Linux program (src/CMakeLists.txt).
#
#   cmake -DREADELF=readelf -DOBJDUMP=objdump -DBINARY=FILE "-DMARK=..."
#     -P branch-protection.cmake
execute_process(COMMAND "${READELF}" --notes --file-header --wide "${BINARY}"
  OUTPUT_VARIABLE facts COMMAND_ERROR_IS_FATAL ANY)
set(faults "")
if(NOT facts MATCHES "Properties: +${MARK}\n")
  string(REGEX MATCHALL "Properties: [^\n]*" properties "${facts}")
  list(APPEND faults
    "no '${MARK}' in its properties (${properties}): an input without the mark?")
endif()

if(MARK MATCHES "IBT")
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${BINARY}"
    OUTPUT_VARIABLE code COMMAND_ERROR_IS_FATAL ANY)
  # (LLVM's readelf writes its digits in capitals.)
  string(REGEX MATCH "Entry point address: +0x([0-9a-fA-F]+)" unused "${facts}")
  string(TOLOWER "${CMAKE_MATCH_1}" targets)
  # A lea relative to %rip, its target in objdump's comment (GNU: "# 1290 <f>", LLVM: "#
  # 0x1290 <f>").
  string(REGEX MATCHALL
    "\tlea[lq]?[ \t]+[-0-9a-fx]*\\(%rip\\), ?%[a-z0-9]+[ \t]+# (0x)?[0-9a-f]+" computed "${code}")
  foreach(lea IN LISTS computed)
    string(REGEX MATCH "([0-9a-f]+)$" target "${lea}")
    list(APPEND targets "${target}")
  endforeach()
  list(REMOVE_DUPLICATES targets)
  foreach(target IN LISTS targets)
    # The instruction at the target, where it is in the code (a lea of data has none).
    string(REGEX MATCH "\n *${target}:[ \t]+([a-z0-9]+)" instruction "${code}")
    if(instruction AND NOT CMAKE_MATCH_1 STREQUAL "endbr64")
      list(APPEND faults
        "an indirect branch's target without endbr64 at 0x${target}: ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

if(faults)
  file(REMOVE "${BINARY}")
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "${BINARY} does not hold to its branch protection:\n  ${faults}")
endif()

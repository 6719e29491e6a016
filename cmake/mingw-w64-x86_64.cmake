# Cross-compiles for x86-64 Windows with Debian's mingw-w64 toolchain
# (g++-mingw-w64-x86-64); the tests run the result under Wine (wine64).
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")

# The backtrace's function names as cmake/short-name.cmake makes them from the names that
# the tools give, c++filt -p on ELF and the PDB on Windows: a table of the program's names
# of each kind, and the short name of each. Fails on the first that differs.
#
#   cmake -P tests/short_name.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/short-name.cmake")

set(cases
  # Plain names, and names inside a namespace or a class.
  "main" "main"
  "(anonymous namespace)::fail_printing" "(anonymous namespace)::fail_printing"
  "Report::append" "Report::append"
  # A template's instance, as c++filt -p gives it (a lambda among its arguments, with a
  # parameter list of its own) and as the PDB does (a function type among them).
  "write_all<char, (anonymous namespace)::write_fd(int, std::basic_string_view<char, std::char_traits<char> >)::{lambda(std::basic_string_view<char, std::char_traits<char> >)#1}>"
  "write_all"
  "(anonymous namespace)::write_handle<char,int (*)(void *, const void *, unsigned long, unsigned long *, _OVERLAPPED *) __attribute__((stdcall))>"
  "(anonymous namespace)::write_handle"
  # A member of a class template's instance: the class keeps its arguments.
  "std::basic_string_view<wchar_t,std::char_traits<wchar_t> >::find_last_of"
  "std::basic_string_view<wchar_t,std::char_traits<wchar_t> >::find_last_of")
set(count 0)
while(cases)
  list(POP_FRONT cases name expected)
  short_name("${name}" shown)
  if(NOT shown STREQUAL expected)
    message(FATAL_ERROR "'${name}' is shown as '${shown}', not '${expected}'")
  endif()
  math(EXPR count "${count} + 1")
endwhile()
message(STATUS "short names: ${count} names as expected")

# How a function's name is shown in a backtrace: as the tools that list the functions give
# it (c++filt -p, the PDB), without the template arguments that end the name of a template's
# instance, which the frame's offset, read with the debug file, tells apart
# (write_all<char, ...> is write_all). Template arguments inside the name stay: they name
# the class (std::basic_string_view<wchar_t, ...>::find_last_of).
#
#   short_name(NAME OUTPUT_VARIABLE)
function(short_name name output)
  if(name MATCHES ">$")
    # From the last '>' back to the '<' that opens it.
    string(LENGTH "${name}" at)
    set(depth 0)
    while(at GREATER 0)
      math(EXPR at "${at} - 1")
      string(SUBSTRING "${name}" ${at} 1 character)
      if(character STREQUAL ">")
        math(EXPR depth "${depth} + 1")
      elseif(character STREQUAL "<")
        math(EXPR depth "${depth} - 1")
        if(depth EQUAL 0)
          string(SUBSTRING "${name}" 0 ${at} name)
          break()
        endif()
      endif()
    endwhile()
  endif()
  set(${output} "${name}" PARENT_SCOPE)
endfunction()

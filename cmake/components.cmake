# Finds the components a set of sources defines (TESSARO_DEFINE_EXPORTS(Name, Class)) and
# writes a .def with the seven decorated __stdcall exports of each, for --kill-at.
function(tessaro_find_components out)
  set(names "")
  foreach(src IN LISTS ARGN)
    file(STRINGS "${src}" lines REGEX "^TESSARO_DEFINE_EXPORTS\\(")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^TESSARO_DEFINE_EXPORTS\\(([A-Za-z0-9_]+).*" "\\1" name "${line}")
      list(APPEND names ${name})
    endforeach()
  endforeach()
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(tessaro_write_def file library)
  set(text "LIBRARY ${library}\nEXPORTS\n")
  foreach(name IN LISTS ARGN)
    string(APPEND text "    ${name}_Init@8\n    ${name}_Close@4\n    ${name}_Get@16\n"
                       "    ${name}_Set@20\n    ${name}_GetLastError@4\n    ${name}_DoEvents@4\n"
                       "    ${name}_CheckIndex@12\n")
  endforeach()
  file(WRITE "${file}.tmp" "${text}")
  file(COPY_FILE "${file}.tmp" "${file}" ONLY_IF_DIFFERENT)
endfunction()

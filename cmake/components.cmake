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

# Writes the registry of the components a set of sources defines: `includes` gets the header
# of each (the .h beside its .cpp) and `list` one TESSARO_COMPONENT(Name, Class) line each, for
# the tools that read the property and event tables (the command line's reference, the tests).
function(tessaro_write_registry includes list source_root)
  set(inc "")
  set(entries "")
  foreach(src IN LISTS ARGN)
    file(STRINGS "${src}" lines REGEX "^TESSARO_DEFINE_EXPORTS\\(")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^TESSARO_DEFINE_EXPORTS\\(([A-Za-z0-9_]+), *([A-Za-z0-9_:]+)\\).*"
             "\\1;\\2" parts "${line}")
      list(GET parts 0 name)
      list(GET parts 1 class)
      string(REGEX REPLACE "^.*::" "" class "${class}")
      file(RELATIVE_PATH rel "${source_root}" "${src}")
      string(REGEX REPLACE "\\.cpp$" ".h" header "${rel}")
      string(APPEND inc "#include \"${header}\"\n")
      string(APPEND entries "TESSARO_COMPONENT(${name}, ::tessaro::${class})\n")
    endforeach()
  endforeach()
  foreach(pair "${includes};${inc}" "${list};${entries}")
    list(GET pair 0 file)
    list(GET pair 1 text)
    file(WRITE "${file}.tmp" "${text}")
    file(COPY_FILE "${file}.tmp" "${file}" ONLY_IF_DIFFERENT)
  endforeach()
endfunction()

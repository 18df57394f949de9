# unity.cmake -- run with `cmake -DOUT=file -DFILES="a;b;..." -P unity.cmake`: writes one
# translation unit that builds the test files FILES together. It first includes every header the
# files include (quoted ones by their full path), then includes each file inside a namespace of its
# own, so the files' own helpers (anonymous namespaces, fixtures, constants of the same name) stay
# apart as they do in separate translation units, while the headers, GoogleTest's above all, are
# read and compiled once for all of them. Every header is guarded, so a file's own includes inside
# its namespace find them already read.
set(headers "")
foreach(file ${FILES})
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    if(line MATCHES "^#[ \t]*include[ \t]*\"([^\"]+)\"")
      if(EXISTS ${folder}/${CMAKE_MATCH_1})
        set(line "#include \"${folder}/${CMAKE_MATCH_1}\"")
      endif()
    endif()
    list(FIND headers "${line}" found)
    if(found EQUAL -1)
      list(APPEND headers "${line}")
    endif()
  endforeach()
endforeach()
set(text "// Made by tests/unity.cmake from the test files of one folder.\n")
foreach(line ${headers})
  string(APPEND text "${line}\n")
endforeach()
set(index 0)
foreach(file ${FILES})
  string(APPEND text "namespace unity_${index} {\n#include \"${file}\"\n}\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT} "${text}")

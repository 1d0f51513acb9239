# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DROOT=DIR -DFOLDERS="a;b" -P IncludesStayInside.cmake
# Fails naming each `#include "..."` of a source under ROOT/FOLDER whose
# path has a ".." part: such an include is found beside the including file,
# past the layer's include roots, and so escapes the layering.
set(found "")
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  foreach(source ${sources})
    file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*/)?\\.\\./")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      string(APPEND found "${source}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Includes that climb out of their layer's folder:\n${found}")
endif()

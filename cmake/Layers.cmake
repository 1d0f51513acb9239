# SPDX-License-Identifier: GPL-3.0-or-later
# The program's layers, each a library of its own:
#
#   base ← iso ← document ← ui, cli
#   base ← data ← document
#
# Sources include one another by the layer's folder ("data/GameData.h"). A
# layer sees only its own folder and the folders of the layers it links, each
# through an include root of its own in the build tree that holds just a link
# to that folder; so an include across the layering ("ui/..." from data/, or
# "document/..." from iso/) finds no file and fails to build. The links are
# PRIVATE: a layer names every layer whose headers it includes.

set(QUARNEL_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

# quarnel_include_root(FOLDER VAR): sets VAR to the include root of FOLDER.
function(quarnel_include_root folder var)
  set(root ${QUARNEL_LAYER_ROOT}/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} RESULT linked SYMBOLIC)
    if(NOT linked STREQUAL "0")
      # A system where the build may not make links (Windows without the
      # right to): the layers still build, but from the source root, so the
      # build no longer checks their includes.
      message(STATUS "Layer ${folder}: no link (${linked}); includes across the layers are not checked")
      set(root ${CMAKE_SOURCE_DIR})
    endif()
  endif()
  set(${var} ${root} PARENT_SCOPE)
endfunction()

# quarnel_layer(NAME FOLDER SOURCES src... [LINKS layer...])
function(quarnel_layer name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;LINKS")
  add_library(${name} STATIC ${arg_SOURCES})
  quarnel_include_root(${folder} root)
  target_include_directories(${name} PUBLIC ${root})
  if(arg_LINKS)
    target_link_libraries(${name} PRIVATE ${arg_LINKS})
  endif()
endfunction()

# SPDX-License-Identifier: GPL-3.0-or-later
# quarnel_windows_resources(TARGET NAME LANGUAGE DESCRIPTION): gives a Windows
# program its icon, version information and manifest (dist/windows/), with
# the program's file name, the language of its texts (a Windows language id
# in hexadecimal: 0804 Simplified, 0404 Traditional, 0409 English) and its
# description.
function(quarnel_windows_resources target name language description)
  set(QUARNEL_RC_NAME ${name})
  set(QUARNEL_RC_LANGUAGE ${language})
  set(QUARNEL_RC_DESCRIPTION ${description})
  set(QUARNEL_RC_ICON ${PROJECT_SOURCE_DIR}/dist/icons/quarnel.ico)
  set(QUARNEL_RC_MANIFEST ${CMAKE_BINARY_DIR}/windows/quarnel.manifest)
  set(QUARNEL_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
  set(QUARNEL_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0)
  configure_file(${PROJECT_SOURCE_DIR}/dist/windows/quarnel.manifest ${QUARNEL_RC_MANIFEST} @ONLY)
  set(rc ${CMAKE_BINARY_DIR}/windows/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/dist/windows/quarnel.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${QUARNEL_RC_ICON} ${QUARNEL_RC_MANIFEST})
endfunction()

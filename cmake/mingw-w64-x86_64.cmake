# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads):
#   cmake -G Ninja -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Programs are linked statically, so they run without the compiler's DLLs
# beside them; under Wine, ctest starts them through the emulator below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# Libraries built for Windows in a folder of their own (Qt, by
# tools/build-windows.sh) are passed as CMAKE_PREFIX_PATH; they are searched
# as find roots too, since the look-ups below stay inside the roots.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the .pc files of those folders, never at the
# host's.
set(_quarnel_pkg_config_dirs)
foreach(_quarnel_prefix ${CMAKE_PREFIX_PATH})
  list(APPEND _quarnel_pkg_config_dirs ${_quarnel_prefix}/lib/pkgconfig)
endforeach()
list(JOIN _quarnel_pkg_config_dirs ":" _quarnel_pkg_config_dirs)
set(ENV{PKG_CONFIG_LIBDIR} "${_quarnel_pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(WINE_PROGRAM NAMES wine wine64)
if(WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a file holds the executable, found the way the window finds it: a
// file of the executable's size is the bare executable (position 0); a file
// named *.ISO is searched for EBOOT.BIN (BOOT.BIN only when allowed, where
// the window asks first). For the command line and for a second file the
// window compares with; the window's own open asks its questions.

#include "base/Executable.h"
#include "base/Status.h"

#include <filesystem>

TStatus LocateExecutable(const std::filesystem::path& path, bool allowBootBin, int64_t* baseOffset);

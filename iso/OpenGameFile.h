// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a file the way the window opens it: a file of the executable's
// size is the bare executable; a file named *.ISO is searched for EBOOT.BIN
// (BOOT.BIN only when allowed, where the window asks first); then the load
// with its first-open conversion. For the command line and for a second
// file the window compares with; the window's own open asks its questions.

#include "data/GameData.h"

#include <filesystem>
#include <memory>

std::unique_ptr<TGameData> OpenGameFile(const std::filesystem::path& path, bool allowBootBin, TStatus* status);

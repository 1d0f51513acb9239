// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the fuzz targets: the reader works on files, so each input
// is written to a scratch file first.

#include <cstddef>
#include <cstdint>
#include <filesystem>

// A scratch file of this process, named after `tag`, removed at exit.
const std::filesystem::path& ScratchFile(const char* tag);
// Replaces the file's contents with the bytes.
void WriteScratch(const std::filesystem::path& path, const uint8_t* data, size_t size);
// Stops the run: an invariant of the program does not hold.
[[noreturn]] void Violated(const char* what);

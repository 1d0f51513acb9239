// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of the tables as a user hands them over and gets them back:
// reading a CSV file or a workbook the user names, the CSV files of a folder,
// and writing an export's CSV files into a folder.
//
// Reading takes regular files only and never waits: a FIFO or a device
// under a table's name is refused at once, and a file larger than any
// table file (MaxTableFileSize) is not read. On Windows it shares the file
// every way, as a spreadsheet program may still hold it open for writing.
//
// Writing never opens an existing name: each file is written new beside its
// place, made durable and renamed over it, so a symbolic or hard link named
// items.csv keeps its target as it was. A folder holding other files than
// the export's own is refused unless asked (another program's files would
// mix with the tables); what an export killed midway left behind under our
// temporary names is removed.

#include "base/FileIO.h"
#include "base/Status.h"
#include "data/Tables.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

inline constexpr int64_t MaxTableFileSize = int64_t{32} << 20;

TStatus ReadTableFile(const std::filesystem::path& path, std::string* bytes);
// The .csv files of a folder, in name order.
TStatus ReadTableFolder(const std::filesystem::path& folder, std::vector<TTableFile>* files);

// Writes `files` into `folder` (created if absent). Without `force`, a folder
// holding other entries than the files' names is refused
// (TRefusal::FolderHoldsOtherFiles, First: how many) and nothing is written.
TStatus WriteTableFiles(const std::filesystem::path& folder, std::span<const TTableFile> files, bool force);

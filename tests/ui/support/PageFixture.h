// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A synthetic executable written to a temporary file and opened in a window:
// the starting point of the page tests.

#include "support/UiTest.h"
#include "tests/fixtures/ExeBuilder.h"

#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <vector>

class TOpenedExe {
public:
    explicit TOpenedExe(const fixtures::TExeImage& exe, TEdition edition = TEdition::Simplified);

    // Whether the file was written and loaded without a message.
    bool Opened() const { return opened_; }
    const std::filesystem::path& File() const { return file_; }
    std::vector<uint8_t> FileBytes() const { return LoadFileBytes(file_); }

    TTempDir Dir;
    TWindow Window;

private:
    std::filesystem::path file_;
    bool opened_ = false;
};

// Makes the writes to a file fail while it lives: a negative fault holds the
// file locked for writing as another program would (flock; on Windows an
// open that shares the file for reading only); any other value is a
// TFileFault planned in the file layer, which fires once.
class TFailingWrites {
public:
    static constexpr int LockedByAnotherProgram = -1;
    TFailingWrites(const std::filesystem::path& file, int fault);
    ~TFailingWrites();
    TFailingWrites(const TFailingWrites&) = delete;
    TFailingWrites& operator=(const TFailingWrites&) = delete;

    bool Armed() const { return armed_; }

private:
    std::intptr_t holder_ = -1;  // a descriptor, or a HANDLE on Windows (-1: none)
    bool armed_ = false;
};

// The DifferingBytes lines of the positions outside [from, from + count).
QStringList DifferingBytesOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int64_t from,
                                  int64_t count);

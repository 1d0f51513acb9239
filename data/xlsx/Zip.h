// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parts of a zip archive held in memory (an .xlsx workbook is one): read
// over minizip, written over zlib. Reading is bounded: a part that unpacks to
// more than the limit is refused rather than unpacked, whatever size its
// header claims.

#include "base/Status.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TZipReader {
public:
    // The archive's bytes must outlive the reader.
    explicit TZipReader(std::string_view archive);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // False when the bytes are no zip archive.
    bool IsOpen() const;
    bool Has(const std::string& name) const;
    // The unpacked bytes of a part into *out; refused beyond `limit` bytes,
    // or when the part is missing or damaged.
    TStatus Read(const std::string& name, size_t limit, std::string* out) const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// An archive of the parts in their order, each deflated at the fastest level
// (or stored, when that is not smaller).
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& parts);

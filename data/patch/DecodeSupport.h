// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the patch decoders share: reading the source through a small block
// cache, gathering the bytes of the patched file into runs that differ from
// the source, settling records that overlap (a later one wins), and the
// failures every decoder words the same way.

#include "data/patch/PatchDecode.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace patchdecode {

// "the patch is for another file: <what>".
TStatus Mismatch(const std::string& what);
// "<format> patch broken at offset <offset>: <what>".
TStatus Broken(TPatchFormat format, int64_t offset, const std::string& what);

// Little- and big-endian integers of a fixed width; the caller has checked
// that the bytes are there.
uint64_t LoadLe(std::span<const uint8_t> bytes, size_t at, size_t width);
uint64_t LoadBe(std::span<const uint8_t> bytes, size_t at, size_t width);

// The source read by position. Small reads come from one cached block, so
// that the many short copies of a delta do not each reach the file.
class TSourceReader {
public:
    explicit TSourceReader(const TPatchSource& source) : source_(source) {}

    int64_t Size() const { return source_.Size; }
    // Fills `out` from `offset`; the range must lie inside the source.
    TStatus Read(int64_t offset, std::span<uint8_t> out);

private:
    static constexpr int64_t BlockSize = 256 << 10;
    const TPatchSource& source_;
    std::vector<uint8_t> block_;
    int64_t blockStart_ = -1;
};

// Gathers the patched file in position order and keeps only what differs
// from the source: bytes beyond the source's end are all changes.
class TChangeCollector {
public:
    TChangeCollector(TSourceReader& source, const TPatchLimits& limits, std::vector<TPatchRun>* changes)
        : source_(source), limits_(limits), changes_(changes)
    {
    }

    // `bytes` of the patched file at `offset`, not before anything added
    // earlier.
    TStatus Add(int64_t offset, std::span<const uint8_t> bytes);
    // `count` copies of `value` at `offset`.
    TStatus AddFill(int64_t offset, int64_t count, uint8_t value);
    // Bytes at `offset` known to equal the source (a copy from the same
    // place): nothing to compare, only the position moves on.
    void Skip(int64_t offset, int64_t count) { next_ = std::max(next_, offset + count); }

    // The patched file's bytes at [offset, offset + out.size()), from the
    // source and the changes gathered so far; the range must lie before
    // everything still to be added.
    TStatus ReadTarget(int64_t offset, std::span<uint8_t> out);

private:
    TStatus Differing(int64_t offset, std::span<const uint8_t> bytes, std::span<const uint8_t> source);
    TStatus Append(int64_t offset, std::span<const uint8_t> bytes);

    TSourceReader& source_;
    const TPatchLimits& limits_;
    std::vector<TPatchRun>* changes_;
    int64_t next_ = 0;  // nothing may be added before this position
    int64_t changed_ = 0;
    std::vector<uint8_t> scratch_;
};

// One record of a patch that writes bytes at a position: its bytes, or
// `Length` copies of `Fill` when `Bytes` is empty.
struct TPatchRecord {
    int64_t Offset = 0;
    int64_t Length = 0;
    std::span<const uint8_t> Bytes;
    uint8_t Fill = 0;
};

// The records of a patch applied in order (a later record over an earlier
// one where they overlap), cut to [0, targetSize) and handed to the
// collector in position order. Takes O(n log n) for n records whatever their
// overlaps.
TStatus CollectRecords(std::span<const TPatchRecord> records, int64_t targetSize, TChangeCollector& collector);

// The decoders of each format, called by DecodePatch once the format is told.
TStatus DecodeVcdiff(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                     TDecodedPatch* out);
TStatus DecodePpf(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                  TDecodedPatch* out);
TStatus DecodeIps(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                  TDecodedPatch* out);
TStatus DecodeBps(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                  TDecodedPatch* out);

}  // namespace patchdecode

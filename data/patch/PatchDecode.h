// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the patches modders publish: VCDIFF (as xdelta3 writes it, with
// any of its secondary compressors), PPF 1.0/2.0/3.0, IPS and BPS. The format
// is told by content, never by the file's name.
//
// A patch is decoded against the file it was made from (its source) and
// yields what the patched file holds where it differs from that source, as
// sorted, disjoint runs: nothing else of the target is kept, so memory stays
// bounded by the change, not by the file. Every size a patch states is
// checked against the limits and against what actually follows it; a
// hostile patch fails with the offset where it broke, and never makes the
// decoder read or allocate past those limits.

#include "base/Status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class TPatchFormat : uint8_t { Unknown, Vcdiff, Ppf1, Ppf2, Ppf3, Ips, Bps };

// The format of a patch from its first bytes (Unknown when none fits).
TPatchFormat DetectPatchFormat(std::span<const uint8_t> patch);
// "VCDIFF", "PPF 3.0", "IPS", ... for messages.
const char* PatchFormatName(TPatchFormat format);

// The file a patch is applied to, read by position.
struct TPatchSource {
    int64_t Size = 0;
    // Fills `out` with the bytes at `offset` (offset + out.size() <= Size);
    // false on a read error.
    std::function<bool(int64_t offset, std::span<uint8_t> out)> Read;
};

struct TPatchLimits {
    int64_t MaxChangedBytes = int64_t(256) << 20;  // total bytes of all runs
    int64_t MaxWindowBytes = int64_t(64) << 20;    // one VCDIFF target window, decompressed section, ...
    int64_t MaxTargetSize = int64_t(1) << 40;
};

// One stretch of the patched file that differs from the source.
struct TPatchRun {
    int64_t Offset = 0;
    std::vector<uint8_t> Bytes;
    bool operator==(const TPatchRun&) const = default;
};

// What a patch does to its source.
enum class TSourceCheck : uint8_t {
    None,     // the format carries no check of the source (IPS, PPF without validation)
    Matched,  // the patch's own check of the source (or of the result) matched
};

struct TDecodedPatch {
    TPatchFormat Format = TPatchFormat::Unknown;
    int64_t TargetSize = 0;             // size of the patched file
    std::optional<int64_t> SourceSize;  // when the patch states it (BPS, ...)
    TSourceCheck Check = TSourceCheck::None;
    std::vector<TPatchRun> Changes;  // sorted by offset, disjoint, only bytes that differ from the source
    std::string Description;         // the patch's own text, when it carries one (PPF, BPS metadata)
};

// Decodes `patch` against `source`. A patch for another file (a source
// checksum, a PPF3 validation block, a BPS source CRC or a window checksum
// that does not match, or sizes that do not agree) fails with
// TReason::PatchMismatch and says what did not match ("the patch is for
// another file: source checksum differs"); a malformed or hostile patch
// fails with TReason::MalformedPatch and the offset in the patch.
TStatus DecodePatch(std::span<const uint8_t> patch, const TPatchSource& source, TDecodedPatch* out,
                    const TPatchLimits& limits = {});

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the patch decoders' fuzz targets: the source every input is
// decoded against (the synthetic executable's byte pattern, 64 KiB: large
// enough for a PPF validation block at 0x9320), small limits so that a run
// stays fast, and the promises a decoded patch keeps whatever the input.

#include "FuzzSupport.h"

#include "data/patch/PatchDecode.h"

#include <cstring>
#include <vector>

inline const std::vector<uint8_t>& FuzzPatchSource()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(64 << 10);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<uint8_t>((i * 131 + 7) & 0xFF);
        return b;
    }();
    return bytes;
}

inline TPatchLimits FuzzPatchLimits()
{
    TPatchLimits limits;
    limits.MaxChangedBytes = 4 << 20;
    limits.MaxWindowBytes = 1 << 20;
    limits.MaxTargetSize = 8 << 20;
    return limits;
}

// Decodes `patch` against the source and checks what comes back: on success
// sorted, disjoint, non-empty runs inside the patched file, each byte
// differing from the source where the source has one, within the limits;
// on failure a reason of the patch's kinds and nothing half-decoded.
inline void DecodeAndCheck(std::span<const uint8_t> patch)
{
    const std::vector<uint8_t>& bytes = FuzzPatchSource();
    TPatchSource source;
    source.Size = static_cast<int64_t>(bytes.size());
    source.Read = [&bytes](int64_t offset, std::span<uint8_t> out) {
        if (offset < 0 || offset + static_cast<int64_t>(out.size()) > static_cast<int64_t>(bytes.size()))
            Violated("the decoder read outside the source");
        std::memcpy(out.data(), bytes.data() + offset, out.size());
        return true;
    };
    const TPatchLimits limits = FuzzPatchLimits();
    TDecodedPatch decoded;
    const TStatus status = DecodePatch(patch, source, &decoded, limits);
    if (decoded.Format != DetectPatchFormat(patch))
        Violated("the decoded format is not the detected one");
    if (!status) {
        if (!decoded.Changes.empty())
            Violated("changes handed back with a failure");
        if (status.Code() != TReason::MalformedPatch && status.Code() != TReason::PatchMismatch &&
            status.Code() != TReason::Other)
            Violated("a failure of a kind the decoder does not give");
        return;
    }
    if (decoded.TargetSize < 0 || decoded.TargetSize > limits.MaxTargetSize)
        Violated("a patched file beyond the size limit");
    int64_t end = -1, total = 0;
    for (const TPatchRun& run : decoded.Changes) {
        if (run.Bytes.empty() || run.Offset <= end)
            Violated("runs empty, out of order, overlapping or touching");
        end = run.Offset + static_cast<int64_t>(run.Bytes.size());
        total += static_cast<int64_t>(run.Bytes.size());
        if (end > decoded.TargetSize)
            Violated("a run beyond the patched file");
        for (size_t i = 0; i < run.Bytes.size(); ++i) {
            const int64_t at = run.Offset + static_cast<int64_t>(i);
            if (at < source.Size && run.Bytes[i] == bytes[static_cast<size_t>(at)])
                Violated("an unchanged byte kept as a change");
        }
    }
    if (total > limits.MaxChangedBytes)
        Violated("more changed bytes than the limit");
}

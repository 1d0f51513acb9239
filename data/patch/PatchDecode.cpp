// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/patch/PatchDecode.h"

#include "data/patch/DecodeSupport.h"

#include <algorithm>
#include <cstring>

namespace {

// The size is checked first because std::equal reads as many bytes as the magic has. The cast
// keeps the comparison right where char is signed.
bool StartsWith(std::span<const uint8_t> bytes, const char* magic)
{
    const size_t length = std::strlen(magic);
    return bytes.size() >= length && std::equal(magic, magic + length, bytes.begin(),
                                                [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace

TPatchFormat DetectPatchFormat(std::span<const uint8_t> patch)
{
    // Compared as an array because its last byte is 0, where the strlen in StartsWith would stop.
    static constexpr uint8_t VcdiffMagic[] = {0xD6, 0xC3, 0xC4, 0x00};
    if (patch.size() >= 4 && std::equal(std::begin(VcdiffMagic), std::end(VcdiffMagic), patch.begin()))
        return TPatchFormat::Vcdiff;
    if (StartsWith(patch, "PPF10"))
        return TPatchFormat::Ppf1;
    if (StartsWith(patch, "PPF20"))
        return TPatchFormat::Ppf2;
    if (StartsWith(patch, "PPF30"))
        return TPatchFormat::Ppf3;
    // A match also guarantees the five bytes of the magic, which DecodeIps skips without checking;
    // on a shorter patch its `patch.size() - at` would wrap around.
    if (StartsWith(patch, "PATCH"))
        return TPatchFormat::Ips;
    if (StartsWith(patch, "BPS1"))
        return TPatchFormat::Bps;
    return TPatchFormat::Unknown;
}

const char* PatchFormatName(TPatchFormat format)
{
    // Unknown and values outside the enum both end at the return after the switch.
    switch (format) {
    case TPatchFormat::Vcdiff: return "VCDIFF";
    case TPatchFormat::Ppf1: return "PPF 1.0";
    case TPatchFormat::Ppf2: return "PPF 2.0";
    case TPatchFormat::Ppf3: return "PPF 3.0";
    case TPatchFormat::Ips: return "IPS";
    case TPatchFormat::Bps: return "BPS";
    case TPatchFormat::Unknown: break;
    }
    return "unknown";
}

TStatus DecodePatch(std::span<const uint8_t> patch, const TPatchSource& source, TDecodedPatch* out,
                    const TPatchLimits& limits)
{
    *out = TDecodedPatch{};
    if (source.Size < 0 || !source.Read)
        return TStatus::Failure(TReason::Other, "no source to decode the patch against");
    const TPatchFormat format = DetectPatchFormat(patch);
    // Set before decoding so that a caller can name the format even when decoding fails.
    out->Format = format;
    TStatus status;
    switch (format) {
    case TPatchFormat::Vcdiff: status = patchdecode::DecodeVcdiff(patch, source, limits, out); break;
    case TPatchFormat::Ppf1:
    case TPatchFormat::Ppf2:
    case TPatchFormat::Ppf3: status = patchdecode::DecodePpf(patch, source, limits, out); break;
    case TPatchFormat::Ips: status = patchdecode::DecodeIps(patch, source, limits, out); break;
    case TPatchFormat::Bps: status = patchdecode::DecodeBps(patch, source, limits, out); break;
    case TPatchFormat::Unknown:
        return TStatus::Failure(TReason::MalformedPatch, "not a patch of a known format (VCDIFF, PPF, IPS or BPS)");
    }
    // A decoder may have filled in part of the result before failing: DecodeIps sets the target
    // size before it collects the changes. The reset also wipes the format, so that is put back.
    if (!status) {
        // Nothing half-decoded is handed on.
        *out = TDecodedPatch{};
        out->Format = format;
    }
    return status;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// IPS: "PATCH", then records of a 3-byte offset and a 2-byte length (both
// big-endian) followed by that many bytes; a length of 0 makes a run: a
// 2-byte count and the byte to repeat. "EOF" ends the records; three more
// bytes after it give the size the patched file is cut to. The format
// carries no check of the file it was made from.

#include "data/patch/DecodeSupport.h"

#include <algorithm>

namespace patchdecode {

TStatus DecodeIps(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                  TDecodedPatch* out)
{
    auto fail = [&](size_t offset, const std::string& what) {
        return Broken(TPatchFormat::Ips, static_cast<int64_t>(offset), what);
    };
    constexpr size_t MagicSize = 5;
    std::vector<TPatchRecord> records;
    int64_t end = source.Size;
    size_t at = MagicSize;
    std::optional<int64_t> truncated;
    for (;;) {
        if (patch.size() - at < 3)
            return fail(at, "the records end without \"EOF\"");
        if (patch[at] == 'E' && patch[at + 1] == 'O' && patch[at + 2] == 'F') {
            const size_t rest = patch.size() - at - 3;
            if (rest == 3)
                truncated = static_cast<int64_t>(LoadBe(patch, at + 3, 3));
            else if (rest != 0)
                return fail(at + 3, "bytes after \"EOF\" that are not a size to cut the file to");
            break;
        }
        if (patch.size() - at < 5)
            return fail(at, "a record ends early");
        TPatchRecord record;
        record.Offset = static_cast<int64_t>(LoadBe(patch, at, 3));
        record.Length = static_cast<int64_t>(LoadBe(patch, at + 3, 2));
        if (record.Length == 0) {
            if (patch.size() - at < 8)
                return fail(at, "a run record ends early");
            record.Length = static_cast<int64_t>(LoadBe(patch, at + 5, 2));
            record.Fill = patch[at + 7];
            at += 8;
        } else {
            if (patch.size() - at - 5 < static_cast<size_t>(record.Length))
                return fail(at, "a record ends early");
            record.Bytes = patch.subspan(at + 5, static_cast<size_t>(record.Length));
            at += 5 + static_cast<size_t>(record.Length);
        }
        if (record.Length == 0)
            continue;
        end = std::max(end, record.Offset + record.Length);
        records.push_back(record);
    }
    if (truncated) {
        if (*truncated > end)
            return fail(patch.size() - 3, "the size to cut the file to is larger than the patched file");
        end = *truncated;
    }
    if (end > limits.MaxTargetSize)
        return fail(MagicSize, "the patched file would be larger than the limit");
    out->TargetSize = end;
    out->Check = TSourceCheck::None;
    TSourceReader reader(source);
    TChangeCollector collector(reader, limits, &out->Changes);
    return CollectRecords(records, end, collector);
}

}  // namespace patchdecode

// SPDX-License-Identifier: GPL-3.0-or-later
// PlayStation Patch Files, versions 1.0, 2.0 and 3.0. All three start with
// "PPFx0", an encoding method byte (0, 1, 2) and a 50-byte description;
// records are (offset, length, bytes), little-endian:
//   1.0  records from byte 56: offset u32, length u8 (0: one byte repeated
//        by the count in the next byte), bytes.
//   2.0  the size of the file it was made from (u32 at 56) and 1024 bytes of
//        that file from offset 0x9320 (at 60), records from 1084: offset
//        u32, length u8, bytes.
//   3.0  image type (56: 0 = BIN, block at 0x9320; 1 = GI, at 0x80A0;
//        2 = ISO, at 0x8000), whether the 1024-byte block is there (57),
//        whether undo data is there (58); records from 1084 or 60: offset
//        u64, length u8, bytes, then as many bytes of undo data (the bytes
//        the record replaces) when there is undo data.
// 2.0 and 3.0 may end with "@BEGIN_FILE_ID.DIZ", a text, "@END_FILE_ID.DIZ"
// and the text's length (u32 in 2.0, u16 in 3.0).

#include "data/patch/DecodeSupport.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace patchdecode {
namespace {

constexpr size_t DescriptionAt = 6, DescriptionSize = 50;
constexpr size_t BlockAt = 60, BlockSize = 1024;
constexpr char BeginDiz[] = "@BEGIN_FILE_ID.DIZ";
constexpr char EndDiz[] = "@END_FILE_ID.DIZ";
constexpr size_t BeginDizSize = sizeof(BeginDiz) - 1, EndDizSize = sizeof(EndDiz) - 1;

bool Holds(std::span<const uint8_t> bytes, size_t at, const char* text, size_t size)
{
    return at <= bytes.size() && size <= bytes.size() - at && std::memcmp(bytes.data() + at, text, size) == 0;
}

std::string Text(std::span<const uint8_t> bytes)
{
    std::string text(bytes.begin(), bytes.end());
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// Where the records end: before the file_id.diz block when there is one.
// False when the block's markers and its length do not agree.
bool FindFileIdDiz(std::span<const uint8_t> patch, size_t recordsAt, size_t lengthWidth, size_t* recordsEnd,
                   std::string* diz)
{
    *recordsEnd = patch.size();
    const size_t footer = EndDizSize + lengthWidth;
    if (patch.size() < recordsAt + BeginDizSize + footer || !Holds(patch, patch.size() - footer, EndDiz, EndDizSize))
        return true;
    const uint64_t length = LoadLe(patch, patch.size() - lengthWidth, lengthWidth);
    if (length > patch.size() - recordsAt - BeginDizSize - footer)
        return false;
    const size_t begin = patch.size() - footer - static_cast<size_t>(length) - BeginDizSize;
    if (!Holds(patch, begin, BeginDiz, BeginDizSize))
        return false;
    *diz = Text(patch.subspan(begin + BeginDizSize, static_cast<size_t>(length)));
    *recordsEnd = begin;
    return true;
}

}  // namespace

TStatus DecodePpf(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                  TDecodedPatch* out)
{
    const TPatchFormat format = out->Format;
    const int version = format == TPatchFormat::Ppf1 ? 1 : format == TPatchFormat::Ppf2 ? 2 : 3;
    auto fail = [&](size_t offset, const std::string& what) {
        return Broken(format, static_cast<int64_t>(offset), what);
    };
    if (patch.size() < DescriptionAt + DescriptionSize)
        return fail(patch.size(), "the header ends early");
    if (patch[5] != version - 1)
        return fail(5, "encoding method " + std::to_string(patch[5]) + " does not match the version");
    out->Description = Text(patch.subspan(DescriptionAt, DescriptionSize));
    TSourceReader reader(source);

    // Where the records are, and the block the source must hold.
    size_t recordsAt = DescriptionAt + DescriptionSize;
    bool undo = false;
    std::optional<int64_t> blockOffset;
    if (version == 2) {
        if (patch.size() < BlockAt + BlockSize)
            return fail(patch.size(), "the header ends early");
        const int64_t size = static_cast<int64_t>(LoadLe(patch, 56, 4));
        out->SourceSize = size;
        if (size != source.Size)
            return Mismatch("the source's size differs (" + std::to_string(source.Size) + " bytes, the patch is for " +
                            std::to_string(size) + ")");
        blockOffset = 0x9320;
        recordsAt = BlockAt + BlockSize;
    } else if (version == 3) {
        if (patch.size() < BlockAt)
            return fail(patch.size(), "the header ends early");
        const uint8_t imageType = patch[56], blockCheck = patch[57], undoData = patch[58];
        if (imageType > 2)
            return fail(56, "unknown image type " + std::to_string(imageType));
        if (blockCheck > 1 || undoData > 1)
            return fail(blockCheck > 1 ? 57 : 58, "a flag that is neither 0 nor 1");
        undo = undoData == 1;
        recordsAt = BlockAt;
        if (blockCheck) {
            if (patch.size() < BlockAt + BlockSize)
                return fail(patch.size(), "the validation block ends early");
            blockOffset = imageType == 0 ? 0x9320 : imageType == 1 ? 0x80A0 : 0x8000;
            recordsAt = BlockAt + BlockSize;
        }
    }
    if (blockOffset) {
        std::vector<uint8_t> block(BlockSize);
        if (*blockOffset + static_cast<int64_t>(BlockSize) > source.Size)
            return Mismatch("the source is too short for the patch's validation block");
        if (TStatus s = reader.Read(*blockOffset, block); !s)
            return s;
        if (!std::equal(block.begin(), block.end(), patch.begin() + static_cast<std::ptrdiff_t>(BlockAt)))
            return Mismatch("its validation block differs from the source at offset " + std::to_string(*blockOffset));
        out->Check = TSourceCheck::Matched;
    }

    size_t recordsEnd = patch.size();
    if (version >= 2) {
        std::string diz;
        if (!FindFileIdDiz(patch, recordsAt, version == 2 ? 4 : 2, &recordsEnd, &diz))
            return fail(recordsEnd, "the file_id.diz block's markers and length disagree");
        if (!diz.empty())
            out->Description += (out->Description.empty() ? "" : "\n\n") + diz;
    }

    // The records.
    const size_t offsetWidth = version == 3 ? 8 : 4;
    std::vector<TPatchRecord> records;
    std::vector<std::span<const uint8_t>> undoBytes;
    int64_t end = source.Size;
    for (size_t at = recordsAt; at < recordsEnd;) {
        if (recordsEnd - at < offsetWidth + 1)
            return fail(at, "a record ends early");
        const uint64_t offset = LoadLe(patch, at, offsetWidth);
        size_t length = patch[at + offsetWidth];
        const size_t bytesAt = at + offsetWidth + 1;
        if (offset > static_cast<uint64_t>(limits.MaxTargetSize) - 256)
            return fail(at, "a record beyond any file");
        TPatchRecord record{static_cast<int64_t>(offset), static_cast<int64_t>(length), {}, 0};
        std::span<const uint8_t> replaced;
        if (version == 1 && length == 0) {
            // One byte and how many times it repeats.
            if (recordsEnd - bytesAt < 2)
                return fail(at, "a record ends early");
            record.Fill = patch[bytesAt];
            record.Length = patch[bytesAt + 1];
            at = bytesAt + 2;
        } else {
            const size_t stored = length * (undo ? 2 : 1);
            if (recordsEnd - bytesAt < stored)
                return fail(at, "a record ends early");
            record.Bytes = patch.subspan(bytesAt, length);
            if (undo)
                replaced = patch.subspan(bytesAt + length, length);
            at = bytesAt + stored;
        }
        if (record.Length == 0)
            continue;
        end = std::max(end, record.Offset + record.Length);
        records.push_back(record);
        undoBytes.push_back(replaced);
    }
    out->TargetSize = end;

    // Undo data holds the bytes each record replaces: where no two records
    // overlap, they are the source's own.
    if (undo && !records.empty()) {
        std::vector<size_t> order(records.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return records[a].Offset < records[b].Offset; });
        bool disjoint = true;
        for (size_t i = 1; i < order.size() && disjoint; ++i)
            disjoint = records[order[i - 1]].Offset + records[order[i - 1]].Length <= records[order[i]].Offset;
        if (disjoint) {
            bool compared = false;
            std::vector<uint8_t> original;
            for (size_t i = 0; i < records.size(); ++i) {
                const TPatchRecord& record = records[i];
                if (record.Offset >= source.Size)
                    continue;
                original.resize(static_cast<size_t>(std::min(record.Length, source.Size - record.Offset)));
                if (TStatus s = reader.Read(record.Offset, original); !s)
                    return s;
                if (!std::equal(original.begin(), original.end(), undoBytes[i].begin()))
                    return Mismatch("its undo data differs from the source at offset " + std::to_string(record.Offset));
                compared = true;
            }
            if (compared)
                out->Check = TSourceCheck::Matched;
        }
    }

    TChangeCollector collector(reader, limits, &out->Changes);
    return CollectRecords(records, out->TargetSize, collector);
}

}  // namespace patchdecode

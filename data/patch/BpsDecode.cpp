// SPDX-License-Identifier: GPL-3.0-or-later
// BPS: "BPS1", the source's size, the target's size and the metadata's size
// as BPS numbers, the metadata, the actions, then the CRC-32 of the source,
// of the target and of the patch before this last one (little-endian).
//
// A BPS number is base 128, least significant digit first, the last byte
// marked by its high bit, and each further digit adds one unit of its place
// (so that every number has one encoding). An action's number holds the kind
// in its two low bits and the length - 1 above them:
//   0 SourceRead   the source's bytes at the same place
//   1 TargetRead   bytes from the patch
//   2 SourceCopy   from the source at a moving offset
//   3 TargetCopy   from the target made so far at a moving offset (which
//                  may overlap what is being made, repeating it)
// The two offsets move by a signed number (low bit the sign) before each
// copy and past the bytes copied.

#include "data/Journal.h"
#include "data/patch/DecodeSupport.h"

#include <algorithm>

namespace patchdecode {
namespace {

constexpr size_t FooterSize = 12;

class TBpsDecoder {
public:
    TBpsDecoder(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                TDecodedPatch* out)
        : patch_(patch), limits_(limits), out_(out), reader_(source), collector_(reader_, limits, &out->Changes)
    {
    }

    TStatus Run()
    {
        if (patch_.size() < 4 + 3 + FooterSize)
            return Fail(patch_.size(), "the patch ends early");
        const size_t bodyEnd = patch_.size() - FooterSize;
        if (Crc32(patch_.first(patch_.size() - 4)) != LoadLe(patch_, patch_.size() - 4, 4))
            return Fail(patch_.size() - 4, "the patch's own checksum differs (the patch is damaged)");
        at_ = 4;
        uint64_t sourceSize = 0, targetSize = 0, metadataSize = 0;
        if (!Number(bodyEnd, &sourceSize) || !Number(bodyEnd, &targetSize) || !Number(bodyEnd, &metadataSize))
            return Fail(at_, "the header ends early");
        if (metadataSize > bodyEnd - at_)
            return Fail(at_, "the metadata runs past the actions");
        const auto metadata = patch_.subspan(at_, static_cast<size_t>(metadataSize));
        out_->Description.assign(metadata.begin(), metadata.end());
        std::erase(out_->Description, '\0');
        at_ += static_cast<size_t>(metadataSize);

        out_->SourceSize = static_cast<int64_t>(std::min<uint64_t>(sourceSize, INT64_MAX));
        if (sourceSize != static_cast<uint64_t>(reader_.Size()))
            return Mismatch("the source's size differs (" + std::to_string(reader_.Size()) +
                            " bytes, the patch is for " + std::to_string(sourceSize) + ")");
        if (TStatus s = CheckSource(static_cast<uint32_t>(LoadLe(patch_, bodyEnd, 4))); !s)
            return s;
        if (targetSize > static_cast<uint64_t>(limits_.MaxTargetSize))
            return Fail(4, "the patched file would be larger than the limit");
        targetSize_ = static_cast<int64_t>(targetSize);

        if (TStatus s = Actions(bodyEnd); !s)
            return s;
        if (TStatus s = Flush(); !s)
            return s;
        if (targetCrc_ != LoadLe(patch_, bodyEnd + 4, 4))
            return Fail(bodyEnd + 4, "the patched file's checksum differs (the patch is damaged)");
        out_->TargetSize = targetSize_;
        out_->Check = TSourceCheck::Matched;
        return TStatus::Success();
    }

private:
    TStatus Fail(size_t offset, const std::string& what) const
    {
        return Broken(TPatchFormat::Bps, static_cast<int64_t>(offset), what);
    }

    bool Number(size_t end, uint64_t* out)
    {
        uint64_t value = 0, unit = 1;
        for (int digits = 0; digits < 9 && at_ < end; ++digits) {
            const uint8_t b = patch_[at_++];
            value += (b & 0x7F) * unit;
            if (b & 0x80) {
                *out = value;
                return true;
            }
            unit <<= 7;
            value += unit;
        }
        return false;
    }

    TStatus CheckSource(uint32_t expected)
    {
        std::vector<uint8_t> chunk;
        uint32_t crc = 0;
        for (int64_t at = 0; at < reader_.Size();) {
            chunk.resize(static_cast<size_t>(std::min<int64_t>(reader_.Size() - at, 1 << 20)));
            if (TStatus s = reader_.Read(at, chunk); !s)
                return s;
            crc = Crc32(chunk, crc);
            at += static_cast<int64_t>(chunk.size());
        }
        if (crc != expected)
            return Mismatch("source checksum differs");
        return TStatus::Success();
    }

    // The target is made in pieces of up to a MiB, each compared with the
    // source and checksummed as it is handed on.
    TStatus Flush()
    {
        if (pending_.empty())
            return TStatus::Success();
        targetCrc_ = Crc32(pending_, targetCrc_);
        if (TStatus s = collector_.Add(pendingStart_, pending_); !s)
            return s;
        pendingStart_ += static_cast<int64_t>(pending_.size());
        pending_.clear();
        return TStatus::Success();
    }
    TStatus Put(std::span<const uint8_t> bytes)
    {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        return pending_.size() >= PieceSize ? Flush() : TStatus::Success();
    }
    int64_t Made() const { return pendingStart_ + static_cast<int64_t>(pending_.size()); }

    bool Move(int64_t* offset, size_t end)
    {
        uint64_t delta = 0;
        if (!Number(end, &delta))
            return false;
        const int64_t by = static_cast<int64_t>(std::min<uint64_t>(delta >> 1, INT64_MAX / 2));
        *offset += (delta & 1) ? -by : by;
        return true;
    }

    TStatus Actions(size_t end)
    {
        std::vector<uint8_t> buffer;
        int64_t sourceOffset = 0, targetOffset = 0;
        while (at_ < end) {
            const size_t start = at_;
            uint64_t action = 0;
            if (!Number(end, &action))
                return Fail(start, "an action ends early");
            const uint64_t length = (action >> 2) + 1;
            if (length > static_cast<uint64_t>(targetSize_ - Made()))
                return Fail(start, "an action makes more than the patched file holds");
            const int64_t count = static_cast<int64_t>(length);
            switch (action & 3) {
            case 0:  // SourceRead
                if (Made() + count > reader_.Size())
                    return Fail(start, "a read beyond the end of the source");
                for (int64_t done = 0; done < count;) {
                    buffer.resize(static_cast<size_t>(std::min<int64_t>(count - done, PieceSize)));
                    if (TStatus s = reader_.Read(Made(), buffer); !s)
                        return s;
                    if (TStatus s = Put(buffer); !s)
                        return s;
                    done += static_cast<int64_t>(buffer.size());
                }
                break;
            case 1:  // TargetRead
                if (length > end - at_)
                    return Fail(start, "the bytes of an action run past the actions");
                for (size_t done = 0; done < length;) {
                    const size_t take = std::min<size_t>(static_cast<size_t>(length) - done, PieceSize);
                    if (TStatus s = Put(patch_.subspan(at_ + done, take)); !s)
                        return s;
                    done += take;
                }
                at_ += static_cast<size_t>(length);
                break;
            case 2:  // SourceCopy
                if (!Move(&sourceOffset, end))
                    return Fail(start, "an action ends early");
                if (sourceOffset < 0 || sourceOffset > reader_.Size() - count)
                    return Fail(start, "a copy from outside the source");
                for (int64_t done = 0; done < count;) {
                    buffer.resize(static_cast<size_t>(std::min<int64_t>(count - done, PieceSize)));
                    if (TStatus s = reader_.Read(sourceOffset + done, buffer); !s)
                        return s;
                    if (TStatus s = Put(buffer); !s)
                        return s;
                    done += static_cast<int64_t>(buffer.size());
                }
                sourceOffset += count;
                break;
            case 3:  // TargetCopy
                if (!Move(&targetOffset, end))
                    return Fail(start, "an action ends early");
                if (targetOffset < 0 || targetOffset >= Made())
                    return Fail(start, "a copy from target bytes not yet made");
                if (TStatus s = TargetCopy(targetOffset, count); !s)
                    return s;
                targetOffset += count;
                break;
            }
        }
        if (Made() != targetSize_)
            return Fail(end, "the actions make " + std::to_string(Made()) + " of the patched file's " +
                                 std::to_string(targetSize_) + " bytes");
        return TStatus::Success();
    }

    TStatus TargetCopy(int64_t from, int64_t count)
    {
        std::vector<uint8_t> earlier;
        for (int64_t done = 0; done < count;) {
            const int64_t at = from + done;
            if (at >= pendingStart_) {
                // Byte by byte: the copy may read what it has just made.
                pending_.push_back(pending_[static_cast<size_t>(at - pendingStart_)]);
                ++done;
                if (pending_.size() >= PieceSize)
                    if (TStatus s = Flush(); !s)
                        return s;
                continue;
            }
            earlier.resize(static_cast<size_t>(std::min({count - done, pendingStart_ - at, int64_t{PieceSize}})));
            if (TStatus s = collector_.ReadTarget(at, earlier); !s)
                return s;
            if (TStatus s = Put(earlier); !s)
                return s;
            done += static_cast<int64_t>(earlier.size());
        }
        return TStatus::Success();
    }

    static constexpr size_t PieceSize = 1 << 20;
    std::span<const uint8_t> patch_;
    const TPatchLimits& limits_;
    TDecodedPatch* out_;
    TSourceReader reader_;
    TChangeCollector collector_;
    size_t at_ = 0;
    int64_t targetSize_ = 0;
    std::vector<uint8_t> pending_;
    int64_t pendingStart_ = 0;
    uint32_t targetCrc_ = 0;
};

}  // namespace

TStatus DecodeBps(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                  TDecodedPatch* out)
{
    return TBpsDecoder(patch, source, limits, out).Run();
}

}  // namespace patchdecode

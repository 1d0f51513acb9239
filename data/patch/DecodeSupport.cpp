// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/patch/DecodeSupport.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace patchdecode {

// Gives the patch decoders their error statuses, checked reads of the source, and a collector that
// reduces the patched file to the runs that differ from the source. Decoded bytes enter through
// Add in ascending order, are compared with the source at the same place, and only the differences
// are stored. ReadTarget rebuilds earlier output from the source and those runs, so the whole
// target is never held in memory. CollectRecords serves records that may overlap, cutting and
// sorting them into the order that Add demands.
TStatus Mismatch(const std::string& what)
{
    return TStatus::Failure(TReason::PatchMismatch, "the patch is for another file: " + what);
}

// Reports a damaged patch, where Mismatch reports an unsuitable source; the two carry different
// reasons.
TStatus Broken(TPatchFormat format, int64_t offset, const std::string& what)
{
    return TStatus::Failure(TReason::MalformedPatch, std::string(PatchFormatName(format)) + " patch broken at offset " +
                                                         std::to_string(offset) + ": " + what);
}

// The caller must make sure that at + width stays inside `bytes`, and width may be at most 8. The
// bytes 34 12 give 0x1234.
uint64_t LoadLe(std::span<const uint8_t> bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    // Widened before the shift, as a plain int could not hold a byte moved up by 32 bits or more.
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t{bytes[at + i]} << (8 * i);
    return value;
}

uint64_t LoadBe(std::span<const uint8_t> bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[at + i];
    return value;
}

// ---- the source ----

TStatus TSourceReader::Read(int64_t offset, std::span<uint8_t> out)
{
    const int64_t count = static_cast<int64_t>(out.size());
    // Testing count first keeps Size - count from going negative, and the subtraction avoids the
    // overflow that offset + count could bring.
    if (offset < 0 || count > source_.Size || offset > source_.Size - count)
        return TStatus::Failure(TReason::Other, "read outside the source");
    if (count == 0)
        return TStatus::Success();
    // A read at least a block long goes straight to the file.
    if (count >= BlockSize / 2) {
        // Taken from half a block up. The cached block is neither used nor changed, so it stays
        // valid for later short reads.
        if (!source_.Read(offset, out))
            return TStatus::Failure(TReason::IoError,
                                    "the source could not be read at offset " + std::to_string(offset));
        return TStatus::Success();
    }
    size_t done = 0;
    // A short read may cross a block boundary and then takes a second turn.
    while (done < out.size()) {
        const int64_t at = offset + static_cast<int64_t>(done);
        if (blockStart_ < 0 || at < blockStart_ || at >= blockStart_ + static_cast<int64_t>(block_.size())) {
            // Blocks start at multiples of BlockSize: were it 100, offset 250 would load from 200.
            // The last block is cut at the end of the source, which is why the tests use
            // block_.size().
            blockStart_ = at - at % BlockSize;
            block_.resize(static_cast<size_t>(std::min(BlockSize, source_.Size - blockStart_)));
            if (!source_.Read(blockStart_, block_)) {
                const int64_t failed = blockStart_;
                // After a failed read the contents of block_ can't be relied on; -1 makes the next
                // short read load afresh.
                blockStart_ = -1;
                return TStatus::Failure(TReason::IoError,
                                        "the source could not be read at offset " + std::to_string(failed));
            }
        }
        const size_t from = static_cast<size_t>(at - blockStart_);
        const size_t take = std::min(out.size() - done, block_.size() - from);
        std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(from), take,
                    out.begin() + static_cast<std::ptrdiff_t>(done));
        done += take;
    }
    return TStatus::Success();
}

// ---- the changes ----

TStatus TChangeCollector::Append(int64_t offset, std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return TStatus::Success();
    changed_ += static_cast<int64_t>(bytes.size());
    // The total counts across all calls, and reaching the limit exactly is still allowed.
    if (changed_ > limits_.MaxChangedBytes)
        return TStatus::Failure(TReason::MalformedPatch,
                                "the patch changes more than " + std::to_string(limits_.MaxChangedBytes) + " bytes");
    if (!changes_->empty()) {
        TPatchRun& last = changes_->back();
        // A run at 10 with 4 bytes grows when the next bytes come at 14. Only the last run is
        // looked at, which suffices because offsets ascend.
        if (last.Offset + static_cast<int64_t>(last.Bytes.size()) == offset) {
            last.Bytes.insert(last.Bytes.end(), bytes.begin(), bytes.end());
            return TStatus::Success();
        }
    }
    changes_->push_back(TPatchRun{offset, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    return TStatus::Success();
}

TStatus TChangeCollector::Differing(int64_t offset, std::span<const uint8_t> bytes, std::span<const uint8_t> source)
{
    size_t at = 0;
    while (at < bytes.size()) {
        // `source` must be at least as long as `bytes`, since this form of std::mismatch does not
        // check its end. For 1 2 3 4 against 1 9 9 4 at offset 100, one run of two bytes at 101
        // results.
        const auto differs = std::mismatch(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                                           source.begin() + static_cast<std::ptrdiff_t>(at));
        const size_t begin = static_cast<size_t>(differs.first - bytes.begin());
        if (begin == bytes.size())
            break;
        size_t end = begin + 1;
        while (end < bytes.size() && bytes[end] != source[end])
            ++end;
        if (TStatus s = Append(offset + static_cast<int64_t>(begin), bytes.subspan(begin, end - begin)); !s)
            return s;
        at = end;
    }
    return TStatus::Success();
}

TStatus TChangeCollector::Add(int64_t offset, std::span<const uint8_t> bytes)
{
    // Runs must stay sorted for the search in ReadTarget. A gap after next_ is accepted, and
    // inside the source it reads back as unchanged.
    if (offset < next_)
        return TStatus::Failure(TReason::Other, "patch bytes added out of order");
    const int64_t end = offset + static_cast<int64_t>(bytes.size());
    constexpr size_t Chunk = 1 << 20;
    int64_t at = offset;
    while (at < end && at < source_.Size()) {
        const size_t take = static_cast<size_t>(std::min({end - at, source_.Size() - at, int64_t{Chunk}}));
        scratch_.resize(take);
        if (TStatus s = source_.Read(at, scratch_); !s)
            return s;
        if (TStatus s = Differing(at, bytes.subspan(static_cast<size_t>(at - offset), take), scratch_); !s)
            return s;
        at += static_cast<int64_t>(take);
    }
    // Past the end of the source there is nothing to compare with, so the rest is kept whole. With
    // a source of 100 bytes, 20 bytes at 90 are compared up to 99 and stored outright from 100.
    if (at < end)
        if (TStatus s = Append(at, bytes.subspan(static_cast<size_t>(at - offset))); !s)
            return s;
    // Moves on even when nothing differed, so that ReadTarget can serve the stretch.
    next_ = end;
    return TStatus::Success();
}

TStatus TChangeCollector::AddFill(int64_t offset, int64_t count, uint8_t value)
{
    constexpr int64_t Chunk = 64 << 10;
    // `count` must not be negative. A fill of 150 KiB goes out as 64, 64 and 22 KiB from this one
    // buffer.
    std::vector<uint8_t> fill(static_cast<size_t>(std::min(count, Chunk)), value);
    for (int64_t done = 0; done < count;) {
        const int64_t take = std::min(count - done, Chunk);
        if (TStatus s = Add(offset + done, std::span(fill).first(static_cast<size_t>(take))); !s)
            return s;
        done += take;
    }
    return TStatus::Success();
}

TStatus TChangeCollector::ReadTarget(int64_t offset, std::span<uint8_t> out)
{
    const int64_t end = offset + static_cast<int64_t>(out.size());
    if (offset < 0 || end > next_)
        return TStatus::Failure(TReason::Other, "read of the patched file beyond what is decoded");
    // The source where it reaches; past its end every byte is a change.
    if (offset < source_.Size()) {
        const size_t fromSource = static_cast<size_t>(std::min(end, source_.Size()) - offset);
        if (TStatus s = source_.Read(offset, out.first(fromSource)); !s)
            return s;
    }
    // Finds the first run that starts after `offset`, then steps back one, as the run before may
    // reach into the range. With runs at 10 (5 bytes) and 30, a read at 12 begins with the run at
    // 10.
    auto run = std::upper_bound(changes_->begin(), changes_->end(), offset,
                                [](int64_t at, const TPatchRun& r) { return at < r.Offset; });
    if (run != changes_->begin())
        --run;
    for (; run != changes_->end() && run->Offset < end; ++run) {
        const int64_t runEnd = run->Offset + static_cast<int64_t>(run->Bytes.size());
        const int64_t from = std::max(offset, run->Offset), to = std::min(end, runEnd);
        // False for a run stepped back to that ends before `offset`.
        if (from < to)
            std::copy(run->Bytes.begin() + (from - run->Offset), run->Bytes.begin() + (to - run->Offset),
                      out.begin() + (from - offset));
    }
    return TStatus::Success();
}

// ---- records that may overlap ----

TStatus CollectRecords(std::span<const TPatchRecord> records, int64_t targetSize, TChangeCollector& collector)
{
    // Walked from the last record back, each record keeps only what no later
    // record covers; `covered` holds the union of the later ones as disjoint
    // [begin, end) intervals.
    struct TPiece {
        int64_t Offset, Length;
        size_t Record;
    };
    std::vector<TPiece> pieces;
    std::map<int64_t, int64_t> covered;
    for (size_t i = records.size(); i-- > 0;) {
        const TPatchRecord& record = records[i];
        const int64_t begin = std::max<int64_t>(0, record.Offset);
        const int64_t end = std::min(targetSize, record.Offset + record.Length);
        if (begin >= end)
            continue;
        // Starts at the interval that holds or touches `begin`, if there is one, otherwise at the
        // next.
        auto it = covered.upper_bound(begin);
        if (it != covered.begin() && std::prev(it)->second >= begin)
            --it;
        int64_t at = begin, unionBegin = begin, unionEnd = end;
        // If [10, 20) and [30, 40) are covered, a record over [5, 35) yields the pieces [5, 10)
        // and [20, 30), and the three merge into [5, 40). Touching intervals merge too.
        while (it != covered.end() && it->first <= end) {
            if (it->first > at)
                pieces.push_back({at, it->first - at, i});
            at = std::max(at, it->second);
            unionBegin = std::min(unionBegin, it->first);
            unionEnd = std::max(unionEnd, it->second);
            it = covered.erase(it);
        }
        if (at < end)
            pieces.push_back({at, end - at, i});
        covered.emplace(unionBegin, unionEnd);
    }
    // The pieces are disjoint, so sorting by offset alone gives the order that Add insists on.
    std::sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) { return a.Offset < b.Offset; });
    for (const TPiece& piece : pieces) {
        const TPatchRecord& record = records[piece.Record];
        // A record without bytes is a fill. Otherwise the piece's distance from the record's start
        // picks its bytes: a record at -3 clipped to 0 begins with its fourth byte.
        TStatus s =
            record.Bytes.empty()
                ? collector.AddFill(piece.Offset, piece.Length, record.Fill)
                : collector.Add(piece.Offset, record.Bytes.subspan(static_cast<size_t>(piece.Offset - record.Offset),
                                                                   static_cast<size_t>(piece.Length)));
        if (!s)
            return s;
    }
    return TStatus::Success();
}

}  // namespace patchdecode

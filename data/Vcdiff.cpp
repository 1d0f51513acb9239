// SPDX-License-Identifier: GPL-3.0-or-later
// The VCDIFF writer. A window's target is the current file's stretch, its
// source segment the original's stretch at the same place, so an unchanged
// stretch is a COPY from its own position. Changed bytes are ADDed; an
// unchanged gap between two changes is ADDed too when that is shorter than
// a COPY of it. Instructions take the default code table's single and
// double forms; COPY addresses the cheapest of the modes SELF, HERE, NEAR
// and SAME.

#include "data/Vcdiff.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace {

constexpr uint8_t FileMagic[] = {0xD6, 0xC3, 0xC4, 0x00};
constexpr uint8_t NoHeaderExtras = 0x00;  // Hdr_Indicator: no secondary compressor, code table or app header
constexpr uint8_t VcdSource = 0x01;       // Win_Indicator: the window copies from the source file
constexpr uint8_t VcdAdler32 = 0x04;      // Win_Indicator: a checksum of the target window follows the lengths
constexpr uint8_t NoCompression = 0x00;   // Delta_Indicator

// The address caches of the default code table: four NEAR slots, three SAME
// blocks of 256; modes 0 SELF, 1 HERE, 2..5 NEAR, 6..8 SAME.
constexpr int NearSlots = 4, SameBlocks = 3;
constexpr int ModeSelf = 0, ModeHere = 1, ModeNear = 2, ModeSame = ModeNear + NearSlots;

size_t IntegerSize(uint64_t value)
{
    size_t size = 1;
    while (value >>= 7)
        ++size;
    return size;
}

// RFC 3284 integers: base 128, most significant digit first, every byte but
// the last with its top bit set.
void PutInteger(std::vector<uint8_t>& out, uint64_t value)
{
    uint8_t digits[10];
    int count = 0;
    do {
        digits[count] = static_cast<uint8_t>((value & 0x7F) | (count == 0 ? 0 : 0x80));
        ++count;
        value >>= 7;
    } while (value != 0);
    while (count > 0)
        out.push_back(digits[--count]);
}

class TAddressCache {
public:
    // The cheapest mode for `address` at `here`, and the bytes it takes.
    int Choose(uint64_t address, uint64_t here, uint64_t* encoded, size_t* size) const
    {
        int mode = ModeSelf;
        *encoded = address;
        *size = IntegerSize(address);
        auto consider = [&](int m, uint64_t value, size_t bytes) {
            if (bytes < *size) {
                mode = m;
                *encoded = value;
                *size = bytes;
            }
        };
        consider(ModeHere, here - address, IntegerSize(here - address));
        for (int i = 0; i < NearSlots; ++i)
            if (address >= near_[static_cast<size_t>(i)])
                consider(ModeNear + i, address - near_[static_cast<size_t>(i)],
                         IntegerSize(address - near_[static_cast<size_t>(i)]));
        const size_t slot = address % (SameBlocks * 256);
        if (same_[slot] == address)
            consider(ModeSame + static_cast<int>(slot / 256), slot % 256, 1);
        return mode;
    }
    void Update(uint64_t address)
    {
        near_[nextSlot_] = address;
        nextSlot_ = (nextSlot_ + 1) % NearSlots;
        same_[address % (SameBlocks * 256)] = address;
    }

private:
    std::array<uint64_t, NearSlots> near_{};
    size_t nextSlot_ = 0;
    std::array<uint64_t, SameBlocks * 256> same_{};
};

// One instruction before encoding: an ADD of the target's bytes at Pos, or
// a COPY of Size bytes from Address (the source segment, then the target
// window, in VCDIFF's one address space) to Pos.
struct TInstruction {
    bool Add;
    uint32_t Pos, Size;
    uint64_t Address = 0;
};

// The stretches where the current bytes differ from the original's at the
// same place, in order.
struct TRun {
    uint32_t Begin, End;
};

// Finds, for a place of the target, earlier stretches with the same bytes:
// anywhere in the source segment, and in the target where it differs from
// the source (elsewhere the target is the source at the same place).
class TMatcher {
public:
    TMatcher(std::span<const uint8_t> source, std::span<const uint8_t> target)
        : source_(source), target_(target), heads_(size_t{1} << Bits, -1), next_(source.size(), -1)
    {
        for (uint32_t x = 0; x + Key <= source.size(); ++x) {
            const uint32_t h = Hash(source, x);
            next_[x] = heads_[h];
            heads_[h] = static_cast<int32_t>(x);
        }
    }

    // Makes the target's bytes from `pos` on findable (where they differ
    // from the source); call as the target is produced.
    void AddTarget(uint32_t pos)
    {
        if (pos + Key <= target_.size())
            targets_[Hash(target_, pos)].push_back(pos);
    }

    // The candidates for `pos`: addresses (source positions, or the source
    // size plus a target position before `pos`) and how many bytes match.
    template <class TVisit>
    void ForEach(uint32_t pos, TVisit visit) const
    {
        if (pos + Key > target_.size())
            return;
        const uint32_t h = Hash(target_, pos);
        int seen = 0;
        for (int32_t x = heads_[h]; x >= 0 && seen < ChainLimit; x = next_[static_cast<size_t>(x)], ++seen)
            visit(static_cast<uint64_t>(x), Matching(source_, static_cast<uint32_t>(x), pos));
        if (auto at = targets_.find(h); at != targets_.end()) {
            const std::vector<uint32_t>& list = at->second;
            seen = 0;
            for (auto q = list.rbegin(); q != list.rend() && seen < ChainLimit; ++q, ++seen)
                if (*q < pos)
                    visit(source_.size() + *q, Matching(target_, *q, pos));
        }
    }

private:
    static constexpr int Bits = 20;
    static constexpr uint32_t Key = 4;
    static constexpr int ChainLimit = 16;

    static uint32_t Hash(std::span<const uint8_t> bytes, uint32_t at)
    {
        const uint32_t word = bytes[at] | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
                              (uint32_t{bytes[at + 3]} << 24);
        return (word * 2654435761u) >> (32 - Bits);
    }
    // How many bytes of the target from `pos` equal `from`'s from `at`; a
    // target copy may run into the bytes it makes.
    uint32_t Matching(std::span<const uint8_t> from, uint32_t at, uint32_t pos) const
    {
        uint32_t length = 0;
        while (pos + length < target_.size() && at + length < from.size() && from[at + length] == target_[pos + length])
            ++length;
        return length;
    }

    std::span<const uint8_t> source_, target_;
    std::vector<int32_t> heads_, next_;
    std::unordered_map<uint32_t, std::vector<uint32_t>> targets_;
};

size_t CopySizeCost(uint32_t size) { return size >= 4 && size <= 18 ? 0 : IntegerSize(size); }

// The instructions of a window. Where the target equals the source at the
// same place, that stretch is COPYed from there. At a change, a COPY from
// elsewhere (the source, or target bytes made before) is taken when it
// costs fewer bytes than what it covers would cost otherwise; else the
// changed bytes, and unchanged gaps too short for a COPY, are ADDed.
std::vector<TInstruction> Plan(std::span<const uint8_t> original, std::span<const uint8_t> current, uint32_t sourceSize)
{
    const uint32_t n = static_cast<uint32_t>(current.size());
    std::vector<TRun> runs;
    for (uint32_t at = 0; at < n;) {
        at = static_cast<uint32_t>(std::mismatch(current.begin() + at, current.end(), original.begin() + at).first -
                                   current.begin());
        if (at == n)
            break;
        uint32_t end = at;
        while (end < n && current[end] != original[end])
            ++end;
        runs.push_back({at, end});
        at = end;
    }
    std::vector<TInstruction> plan;
    if (runs.empty()) {
        plan.push_back({false, 0, n, 0});
        return plan;
    }
    // Changed bytes before each run, to price a stretch as ADDs and COPYs.
    std::vector<uint64_t> changedBefore(runs.size() + 1, 0);
    for (size_t r = 0; r < runs.size(); ++r)
        changedBefore[r + 1] = changedBefore[r] + (runs[r].End - runs[r].Begin);
    auto plainCost = [&](uint32_t from, uint32_t to) {
        // The runs inside [from, to): each is an ADD of its bytes (an
        // instruction and the bytes) and a COPY after it (an instruction
        // and about one byte of address).
        const auto first = std::lower_bound(runs.begin(), runs.end(), from, [](const TRun& r, uint32_t x) { return r.End <= x; });
        const auto last = std::lower_bound(first, runs.end(), to, [](const TRun& r, uint32_t x) { return r.Begin < x; });
        if (first == last)
            return uint64_t{2};
        const size_t i = static_cast<size_t>(first - runs.begin()), j = static_cast<size_t>(last - runs.begin());
        return changedBefore[j] - changedBefore[i] + 3 * (j - i);
    };

    TMatcher matcher(original, current);
    TAddressCache cache;
    auto add = [&](uint32_t pos, uint32_t size) {
        if (!plan.empty() && plan.back().Add && plan.back().Pos + plan.back().Size == pos)
            plan.back().Size += size;
        else
            plan.push_back({true, pos, size, 0});
        for (uint32_t x = pos >= 3 ? pos - 3 : 0; x < pos + size; ++x)
            matcher.AddTarget(x);
    };
    auto copy = [&](uint32_t pos, uint32_t size, uint64_t address) {
        plan.push_back({false, pos, size, address});
        cache.Update(address);
    };
    auto addressCost = [&](uint64_t address, uint32_t pos) {
        uint64_t encoded = 0;
        size_t size = 0;
        cache.Choose(address, sourceSize + pos, &encoded, &size);
        return size;
    };

    size_t nextRun = 0;
    for (uint32_t at = 0; at < n;) {
        while (nextRun < runs.size() && runs[nextRun].End <= at)
            ++nextRun;
        const uint32_t sameEnd = nextRun < runs.size() ? std::max(at, runs[nextRun].Begin) : n;
        const uint32_t same = sameEnd - at;
        if (same >= 4 || (same > 0 && sameEnd == n && 1 + addressCost(at, at) < same + 1)) {
            copy(at, same, at);
            at = sameEnd;
            continue;
        }
        // A change, or a gap too short to COPY: the best COPY from elsewhere,
        // against ADDing.
        uint64_t bestAddress = 0;
        uint32_t bestSize = 0;
        int64_t bestGain = 0;
        matcher.ForEach(at, [&](uint64_t address, uint32_t size) {
            if (size < 4)
                return;
            const int64_t cost = static_cast<int64_t>(1 + CopySizeCost(size) + addressCost(address, at));
            const int64_t gain = static_cast<int64_t>(plainCost(at, at + size)) - cost;
            if (gain > bestGain) {
                bestGain = gain;
                bestAddress = address;
                bestSize = size;
            }
        });
        if (bestSize > 0) {
            copy(at, bestSize, bestAddress);
            at += bestSize;
            continue;
        }
        add(at, 1);
        ++at;
    }
    return plan;
}

struct TWindowSections {
    std::vector<uint8_t> Data, Instructions, Addresses;
};

// The default code table's index of a single instruction with an immediate
// size, or of its size-0 form (size follows).
uint8_t AddCode(uint32_t size) { return static_cast<uint8_t>(size <= 17 ? 1 + size : 1); }
uint8_t CopyCode(int mode, uint32_t size)
{
    const int base = 19 + 16 * mode;
    return static_cast<uint8_t>(size >= 4 && size <= 18 ? base + 1 + (static_cast<int>(size) - 4) : base);
}
// The double forms, or 0 when there is none for these sizes and mode.
uint8_t AddCopyCode(uint32_t addSize, int mode, uint32_t copySize)
{
    if (addSize < 1 || addSize > 4)
        return 0;
    if (mode < ModeSame && copySize >= 4 && copySize <= 6)
        return static_cast<uint8_t>(163 + 12 * mode + 3 * (addSize - 1) + (copySize - 4));
    if (mode >= ModeSame && copySize == 4)
        return static_cast<uint8_t>(235 + 4 * (mode - ModeSame) + (addSize - 1));
    return 0;
}
uint8_t CopyAddCode(int mode, uint32_t copySize, uint32_t addSize)
{
    return copySize == 4 && addSize == 1 ? static_cast<uint8_t>(247 + mode) : 0;
}

TWindowSections Encode(const std::vector<TInstruction>& plan, std::span<const uint8_t> current, uint32_t sourceSize)
{
    TWindowSections out;
    TAddressCache cache;
    // The mode and address of each COPY, in order.
    std::vector<std::pair<int, uint64_t>> addresses(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        if (plan[i].Add)
            continue;
        size_t size = 0;
        addresses[i].first = cache.Choose(plan[i].Address, sourceSize + plan[i].Pos, &addresses[i].second, &size);
        cache.Update(plan[i].Address);
    }
    auto putAddress = [&](size_t i) {
        if (addresses[i].first >= ModeSame)
            out.Addresses.push_back(static_cast<uint8_t>(addresses[i].second));
        else
            PutInteger(out.Addresses, addresses[i].second);
    };
    for (size_t i = 0; i < plan.size(); ++i) {
        const TInstruction& a = plan[i];
        const TInstruction* b = i + 1 < plan.size() ? &plan[i + 1] : nullptr;
        if (a.Add)
            out.Data.insert(out.Data.end(), current.begin() + a.Pos, current.begin() + a.Pos + a.Size);
        uint8_t pair = 0;
        if (b && a.Add && !b->Add)
            pair = AddCopyCode(a.Size, addresses[i + 1].first, b->Size);
        else if (b && !a.Add && b->Add)
            pair = CopyAddCode(addresses[i].first, a.Size, b->Size);
        if (pair) {
            out.Instructions.push_back(pair);
            if (b->Add)
                out.Data.insert(out.Data.end(), current.begin() + b->Pos, current.begin() + b->Pos + b->Size);
            putAddress(a.Add ? i + 1 : i);
            ++i;
            continue;
        }
        const uint8_t code = a.Add ? AddCode(a.Size) : CopyCode(addresses[i].first, a.Size);
        out.Instructions.push_back(code);
        const bool sizeFollows = a.Add ? a.Size > 17 : !(a.Size >= 4 && a.Size <= 18);
        if (sizeFollows)
            PutInteger(out.Instructions, a.Size);
        if (!a.Add)
            putAddress(i);
    }
    return out;
}

}  // namespace

uint32_t Adler32(std::span<const uint8_t> bytes, uint32_t adler)
{
    constexpr uint32_t Base = 65521;
    constexpr size_t Block = 5552;  // the most bytes before the sums must be reduced
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (size_t at = 0; at < bytes.size(); at += Block) {
        const size_t end = std::min(bytes.size(), at + Block);
        for (size_t i = at; i < end; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= Base;
        b %= Base;
    }
    return (b << 16) | a;
}

TVcdiffEncoder::TVcdiffEncoder()
{
    patch_.assign(std::begin(FileMagic), std::end(FileMagic));
    patch_.push_back(NoHeaderExtras);
}

TStatus TVcdiffEncoder::AddWindow(int64_t start, std::span<const uint8_t> original, std::span<const uint8_t> current)
{
    if (original.size() != current.size() || current.empty() || current.size() > VcdiffMaxWindowSize || start < 0)
        return TStatus::Failure("a patch window of " + std::to_string(current.size()) + " bytes is not allowed");
    const uint32_t length = static_cast<uint32_t>(current.size());
    const TWindowSections sections = Encode(Plan(original, current, length), current, length);
    const uint32_t checksum = Adler32(current);

    std::vector<uint8_t> delta;
    PutInteger(delta, length);  // target window length
    delta.push_back(NoCompression);
    PutInteger(delta, sections.Data.size());
    PutInteger(delta, sections.Instructions.size());
    PutInteger(delta, sections.Addresses.size());
    for (int shift = 24; shift >= 0; shift -= 8)  // big-endian, as xdelta3 writes it
        delta.push_back(static_cast<uint8_t>(checksum >> shift));
    delta.insert(delta.end(), sections.Data.begin(), sections.Data.end());
    delta.insert(delta.end(), sections.Instructions.begin(), sections.Instructions.end());
    delta.insert(delta.end(), sections.Addresses.begin(), sections.Addresses.end());

    patch_.push_back(VcdSource | VcdAdler32);
    PutInteger(patch_, length);                        // source segment size
    PutInteger(patch_, static_cast<uint64_t>(start));  // source segment position
    PutInteger(patch_, delta.size());
    patch_.insert(patch_.end(), delta.begin(), delta.end());
    return TStatus::Success();
}

TStatus EncodeVcdiff(std::span<const uint8_t> original, std::span<const uint8_t> current, std::vector<uint8_t>* patch,
                     uint32_t windowSize)
{
    patch->clear();
    if (original.size() != current.size())
        return TStatus::Failure("the original and the current file differ in size");
    if (windowSize == 0 || windowSize > VcdiffMaxWindowSize)
        return TStatus::Failure("a patch window of " + std::to_string(windowSize) + " bytes is not allowed");
    TVcdiffEncoder encoder;
    for (size_t start = 0; start < current.size(); start += windowSize) {
        const size_t size = std::min<size_t>(windowSize, current.size() - start);
        if (TStatus added = encoder.AddWindow(static_cast<int64_t>(start), original.subspan(start, size),
                                              current.subspan(start, size));
            !added)
            return added;
    }
    *patch = encoder.Patch();
    return TStatus::Success();
}

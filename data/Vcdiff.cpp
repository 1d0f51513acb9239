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
#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif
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
    // The source is indexed at every Stride-th position: a match of at
    // least Key + Stride - 1 bytes holds one of them.
    TMatcher(std::span<const uint8_t> source, std::span<const uint8_t> target)
        : source_(source),
          target_(target),
          heads_(size_t{1} << Bits, -1),
          next_(source.size() >= Key ? (source.size() - Key) / Stride + 1 : 0)
    {
        for (uint32_t x = 0; x + Key <= source.size(); x += Stride) {
            const uint32_t h = Hash(source, x);
            next_[x / Stride] = heads_[h];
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
        for (uint32_t k = 0; k < Stride && pos + k + Key <= target_.size(); ++k) {
            int seen = 0;
            for (int32_t x = heads_[Hash(target_, pos + k)]; x >= 0 && seen < ChainLimit;
                 x = next_[static_cast<size_t>(x) / Stride], ++seen)
                if (static_cast<uint32_t>(x) >= k)
                    visit(static_cast<uint64_t>(x) - k, Matching(source_, static_cast<uint32_t>(x) - k, pos));
        }
        const uint32_t h = Hash(target_, pos);
        if (auto at = targets_.find(h); at != targets_.end()) {
            const std::vector<uint32_t>& list = at->second;
            int seen = 0;
            for (auto q = list.rbegin(); q != list.rend() && seen < ChainLimit; ++q, ++seen)
                if (*q < pos)
                    visit(source_.size() + *q, Matching(target_, *q, pos));
        }
    }

private:
    static constexpr int Bits = 20;
    static constexpr uint32_t Key = 4;
    static constexpr uint32_t Stride = 4;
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
// The bytes are compared only inside `changed`: elsewhere the two are the
// same.
std::vector<TInstruction> Plan(std::span<const uint8_t> original, std::span<const uint8_t> current, uint32_t sourceSize,
                               std::span<const TVcdiffRange> changed)
{
    const uint32_t n = static_cast<uint32_t>(current.size());
    std::vector<TRun> runs;
    for (const TVcdiffRange& range : changed) {
        for (uint32_t at = range.Begin; at < range.End;) {
            at = static_cast<uint32_t>(
                std::mismatch(current.begin() + at, current.begin() + range.End, original.begin() + at).first -
                current.begin());
            if (at == range.End)
                break;
            uint32_t end = at;
            while (end < range.End && current[end] != original[end])
                ++end;
            if (!runs.empty() && runs.back().End == at)
                runs.back().End = end;  // a run across two ranges that touch
            else
                runs.push_back({at, end});
            at = end;
        }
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
        const auto first =
            std::lower_bound(runs.begin(), runs.end(), from, [](const TRun& r, uint32_t x) { return r.End <= x; });
        const auto last =
            std::lower_bound(first, runs.end(), to, [](const TRun& r, uint32_t x) { return r.Begin < x; });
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

// Appends the window: its header, then its delta.
void AppendWindow(std::vector<uint8_t>& patch, int64_t start, uint32_t length, const TWindowSections& sections,
                  uint32_t checksum)
{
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

    patch.push_back(VcdSource | VcdAdler32);
    PutInteger(patch, length);                        // source segment size
    PutInteger(patch, static_cast<uint64_t>(start));  // source segment position
    PutInteger(patch, delta.size());
    patch.insert(patch.end(), delta.begin(), delta.end());
}

}  // namespace

namespace {

constexpr uint32_t AdlerBase = 65521;

uint32_t Adler32Plain(const uint8_t* p, size_t n, uint32_t adler)
{
    constexpr size_t Block = 5552;  // the most bytes before the sums must be reduced
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (n > 0) {
        const size_t count = std::min(n, Block);
        for (size_t i = 0; i < count; ++i) {
            a += p[i];
            b += a;
        }
        a %= AdlerBase;
        b %= AdlerBase;
        p += count;
        n -= count;
    }
    return (b << 16) | a;
}

#if defined(__SSE2__) || defined(_M_X64)
// Over a block of 32 bytes, a grows by their sum and b by 32 times the a
// before it plus the bytes weighted 32, 31, ... 1. The vectors keep, per
// lane, the sums of the bytes, of the weighted bytes and of the byte sums
// before each block, for up to 173 blocks (5,536 bytes: the sums stay within
// 32 bits), which are then added up and reduced.
constexpr size_t VectorBlocks = 173;

template <class TBlockSums>
uint32_t Adler32Blocks(const uint8_t* p, size_t n, uint32_t adler, TBlockSums sums)
{
    uint64_t a = adler & 0xFFFF, b = adler >> 16;
    while (n >= 32) {
        const size_t blocks = std::min(n / 32, VectorBlocks);
        uint64_t bytes = 0, weighted = 0, before = 0;
        sums(p, blocks, &bytes, &weighted, &before);
        b = (b + 32 * blocks * a + 32 * before + weighted) % AdlerBase;
        a = (a + bytes) % AdlerBase;
        p += blocks * 32;
        n -= blocks * 32;
    }
    return Adler32Plain(p, n, static_cast<uint32_t>((b << 16) | a));
}

uint64_t SumLanes32(__m128i v)
{
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
}

void BlockSumsSse2(const uint8_t* p, size_t blocks, uint64_t* bytes, uint64_t* weighted, uint64_t* before)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i w1 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25),
                  w2 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i w3 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9), w4 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i s1 = zero, s2 = zero, prev = zero;
    for (size_t i = 0; i < blocks; ++i, p += 32) {
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        prev = _mm_add_epi32(prev, s1);
        s1 = _mm_add_epi32(s1, _mm_add_epi32(_mm_sad_epu8(x1, zero), _mm_sad_epu8(x2, zero)));
        s2 = _mm_add_epi32(s2, _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(x1, zero), w1),
                                                           _mm_madd_epi16(_mm_unpackhi_epi8(x1, zero), w2)),
                                             _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(x2, zero), w3),
                                                           _mm_madd_epi16(_mm_unpackhi_epi8(x2, zero), w4))));
    }
    *bytes = SumLanes32(s1);
    *weighted = SumLanes32(s2);
    *before = SumLanes32(prev);
}

#if defined(__GNUC__)
#define QUARNEL_ADLER_AVX2 1
__attribute__((target("avx2"))) void BlockSumsAvx2(const uint8_t* p, size_t blocks, uint64_t* bytes, uint64_t* weighted,
                                                   uint64_t* before)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i taps = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                          13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i s1 = zero, s2 = zero, prev = zero;
    for (size_t i = 0; i < blocks; ++i, p += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        prev = _mm256_add_epi32(prev, s1);
        s1 = _mm256_add_epi32(s1, _mm256_sad_epu8(x, zero));
        s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_maddubs_epi16(x, taps), ones));
    }
    alignas(32) uint32_t lanes[3][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), s1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), s2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), prev);
    uint64_t* const out[] = {bytes, weighted, before};
    for (int v = 0; v < 3; ++v) {
        *out[v] = 0;
        for (uint32_t lane : lanes[v])
            *out[v] += lane;
    }
}
#endif
#endif

}  // namespace

uint32_t Adler32(std::span<const uint8_t> bytes, uint32_t adler)
{
#if defined(__SSE2__) || defined(_M_X64)
#ifdef QUARNEL_ADLER_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return Adler32Blocks(bytes.data(), bytes.size(), adler, BlockSumsAvx2);
#endif
    return Adler32Blocks(bytes.data(), bytes.size(), adler, BlockSumsSse2);
#else
    return Adler32Plain(bytes.data(), bytes.size(), adler);
#endif
}

TVcdiffEncoder::TVcdiffEncoder()
{
    patch_.assign(std::begin(FileMagic), std::end(FileMagic));
    patch_.push_back(NoHeaderExtras);
}

TStatus TVcdiffEncoder::AddWindow(int64_t start, std::span<const uint8_t> original, std::span<const uint8_t> current)
{
    const TVcdiffRange whole{0, static_cast<uint32_t>(std::min<size_t>(current.size(), UINT32_MAX))};
    return AddWindow(start, original, current, std::span(&whole, 1));
}

TStatus TVcdiffEncoder::AddWindow(int64_t start, std::span<const uint8_t> original, std::span<const uint8_t> current,
                                  std::span<const TVcdiffRange> changed)
{
    return EncodeVcdiffWindow(start, original, current, changed, &patch_);
}

TStatus TVcdiffEncoder::AddUnchangedWindow(int64_t start, uint32_t length, uint32_t checksum)
{
    return EncodeUnchangedVcdiffWindow(start, length, checksum, &patch_);
}

void TVcdiffEncoder::Append(std::span<const uint8_t> window)
{
    patch_.insert(patch_.end(), window.begin(), window.end());
}

TStatus EncodeVcdiffWindow(int64_t start, std::span<const uint8_t> original, std::span<const uint8_t> current,
                           std::span<const TVcdiffRange> changed, std::vector<uint8_t>* window)
{
    if (current.empty() || current.size() > VcdiffMaxWindowSize || start < 0)
        return TStatus::Failure("a patch window of " + std::to_string(current.size()) + " bytes is not allowed");
    const uint32_t length = static_cast<uint32_t>(current.size());
    uint32_t last = 0;
    for (const TVcdiffRange& range : changed) {
        if (range.Begin < last || range.End < range.Begin || range.End > length)
            return TStatus::Failure("the changed stretches of a patch window are out of order or outside it");
        last = range.End;
    }
    if (!changed.empty() && original.size() != current.size())
        return TStatus::Failure("a patch window of " + std::to_string(current.size()) + " bytes is not allowed");
    AppendWindow(*window, start, length, Encode(Plan(original, current, length, changed), current, length),
                 Adler32(current));
    return TStatus::Success();
}

TStatus EncodeUnchangedVcdiffWindow(int64_t start, uint32_t length, uint32_t checksum, std::vector<uint8_t>* window)
{
    if (length == 0 || length > VcdiffMaxWindowSize || start < 0)
        return TStatus::Failure("a patch window of " + std::to_string(length) + " bytes is not allowed");
    const std::vector<TInstruction> copy = {{false, 0, length, 0}};
    AppendWindow(*window, start, length, Encode(copy, {}, length), checksum);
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

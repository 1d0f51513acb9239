// SPDX-License-Identifier: GPL-3.0-or-later
// xdelta3's static Huffman secondary ("djw", id 1): up to eight code tables,
// each byte of the section coded with the table chosen for its sector.
//
// The bit stream fills each byte from its lowest bit up; a number of n bits
// comes most significant bit first, and so does a Huffman code. The layout:
//   3 bits   number of tables - 1
//   5 bits   sector size / 5 - 1 (only with more than one table; one table
//            covers the whole section)
//   the code-length code: 4 bits saying how many of its 22 lengths beyond
//            the first 7 are given, then each given length in 4 bits
//   the tables' code lengths, 256 per table, through the code-length code
//            with move-to-front and run coding (symbols 0 and 1 count a run
//            in bijective base 2, symbol k > 1 brings the (k-1)th entry of
//            the move-to-front list to the front). A byte without a code in
//            the first table has none in the others and is skipped there.
//   with more than one table: the selector code's lengths (3 bits each, one
//            more than there are tables), then one selector per sector,
//            move-to-front and run coded the same way
//   the bytes, each sector with its table's canonical code.

#include "data/patch/Secondary.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>

namespace patchdecode {
namespace {

constexpr int MaxCodeLength = 20;                 // of a byte's code
constexpr int LengthSymbols = MaxCodeLength + 2;  // run 0, run 1, then move-to-front positions
constexpr int MaxLengthCodeLength = 15;
constexpr int MaxSelectorCodeLength = 7;
constexpr int MaxTables = 8;
constexpr int SectorUnit = 5;

// The order the code-length list starts from: no code, then the lengths
// most sections use, then the rarer ones.
constexpr std::array<uint8_t, MaxCodeLength + 1> InitialLengthOrder = {0,  4,  5, 6,  7,  8,  9,  10, 3,  11, 2,
                                                                       12, 13, 1, 14, 15, 16, 17, 18, 19, 20};

class TBits {
public:
    explicit TBits(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Bit(uint32_t* bit)
    {
        if (mask_ == 0x100) {
            if (at_ == bytes_.size())
                return false;
            current_ = bytes_[at_++];
            mask_ = 1;
        }
        *bit = (current_ & mask_) ? 1 : 0;
        mask_ <<= 1;
        return true;
    }
    bool Number(int count, uint32_t* out)
    {
        uint32_t value = 0, bit = 0;
        for (int i = 0; i < count; ++i) {
            if (!Bit(&bit))
                return false;
            value = (value << 1) | bit;
        }
        *out = value;
        return true;
    }
    bool AllRead() const { return at_ == bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    uint32_t current_ = 0, mask_ = 0x100;
};

// A canonical prefix code: codes of one length are consecutive, in symbol
// order, and shorter codes come first.
class TPrefixCode {
public:
    // False when the lengths promise more codes than fit (no encoder makes
    // such a table).
    bool Build(std::span<const uint8_t> lengths, int maxLength)
    {
        maxLength_ = maxLength;
        count_.fill(0);
        for (uint8_t length : lengths)
            ++count_[length];
        int64_t room = 1;
        for (int length = 1; length <= maxLength; ++length) {
            room = room * 2 - count_[length];
            if (room < 0)
                return false;
        }
        uint32_t code = 0, index = 0;
        for (int length = 1; length <= maxLength; ++length) {
            firstCode_[length] = code;
            firstIndex_[length] = index;
            index += count_[length];
            code = (code + count_[length]) << 1;
        }
        symbols_.clear();
        for (int length = 1; length <= maxLength; ++length)
            for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
                if (lengths[symbol] == length)
                    symbols_.push_back(static_cast<uint16_t>(symbol));
        return true;
    }

    bool Decode(TBits& bits, uint32_t* symbol) const
    {
        uint32_t code = 0, bit = 0;
        for (int length = 1; length <= maxLength_; ++length) {
            if (!bits.Bit(&bit))
                return false;
            code = (code << 1) | bit;
            if (count_[length] != 0 && code >= firstCode_[length] && code - firstCode_[length] < count_[length]) {
                *symbol = symbols_[firstIndex_[length] + code - firstCode_[length]];
                return true;
            }
        }
        return false;
    }

private:
    int maxLength_ = 0;
    std::array<uint32_t, MaxCodeLength + 1> count_{}, firstCode_{}, firstIndex_{};
    std::vector<uint16_t> symbols_;
};

uint8_t MoveToFront(std::span<uint8_t> order, size_t position)
{
    const uint8_t value = order[position];
    std::copy_backward(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(position),
                       order.begin() + static_cast<std::ptrdiff_t>(position) + 1);
    order[0] = value;
    return value;
}

// Fills `values` from move-to-front and run coded symbols. With skip > 0,
// a value whose counterpart `skip` places earlier is 0 is 0 too and is not
// coded.
bool DecodeMoveToFront(TBits& bits, const TPrefixCode& code, std::span<uint8_t> order, size_t skip,
                       std::span<uint8_t> values, std::string* why)
{
    uint64_t repeat = 0;
    size_t pending = 0;  // a position to bring to the front next
    int runDigit = 0;
    for (size_t n = 0; n < values.size();) {
        if (skip != 0 && n >= skip && values[n - skip] == 0) {
            values[n++] = 0;
            continue;
        }
        if (repeat != 0) {
            values[n++] = order[0];
            --repeat;
            continue;
        }
        if (pending != 0) {
            values[n++] = MoveToFront(order, pending);
            pending = 0;
            continue;
        }
        uint32_t symbol = 0;
        if (!code.Decode(bits, &symbol)) {
            *why = "a code that is not in its table, or the section ends early";
            return false;
        }
        if (symbol <= 1) {
            if (runDigit > 40) {
                *why = "a run longer than any section";
                return false;
            }
            repeat = uint64_t{symbol + 1} << runDigit++;
        } else {
            pending = symbol - 1;
            if (pending >= order.size()) {
                *why = "a move-to-front position beyond its list";
                return false;
            }
            runDigit = 0;
        }
    }
    if (repeat != 0) {
        *why = "a run longer than its list";
        return false;
    }
    return true;
}

class TDjwDecoder final : public TSecondaryDecoder {
public:
    TStatus Decode(std::span<const uint8_t> in, size_t size, std::vector<uint8_t>* out) override
    {
        std::string why;
        if (!DecodeSection(in, size, out, &why))
            return TStatus::Failure(TReason::MalformedPatch, "static Huffman data: " + why);
        return TStatus::Success();
    }

private:
    static bool DecodeSection(std::span<const uint8_t> in, size_t size, std::vector<uint8_t>* out, std::string* why)
    {
        TBits bits(in);
        uint32_t tables = 0, sectorSize = static_cast<uint32_t>(size);
        if (size == 0 || !bits.Number(3, &tables)) {
            *why = "the section ends early";
            return false;
        }
        ++tables;
        if (tables > 1) {
            uint32_t units = 0;
            if (!bits.Number(5, &units)) {
                *why = "the section ends early";
                return false;
            }
            sectorSize = (units + 1) * SectorUnit;
        }
        const size_t sectors = 1 + (size - 1) / sectorSize;

        // The code of the code lengths.
        uint32_t extra = 0;
        std::array<uint8_t, LengthSymbols> lengthCodeLengths{};
        if (!bits.Number(4, &extra)) {
            *why = "the section ends early";
            return false;
        }
        const size_t given = std::min<size_t>(extra + 7, LengthSymbols);
        for (size_t i = 0; i < given; ++i) {
            uint32_t length = 0;
            if (!bits.Number(4, &length)) {
                *why = "the section ends early";
                return false;
            }
            lengthCodeLengths[i] = static_cast<uint8_t>(length);
        }
        TPrefixCode lengthCode;
        if (extra + 7 > LengthSymbols || !lengthCode.Build(lengthCodeLengths, MaxLengthCodeLength)) {
            *why = "an impossible code-length code";
            return false;
        }

        // Each table's code lengths.
        std::vector<uint8_t> lengths(tables * 256);
        std::array<uint8_t, MaxCodeLength + 1> lengthOrder = InitialLengthOrder;
        if (!DecodeMoveToFront(bits, lengthCode, lengthOrder, 256, lengths, why))
            return false;
        std::array<TPrefixCode, MaxTables> codes;
        for (uint32_t t = 0; t < tables; ++t)
            if (!codes[t].Build(std::span(lengths).subspan(t * 256, 256), MaxCodeLength)) {
                *why = "an impossible code table";
                return false;
            }

        // Which table each sector uses.
        std::vector<uint8_t> selectors(sectors, 0);
        if (tables > 1) {
            std::array<uint8_t, MaxTables + 1> selectorLengths{};
            for (uint32_t i = 0; i <= tables; ++i) {
                uint32_t length = 0;
                if (!bits.Number(3, &length)) {
                    *why = "the section ends early";
                    return false;
                }
                selectorLengths[i] = static_cast<uint8_t>(length);
            }
            TPrefixCode selectorCode;
            if (!selectorCode.Build(std::span(selectorLengths).first(tables + 1), MaxSelectorCodeLength)) {
                *why = "an impossible selector code";
                return false;
            }
            std::array<uint8_t, MaxTables + 1> selectorOrder{};
            std::iota(selectorOrder.begin(), selectorOrder.end(), uint8_t{0});
            if (!DecodeMoveToFront(bits, selectorCode, std::span(selectorOrder).first(tables + 1), 0, selectors, why))
                return false;
            if (std::any_of(selectors.begin(), selectors.end(), [&](uint8_t s) { return s >= tables; })) {
                *why = "a sector names a table that is not there";
                return false;
            }
        }

        out->resize(size);
        size_t made = 0;
        for (size_t sector = 0; sector < sectors; ++sector) {
            const TPrefixCode& code = codes[selectors[sector]];
            const size_t end = std::min(size, made + sectorSize);
            for (; made < end; ++made) {
                uint32_t symbol = 0;
                if (!code.Decode(bits, &symbol)) {
                    *why = "a code that is not in its table, or the section ends early";
                    return false;
                }
                (*out)[made] = static_cast<uint8_t>(symbol);
            }
        }
        if (!bits.AllRead()) {
            *why = "bytes left over after the section";
            return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<TSecondaryDecoder> MakeDjwDecoder() { return std::make_unique<TDjwDecoder>(); }

}  // namespace patchdecode

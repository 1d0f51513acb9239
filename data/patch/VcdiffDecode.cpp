// SPDX-License-Identifier: GPL-3.0-or-later
// VCDIFF (RFC 3284) as xdelta3 writes it: the default code table, an
// application header, windows copying from the source (VCD_SOURCE) or from
// the target decoded so far (VCD_TARGET), xdelta3's Adler-32 checksum of
// each target window (VCD_ADLER32), and its secondary compressors over the
// three sections of a window.
//
// Each target window is decoded on its own into a buffer of at most
// MaxWindowBytes and compared with the source at the same place; only the
// runs that differ are kept. Copies from the same place of the source are
// known to match and are not compared again.

#include "data/Vcdiff.h"
#include "data/patch/DecodeSupport.h"
#include "data/patch/Secondary.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>

namespace patchdecode {
namespace {

// Header and window indicator bits.
constexpr uint8_t VcdSecondary = 0x01, VcdCodeTable = 0x02, VcdAppHeader = 0x04;
constexpr uint8_t VcdSource = 0x01, VcdTarget = 0x02, VcdAdler32 = 0x04;
constexpr uint8_t KnownBits = 0x07;  // of each of the three indicators

// InstNoop is zero, so a default-made half is a no-op, which is how a one-instruction opcode marks
// its second half as absent.
enum TInstType : uint8_t { InstNoop, InstAdd, InstRun, InstCopy };

// One instruction of an opcode. Mode matters for InstCopy alone, where it picks how
// TAddressCache::Decode reads the address.
struct THalf {
    TInstType Type = InstNoop;
    uint8_t Size = 0;  // 0: the size follows in the instruction section
    uint8_t Mode = 0;
};
// What one opcode byte stands for: First runs before Second, and both draw on the same three
// sections.
struct TCode {
    THalf First, Second;
};

// The default code table of RFC 3284, section 5.6.
std::array<TCode, 256> MakeDefaultCodeTable()
{
    // The opcode is the index, so the order of the loops, and of their nesting, is the format
    // itself. The groups add up to the full table: 1 + 18 + 9*16 + 6*4*3 + 3*4 + 9 = 256; a
    // changed bound would shift the opcodes after it or write past the end.
    std::array<TCode, 256> table{};
    size_t i = 0;
    table[i++] = {{InstRun, 0, 0}, {}};
    for (uint8_t size = 0; size <= 17; ++size)
        table[i++] = {{InstAdd, size, 0}, {}};
    // Sixteen opcodes per mode: one with an explicit size, then sizes 4 to 18. Mode 0 takes
    // opcodes 19 to 34, mode 1 starts at 35, and mode 8 ends at 162.
    for (uint8_t mode = 0; mode <= 8; ++mode) {
        table[i++] = {{InstCopy, 0, mode}, {}};
        for (uint8_t size = 4; size <= 18; ++size)
            table[i++] = {{InstCopy, size, mode}, {}};
    }
    // Opcodes 163 to 234. The copy size varies fastest: 163 is ADD 1 + COPY 4 in mode 0, 164 is
    // ADD 1 + COPY 5, and 166 is ADD 2 + COPY 4.
    for (uint8_t mode = 0; mode <= 5; ++mode)
        for (uint8_t addSize = 1; addSize <= 4; ++addSize)
            for (uint8_t copySize = 4; copySize <= 6; ++copySize)
                table[i++] = {{InstAdd, addSize, 0}, {InstCopy, copySize, mode}};
    for (uint8_t mode = 6; mode <= 8; ++mode)
        for (uint8_t addSize = 1; addSize <= 4; ++addSize)
            table[i++] = {{InstAdd, addSize, 0}, {InstCopy, 4, mode}};
    // Opcodes 247 to 255, the pairs where the COPY comes before the ADD.
    for (uint8_t mode = 0; mode <= 8; ++mode)
        table[i++] = {{InstCopy, 4, mode}, {InstAdd, 1, 0}};
    return table;
}

const std::array<TCode, 256>& DefaultCodeTable()
{
    // Built on the first call and shared by later ones; the language makes the initialisation of a
    // local static happen once, even with several threads.
    static const std::array<TCode, 256> table = MakeDefaultCodeTable();
    return table;
}

// Reads one section (or the patch) front to back; every read is checked
// against its end.
class TReader {
public:
    // `base` is where the first of `bytes` lies in the patch, so that Offset() can report patch
    // positions while At() stays relative to the span.
    TReader(std::span<const uint8_t> bytes, int64_t base) : bytes_(bytes), base_(base) {}

    bool AtEnd() const { return at_ == bytes_.size(); }
    size_t Left() const { return bytes_.size() - at_; }
    // Position in the patch, for messages.
    int64_t Offset() const { return base_ + static_cast<int64_t>(at_); }
    size_t At() const { return at_; }

    bool Byte(uint8_t* out)
    {
        if (at_ >= bytes_.size())
            return false;
        *out = bytes_[at_++];
        return true;
    }
    // A VCDIFF integer: base 128, most significant digit first, the high
    // bit set on every byte but the last.
    bool Integer(uint64_t* out)
    {
        // Bytes 0x81 0x00 give 1, then (1 << 7) | 0 = 128. The test against max >> 7 comes before
        // the shift, so a number that needs more than 64 bits fails instead of losing its top
        // bits. Ten digits are enough for 64 bits, and the limit also stops endless leading zeros.
        uint64_t value = 0;
        for (int digits = 0; digits < 10; ++digits) {
            uint8_t b;
            if (!Byte(&b) || value > (std::numeric_limits<uint64_t>::max() >> 7))
                return false;
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *out = value;
                return true;
            }
        }
        return false;
    }
    bool Bytes(size_t count, std::span<const uint8_t>* out)
    {
        // Comparing with Left() avoids a sum that could wrap. The result is a view, not a copy, so
        // it lives as long as the bytes under the reader; on failure the position stays where it
        // was.
        if (count > Left())
            return false;
        *out = bytes_.subspan(at_, count);
        at_ += count;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    int64_t base_;
    size_t at_ = 0;
};

// The NEAR and SAME address caches of the default code table.
class TAddressCache {
public:
    // These sizes fix the meaning of the modes: 0 is a plain address, 1 a distance back from
    // `here`, 2 to 5 a NEAR slot plus an offset, and 6 to 8 a block of SAME picked by one byte.
    static constexpr int NearSlots = 4, SameBlocks = 3;

    // Execute calls this at the start of a window: cached addresses are relative to that window's
    // copy window, so they mean nothing in the next.
    void Reset()
    {
        near_.fill(0);
        same_.fill(0);
        nextSlot_ = 0;
    }
    // Decodes the address of a copy in `mode` at position `here`; false when
    // the address section ends or the mode is unknown.
    bool Decode(TReader& addresses, uint64_t here, uint8_t mode, uint64_t* out)
    {
        uint64_t value = 0;
        if (mode == 0) {
            if (!addresses.Integer(&value))
                return false;
            *out = value;
        } else if (mode == 1) {
            // A distance greater than `here` would wrap below zero.
            if (!addresses.Integer(&value) || value > here)
                return false;
            *out = here - value;
        } else if (mode < 2 + NearSlots) {
            if (!addresses.Integer(&value))
                return false;
            *out = near_[mode - 2] + value;
            // The unsigned sum has wrapped if it is smaller than one of its terms.
            if (*out < value)
                return false;
        } else if (mode < 2 + NearSlots + SameBlocks) {
            // Three blocks of 256 entries. Mode 7 with byte 5 reads entry (7 - 2 - 4) * 256 + 5 =
            // 261, which holds the last decoded address that leaves 261 modulo 768, such as 1029.
            uint8_t b;
            if (!addresses.Byte(&b))
                return false;
            *out = same_[(mode - 2 - NearSlots) * 256 + b];
        } else {
            return false;
        }
        // Both caches take in the address whatever mode it came by, since later modes refer to the
        // state this leaves. NEAR is a ring of the last four addresses, overwritten oldest first.
        near_[nextSlot_] = *out;
        nextSlot_ = (nextSlot_ + 1) % NearSlots;
        same_[*out % (SameBlocks * 256)] = *out;
        return true;
    }

private:
    std::array<uint64_t, NearSlots> near_{};
    std::array<uint64_t, SameBlocks * 256> same_{};
    int nextSlot_ = 0;
};

const char* SectionName(int section)
{
    // The order is that of the sections in the patch and of the delta indicator bits; the same
    // index serves decoders_ and unpacked_.
    static const char* const names[] = {"data", "instruction", "address"};
    return names[section];
}

// Decodes one patch, front to back, in a single Run. Windows cannot be skipped or reordered:
// targetSize_, the secondary decoders and what collector_ has been given carry over from one
// window to the next.
class TVcdiffDecoder {
public:
    TVcdiffDecoder(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                   TDecodedPatch* out)
        : patch_(patch), limits_(limits), out_(out), reader_(source), collector_(reader_, limits, &out->Changes)
    {
    }

    TStatus Run()
    {
        TReader in(patch_, 0);
        if (TStatus s = Header(in); !s)
            return s;
        // Windows carry their checksums separately, so the two counts are compared at the end:
        // three windows with two checksums give None. A checksum that differs never gets that far,
        // because Window fails on it.
        int64_t windows = 0, checked = 0;
        while (!in.AtEnd()) {
            bool hadChecksum = false;
            if (TStatus s = Window(in, windows, &hadChecksum); !s)
                return s;
            ++windows;
            checked += hadChecksum;
        }
        out_->TargetSize = targetSize_;
        out_->Check = windows > 0 && checked == windows ? TSourceCheck::Matched : TSourceCheck::None;
        return TStatus::Success();
    }

private:
    TStatus Fail(int64_t offset, const std::string& what) const { return Broken(TPatchFormat::Vcdiff, offset, what); }

    TStatus Header(TReader& in)
    {
        uint8_t magic[4], indicator = 0;
        for (uint8_t& b : magic)
            if (!in.Byte(&b))
                return Fail(in.Offset(), "the header ends early");
        if (magic[3] != 0)
            return Fail(3, "VCDIFF version " + std::to_string(magic[3]) + " is not known");
        if (!in.Byte(&indicator))
            return Fail(in.Offset(), "the header ends early");
        // An unknown bit could announce a field of unknown length, after which the following
        // fields could not be found.
        if (indicator & ~KnownBits)
            return Fail(4, "unknown header indicator bits");
        if (indicator & VcdSecondary) {
            const int64_t at = in.Offset();
            if (!in.Byte(&secondary_))
                return Fail(at, "the header ends early");
            if (secondary_ != SecondaryDjw && secondary_ != SecondaryLzma && secondary_ != SecondaryFgk)
                return Fail(at, "unknown secondary compressor " + std::to_string(secondary_));
            // Settled before the first window is read, because MakeLzmaDecoder gives null in such
            // a build and Section calls the decoder it gets without testing it.
            if (secondary_ == SecondaryLzma && !HaveLzmaDecoder())
                return TStatus::Failure(TReason::Other,
                                        "this build cannot read LZMA-compressed patches (made with xdelta3 -S lzma)");
        }
        // Execute looks opcodes up in the default table alone, so instructions written for another
        // table would be misread.
        if (indicator & VcdCodeTable)
            return Fail(in.Offset(), "a patch with its own code table is not supported");
        // The application header's contents play no part in decoding; it is read to get past it.
        // The length is compared with Left() while still 64 bits wide, before the cast to size_t.
        if (indicator & VcdAppHeader) {
            uint64_t length = 0;
            std::span<const uint8_t> header;
            const int64_t at = in.Offset();
            if (!in.Integer(&length) || length > in.Left() || !in.Bytes(static_cast<size_t>(length), &header))
                return Fail(at, "the application header runs past the end of the patch");
        }
        return TStatus::Success();
    }

    // The bytes of one section, decompressed when its delta indicator bit
    // says so.
    TStatus Section(int section, std::span<const uint8_t> stored, int64_t offset, bool compressed,
                    std::span<const uint8_t>* out)
    {
        // The result is a view either way: into the patch here, into unpacked_[section] when
        // decompressed. The latter holds until the next compressed section of the same kind
        // overwrites the buffer, so a window must be done with it by then.
        if (!compressed) {
            *out = stored;
            return TStatus::Success();
        }
        TReader in(stored, offset);
        uint64_t size = 0;
        if (!in.Integer(&size))
            return Fail(offset, std::string("the compressed ") + SectionName(section) + " section has no size");
        std::span<const uint8_t> packed;
        // Cannot fail, since it asks for exactly what is left.
        in.Bytes(in.Left(), &packed);
        if (size == 0 || size > static_cast<uint64_t>(limits_.MaxWindowBytes))
            return Fail(offset, std::string("the ") + SectionName(section) + " section's size " + std::to_string(size) +
                                    " is out of range");
        // With 100 packed bytes a Huffman section may claim up to 800. LZMA can pack repeated data
        // far tighter, so for it MaxWindowBytes above is the bound.
        if (secondary_ != SecondaryLzma && size > packed.size() * MaxHuffmanExpansion)
            return Fail(offset, std::string("the ") + SectionName(section) + " section claims " + std::to_string(size) +
                                    " bytes from " + std::to_string(packed.size()));
        // Made at the first compressed section of this kind and then kept, since its state may be
        // needed by later windows.
        std::unique_ptr<TSecondaryDecoder>& decoder = decoders_[section];
        if (!decoder)
            decoder = secondary_ == SecondaryDjw   ? MakeDjwDecoder()
                      : secondary_ == SecondaryFgk ? MakeFgkDecoder()
                                                   : MakeLzmaDecoder();
        if (TStatus s = decoder->Decode(packed, static_cast<size_t>(size), &unpacked_[section]); !s)
            return Fail(offset, std::string("the ") + SectionName(section) + " section: " + s.Reason());
        *out = unpacked_[section];
        return TStatus::Success();
    }

    TStatus Window(TReader& in, int64_t number, bool* hadChecksum)
    {
        // Steps through one window: read the header, cut out the sections, decompress them, run
        // the instructions into target_, check the sum, then hand the result to collector_. Run
        // calls this with at least one byte left, so reading the indicator cannot fail.
        const int64_t start = in.Offset();
        const std::string which = " (window " + std::to_string(number) + ")";
        uint8_t indicator = 0;
        in.Byte(&indicator);
        if (indicator & ~KnownBits)
            return Fail(start, "unknown window indicator bits" + which);
        if ((indicator & VcdSource) && (indicator & VcdTarget))
            return Fail(start, "a window copies from both the source and the target" + which);
        uint64_t copyLength = 0, copyOffset = 0;
        if (indicator & (VcdSource | VcdTarget)) {
            if (!in.Integer(&copyLength) || !in.Integer(&copyOffset))
                return Fail(in.Offset(), "the window header ends early" + which);
            // Bounding both values first keeps the sums copyOffset + copyLength below from
            // wrapping 64 bits.
            const uint64_t anyFile = static_cast<uint64_t>(limits_.MaxTargetSize);
            if (copyOffset > anyFile || copyLength > anyFile)
                return Fail(start, "the copy window lies beyond any file" + which);
            if (indicator & VcdSource) {
                // Read from the source as the copies ask for it, never held
                // whole: xdelta3's source window may be far larger than a
                // target window.
                if (copyOffset + copyLength > static_cast<uint64_t>(reader_.Size()))
                    return Mismatch("it copies from beyond the end of the source" + which);
            } else {
                // Unlike a source window, this one is loaded whole into copyWindow_, so it has to
                // fit the memory limit.
                if (copyLength > static_cast<uint64_t>(limits_.MaxWindowBytes))
                    return Fail(start, "a copy window of " + std::to_string(copyLength) + " bytes" + which);
                // targetSize_ counts finished windows only, so a window cannot name its own bytes
                // here; it reaches those through COPY addresses past the copy window.
                if (copyOffset + copyLength > static_cast<uint64_t>(targetSize_))
                    return Fail(start, "the window copies from target bytes not yet made" + which);
            }
        }
        uint64_t encodingLength = 0, targetLength = 0, dataLength = 0, instLength = 0, addrLength = 0;
        uint8_t delta = 0;
        if (!in.Integer(&encodingLength))
            return Fail(in.Offset(), "the window header ends early" + which);
        // The encoding length counts from here, just after its own digits, to the end of the
        // address section. It is first checked against the patch, and against the real sum of the
        // parts once they are read.
        const size_t encodingStart = in.At();
        if (encodingLength > in.Left())
            return Fail(start, "the window runs past the end of the patch" + which);
        if (!in.Integer(&targetLength) || !in.Byte(&delta) || !in.Integer(&dataLength) || !in.Integer(&instLength) ||
            !in.Integer(&addrLength))
            return Fail(in.Offset(), "the window header ends early" + which);
        if (targetLength > static_cast<uint64_t>(limits_.MaxWindowBytes))
            return Fail(start, "a target window of " + std::to_string(targetLength) + " bytes" + which);
        // Subtracting from the limit avoids overflow in the sum, and the check before it has
        // already made the cast to a signed type harmless.
        if (static_cast<int64_t>(targetLength) > limits_.MaxTargetSize - targetSize_)
            return Fail(start, "the patched file would be larger than " + std::to_string(limits_.MaxTargetSize) +
                                   " bytes" + which);
        if (delta & ~KnownBits)
            return Fail(start, "unknown delta indicator bits" + which);
        // With secondary_ at 0, Section would fall through to the LZMA decoder, which nobody has
        // asked for.
        if (delta != 0 && secondary_ == 0)
            return Fail(start, "a compressed section in a patch without a secondary compressor" + which);
        uint32_t checksum = 0;
        *hadChecksum = (indicator & VcdAdler32) != 0;
        if (*hadChecksum) {
            std::span<const uint8_t> stored;
            if (!in.Bytes(4, &stored))
                return Fail(in.Offset(), "the window header ends early" + which);
            // The checksum is stored most significant byte first, between the section lengths and
            // the data section.
            checksum = static_cast<uint32_t>(LoadBe(stored, 0, 4));
        }
        const uint64_t lengths[3] = {dataLength, instLength, addrLength};
        std::span<const uint8_t> stored[3];
        int64_t offsets[3];
        // The sections lie back to back with no marks between them, so they must be cut in this
        // order. Their offsets are kept for messages from later steps.
        for (int section = 0; section < 3; ++section) {
            offsets[section] = in.Offset();
            if (lengths[section] > in.Left() || !in.Bytes(static_cast<size_t>(lengths[section]), &stored[section]))
                return Fail(offsets[section], std::string("the ") + SectionName(section) +
                                                  " section runs past the end of the patch" + which);
        }
        if (in.At() - encodingStart != encodingLength)
            return Fail(start, "the window's length does not match its sections" + which);

        std::span<const uint8_t> sections[3];
        // Bit 0 of the delta indicator is data, bit 1 instructions, bit 2 addresses: a value of 5
        // means that data and addresses are compressed and instructions are stored plainly.
        for (int section = 0; section < 3; ++section)
            if (TStatus s =
                    Section(section, stored[section], offsets[section], (delta >> section) & 1, &sections[section]);
                !s)
                return s;

        // target_ holds one window at a time, so older target bytes come from collector_, which
        // has been told about the earlier windows through Add and Skip.
        if (indicator & VcdTarget) {
            copyWindow_.resize(static_cast<size_t>(copyLength));
            if (TStatus s = collector_.ReadTarget(static_cast<int64_t>(copyOffset), copyWindow_); !s)
                return s;
        }
        const int64_t windowStart = targetSize_;
        if (TStatus s = Execute(sections, indicator, copyLength, copyOffset, targetLength, windowStart, offsets, which);
            !s)
            return s;
        // Compared before anything goes to collector_, so a window that fails adds no runs. It
        // counts as a mismatch rather than a malformed patch because copies from the wrong source
        // file produce just this.
        if (*hadChecksum && Adler32(target_) != checksum)
            return Mismatch("the checksum of the target window at offset " + std::to_string(windowStart) + " differs" +
                            which);
        // Only what differs from the source is kept.
        for (const TStretch& stretch : stretches_) {
            // The stretches cover the window in ascending order without gaps, so collector_ hears
            // about the whole target from front to back.
            if (stretch.FromSamePlace)
                collector_.Skip(windowStart + stretch.Begin, stretch.End - stretch.Begin);
            else if (TStatus s =
                         collector_.Add(windowStart + stretch.Begin,
                                        std::span(target_).subspan(static_cast<size_t>(stretch.Begin),
                                                                   static_cast<size_t>(stretch.End - stretch.Begin)));
                     !s)
                return s;
        }
        // Moved on last: until here targetSize_ is still the start of this window, which the
        // checks above rely on.
        targetSize_ += static_cast<int64_t>(targetLength);
        return TStatus::Success();
    }

    // Runs the instructions of one window into target_.
    TStatus Execute(std::span<const uint8_t> (&sections)[3], uint8_t indicator, uint64_t copyLength,
                    uint64_t copyOffset, uint64_t targetLength, int64_t windowStart, const int64_t (&offsets)[3],
                    const std::string& which)
    {
        // Three independent positions: an opcode advances `inst`, and its halves take literal
        // bytes from `data` and copy addresses from `addr` as needed.
        TReader data(sections[0], offsets[0]), inst(sections[1], offsets[1]), addr(sections[2], offsets[2]);
        const std::array<TCode, 256>& table = DefaultCodeTable();
        cache_.Reset();
        // The buffer is reused, so it may still hold bytes of the previous window; the check that
        // `made` reaches targetLength ensures that they have been overwritten.
        target_.resize(static_cast<size_t>(targetLength));
        stretches_.clear();
        uint64_t made = 0;  // bytes of the target window so far
        while (!inst.AtEnd()) {
            const int64_t at = inst.Offset();
            uint8_t opcode = 0;
            inst.Byte(&opcode);
            for (const THalf* half : {&table[opcode].First, &table[opcode].Second}) {
                if (half->Type == InstNoop)
                    continue;
                uint64_t size = half->Size;
                // A size of 0 in the table means that the size is read here, before the next half
                // is looked at. The number read may itself be 0; such a COPY still consumes an
                // address and updates the cache.
                if (size == 0 && !inst.Integer(&size))
                    return Fail(at, "an instruction without its size" + which);
                // `made` never exceeds targetLength, so the subtraction cannot wrap. This one
                // check keeps the writes of ADD, RUN and COPY inside target_.
                if (size > targetLength - made)
                    return Fail(at, "an instruction makes more than the target window holds" + which);
                const size_t to = static_cast<size_t>(made);
                if (half->Type == InstAdd) {
                    std::span<const uint8_t> bytes;
                    if (!data.Bytes(static_cast<size_t>(size), &bytes))
                        return Fail(at, "the data section ends before an ADD" + which);
                    std::copy(bytes.begin(), bytes.end(), target_.begin() + static_cast<std::ptrdiff_t>(to));
                    Stretch(to, size, false);
                } else if (half->Type == InstRun) {
                    uint8_t value = 0;
                    if (!data.Byte(&value))
                        return Fail(at, "the data section ends before a RUN" + which);
                    std::fill_n(target_.begin() + static_cast<std::ptrdiff_t>(to), size, value);
                    Stretch(to, size, false);
                } else {
                    // Addresses run through the copy window first and then the target window. With
                    // copyLength 1000 and 50 bytes made, `here` is 1050: address 200 is byte 200
                    // of the copy window, 1020 is target_[20], and 1050 does not exist yet.
                    const uint64_t here = copyLength + made;
                    uint64_t address = 0;
                    if (!cache_.Decode(addr, here, half->Mode, &address))
                        return Fail(at, "a COPY without a valid address" + which);
                    if (address >= here)
                        return Fail(at, "a COPY from bytes not yet made" + which);
                    if (address < copyLength) {
                        // A COPY that starts in the copy window must also end there; it may not
                        // run on into the target window.
                        if (size > copyLength - address)
                            return Fail(at, "a COPY runs past the end of its copy window" + which);
                        std::span<uint8_t> into = std::span(target_).subspan(to, static_cast<size_t>(size));
                        if (indicator & VcdSource) {
                            if (TStatus s = reader_.Read(static_cast<int64_t>(copyOffset + address), into); !s)
                                return s;
                            // With copyOffset 4096 and address 100 the bytes come from source
                            // offset 4196; in a window starting at 4000 with 196 bytes made they
                            // also land at 4196, so they equal the source by construction and need
                            // no comparison.
                            Stretch(
                                to, size,
                                static_cast<int64_t>(copyOffset + address) == windowStart + static_cast<int64_t>(to));
                        } else {
                            std::copy_n(copyWindow_.begin() + static_cast<std::ptrdiff_t>(address), size, into.begin());
                            Stretch(to, size, false);
                        }
                    } else {
                        // From the target window itself; source and destination
                        // may overlap, which repeats a pattern.
                        size_t from = static_cast<size_t>(address - copyLength);
                        // Must go upwards byte by byte, since later steps read what earlier ones
                        // wrote. With "ab" at 8, from = 8, to = 10 and size 6, it writes "ababab";
                        // a block copy or memmove would not.
                        for (size_t i = 0; i < size; ++i)
                            target_[to + i] = target_[from + i];
                        Stretch(to, size, false);
                    }
                }
                made += size;
            }
        }
        if (made != targetLength)
            return Fail(offsets[1], "the instructions make " + std::to_string(made) + " of the window's " +
                                        std::to_string(targetLength) + " bytes" + which);
        // Leftover data or addresses mean that the instructions and the other sections do not
        // belong together, even if the window came out at the right length.
        if (!data.AtEnd())
            return Fail(data.Offset(), "bytes left over in the data section" + which);
        if (!addr.AtEnd())
            return Fail(addr.Offset(), "bytes left over in the address section" + which);
        return TStatus::Success();
    }

    // Notes what made [begin, begin + size) of the window.
    void Stretch(size_t begin, uint64_t size, bool fromSamePlace)
    {
        if (size == 0)
            return;
        const int64_t b = static_cast<int64_t>(begin), e = b + static_cast<int64_t>(size);
        // Joins neighbours of the same kind: an ADD of 3 and a RUN of 5 at the start of a window
        // become one stretch [0, 8), which collector_ gets in a single call.
        if (!stretches_.empty() && stretches_.back().FromSamePlace == fromSamePlace && stretches_.back().End == b)
            stretches_.back().End = e;
        else
            stretches_.push_back({b, e, fromSamePlace});
    }

    // A half-open range counted from the start of the window; Window adds windowStart to get the
    // position in the target.
    struct TStretch {
        int64_t Begin, End;
        bool FromSamePlace;  // copied from the source at the same position
    };

    std::span<const uint8_t> patch_;
    // A reference, so the limits must outlive the decoder; DecodeVcdiff uses the decoder within
    // one expression.
    const TPatchLimits& limits_;
    TDecodedPatch* out_;
    // Declared before collector_, which is built from it: members are initialised in the order of
    // declaration, not in that of the constructor's list.
    TSourceReader reader_;
    TChangeCollector collector_;
    // Zero means that the header named no secondary compressor.
    uint8_t secondary_ = 0;
    std::unique_ptr<TSecondaryDecoder> decoders_[3];
    std::vector<uint8_t> unpacked_[3];
    TAddressCache cache_;
    std::vector<uint8_t> target_, copyWindow_;
    std::vector<TStretch> stretches_;
    // Total size of the finished windows, and so also the position where the next one starts.
    int64_t targetSize_ = 0;
};

}  // namespace

TStatus DecodeVcdiff(std::span<const uint8_t> patch, const TPatchSource& source, const TPatchLimits& limits,
                     TDecodedPatch* out)
{
    // Results leave through *out: Changes is filled window by window through collector_, while
    // TargetSize and Check are set only once the last window has succeeded. After a failure *out
    // is therefore not a usable result.
    return TVcdiffDecoder(patch, source, limits, out).Run();
}

}  // namespace patchdecode

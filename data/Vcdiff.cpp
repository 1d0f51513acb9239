// SPDX-License-Identifier: GPL-3.0-or-later
// The VCDIFF writer: each window uses the default code table's plain forms,
// ADD for changed bytes and COPY in mode VCD_SELF for the unchanged stretch
// at the same position of the source segment, which is the window's own
// range of the original.

#include "data/Vcdiff.h"

#include "data/ByteRuns.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint8_t FileMagic[] = {0xD6, 0xC3, 0xC4, 0x00};
constexpr uint8_t NoHeaderExtras = 0x00;  // Hdr_Indicator: no secondary compressor, code table or app header
constexpr uint8_t VcdSource = 0x01;       // Win_Indicator: the window copies from the source file
constexpr uint8_t NoCompression = 0x00;   // Delta_Indicator

// Default code table: ADD with size 1..17 is instruction 1 + size, a bare
// ADD (size follows) is 1; COPY mode 0 with size 4..18 is 20 + size - 4, a
// bare COPY mode 0 is 19.
constexpr uint8_t AddBare = 1, CopySelfBare = 19;
constexpr uint32_t AddImmediateMax = 17, CopyImmediateMin = 4, CopyImmediateMax = 18;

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

struct TWindow {
    std::vector<uint8_t> Data, Instructions, Addresses;

    void Add(std::span<const uint8_t> bytes)
    {
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        if (size <= AddImmediateMax) {
            Instructions.push_back(static_cast<uint8_t>(AddBare + size));
        } else {
            Instructions.push_back(AddBare);
            PutInteger(Instructions, size);
        }
        Data.insert(Data.end(), bytes.begin(), bytes.end());
    }

    void Copy(uint32_t sourceAddress, uint32_t size)
    {
        if (size >= CopyImmediateMin && size <= CopyImmediateMax) {
            Instructions.push_back(static_cast<uint8_t>(CopySelfBare + 1 + size - CopyImmediateMin));
        } else {
            Instructions.push_back(CopySelfBare);
            PutInteger(Instructions, size);
        }
        PutInteger(Addresses, sourceAddress);
    }

    void AppendTo(std::vector<uint8_t>& patch, int64_t start, uint32_t length) const
    {
        std::vector<uint8_t> delta;
        PutInteger(delta, length);  // target window length
        delta.push_back(NoCompression);
        PutInteger(delta, Data.size());
        PutInteger(delta, Instructions.size());
        PutInteger(delta, Addresses.size());
        delta.insert(delta.end(), Data.begin(), Data.end());
        delta.insert(delta.end(), Instructions.begin(), Instructions.end());
        delta.insert(delta.end(), Addresses.begin(), Addresses.end());

        patch.push_back(VcdSource);
        PutInteger(patch, length);                        // source segment size
        PutInteger(patch, static_cast<uint64_t>(start));  // source segment position
        PutInteger(patch, delta.size());
        patch.insert(patch.end(), delta.begin(), delta.end());
    }
};

}  // namespace

TStatus EncodeVcdiff(int64_t fileSize, std::span<const TFileChange> changes, std::vector<uint8_t>* patch,
                     uint32_t windowSize)
{
    patch->clear();
    if (windowSize == 0 || windowSize > VcdiffMaxWindowSize)
        return TStatus::Failure("a patch window of " + std::to_string(windowSize) + " bytes is not allowed");
    TByteRuns runs;
    for (const TFileChange& change : changes) {
        if (change.Pos < 0 || change.Pos > fileSize || static_cast<int64_t>(change.Bytes.size()) > fileSize - change.Pos)
            return TStatus::Failure("a change of " + std::to_string(change.Bytes.size()) + " bytes at position " +
                                    std::to_string(change.Pos) + " lies outside the file of " +
                                    std::to_string(fileSize) + " bytes");
        runs.Put(change.Pos, change.Bytes);
    }

    patch->assign(std::begin(FileMagic), std::end(FileMagic));
    patch->push_back(NoHeaderExtras);
    auto run = runs.Runs().begin();
    for (int64_t start = 0; start < fileSize; start += windowSize) {
        const int64_t end = std::min(fileSize, start + int64_t{windowSize});
        TWindow window;
        int64_t at = start;  // the first byte of the window not yet described
        while (run != runs.Runs().end() && run->first < end) {
            const int64_t runEnd = run->first + static_cast<int64_t>(run->second.size());
            const int64_t from = std::max(run->first, at), to = std::min(runEnd, end);
            if (from > at)
                window.Copy(static_cast<uint32_t>(at - start), static_cast<uint32_t>(from - at));
            window.Add(std::span(run->second).subspan(static_cast<size_t>(from - run->first), static_cast<size_t>(to - from)));
            at = to;
            if (runEnd > end)
                break;  // the run goes on in the next window
            ++run;
        }
        if (at < end)
            window.Copy(static_cast<uint32_t>(at - start), static_cast<uint32_t>(end - at));
        window.AppendTo(*patch, start, static_cast<uint32_t>(end - start));
    }
    return TStatus::Success();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Change journals of any content: reading one never crashes or reads outside
// its bytes, what it returns is exactly what the good part of the journal
// holds (header and entries encode back to those bytes, numbered 1, 2, ...),
// and the questions asked of the entries take any of them.

#include "FuzzSupport.h"

#include "data/Journal.h"

#include <algorithm>
#include <vector>

namespace {
int64_t LoadI64(const uint8_t* at)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t{at[i]} << (8 * i);
    return static_cast<int64_t>(value);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // Read it as the journal of the file its header names, so that the
    // entries are reached.
    const int64_t fileSize = size >= 24 ? LoadI64(data + 16) : 0;
    const int64_t baseOffset = size >= 32 ? LoadI64(data + 24) : 0;
    const TJournalScan scan = ScanJournal(bytes, fileSize, baseOffset);

    if (scan.GoodEnd < 0 || scan.SetAside < 0 || static_cast<size_t>(scan.GoodEnd + scan.SetAside) > size)
        Violated("the good part and the part set aside do not lie inside the journal");
    const bool read = scan.State == TJournalState::Clean || scan.State == TJournalState::TornTail ||
                      scan.State == TJournalState::Damaged;
    if (!read && !scan.Entries.empty())
        Violated("entries returned from a journal that is not used");
    if (scan.State == TJournalState::Clean && static_cast<size_t>(scan.GoodEnd) != size)
        Violated("a clean journal has bytes after its last entry");
    if (scan.State == TJournalState::TornTail && static_cast<size_t>(scan.GoodEnd + scan.SetAside) != size)
        Violated("a torn end does not reach the end of the journal");
    if (read) {
        std::vector<uint8_t> encoded = EncodeJournalHeader(fileSize, baseOffset);
        for (size_t i = 0; i < scan.Entries.size(); ++i) {
            if (scan.Entries[i].Sequence != i + 1)
                Violated("entries out of their numbering");
            const std::vector<uint8_t> entry = EncodeJournalEntry(scan.Entries[i]);
            encoded.insert(encoded.end(), entry.begin(), entry.end());
        }
        if (encoded.size() != static_cast<size_t>(scan.GoodEnd) || !std::equal(encoded.begin(), encoded.end(), data))
            Violated("the entries do not encode back to the journal's good part");
    }

    BuildUndoModel(scan.Entries);
    OldestBytes(scan.Entries);
    NewestBytes(scan.Entries);
    if (!scan.Entries.empty())
        ClassifyRecovery(scan.Entries.back(), [](int64_t, std::span<uint8_t> out) {
            std::fill(out.begin(), out.end(), 0);
            return true;
        });
    return 0;
}

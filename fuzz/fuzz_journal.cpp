// SPDX-License-Identifier: GPL-3.0-or-later
// Change journals of any content: reading one never crashes or reads outside
// its bytes, what it returns is exactly what the journal holds (header and
// transactions encode back to its committed part, numbered 1, 2, ...; a
// torn tail runs to the end), and the questions asked of the transactions
// take any of them.

#include "FuzzSupport.h"

#include "data/Journal.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {
// Assembles eight bytes with the lowest first, so the result depends on neither the host's byte
// order nor alignment: 01 02 and six zeros give 0x0201, or 513. The caller makes sure that eight
// bytes are there.
int64_t LoadI64(const uint8_t* at)
{
    // Unsigned, so that the top byte can be shifted into the highest bit; the cast at the end then
    // gives negative values back.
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
    // transactions are reached.
    const int64_t fileSize = size >= 24 ? LoadI64(data + 16) : 0;
    // Eight bytes at 24 need an input of 32; a shorter one gives 0 instead of a read past its end.
    const int64_t baseOffset = size >= 32 ? LoadI64(data + 24) : 0;
    const TJournalScan scan = ScanJournal(bytes, fileSize, baseOffset);

    // The signs come first: the casts to size_t further down would turn a negative position into a
    // huge one.
    if (scan.GoodEnd < 0 || scan.SetAside < 0 || static_cast<size_t>(scan.GoodEnd + scan.SetAside) > size)
        Violated("the committed part and the part set aside do not lie inside the journal");
    // Only these three states may return transactions, and only they are encoded back below.
    const bool read = scan.State == TJournalState::Clean || scan.State == TJournalState::TornTail ||
                      scan.State == TJournalState::Damaged;
    if (!read && !scan.Transactions.empty())
        Violated("transactions returned from a journal that is not used");
    // The loop below indexes Starts and Commits by transaction, so unequal lengths would take it
    // out of bounds.
    if (scan.Starts.size() != scan.Transactions.size() || scan.Commits.size() != scan.Transactions.size())
        Violated("a transaction without its place in the journal");
    if (scan.State == TJournalState::Clean && static_cast<size_t>(scan.GoodEnd) != size)
        Violated("a clean journal has bytes after its last commit");
    if (scan.State == TJournalState::TornTail && static_cast<size_t>(scan.GoodEnd + scan.SetAside) != size)
        Violated("a torn end does not reach the end of the journal");
    // Units of a torn end may be reported for a torn tail or for damage that reaches the end, and
    // in no other case.
    const bool tail = scan.State == TJournalState::TornTail || scan.DamageInTail;
    if (scan.DamageInTail && scan.State != TJournalState::Damaged)
        Violated("damage in the tail of a journal that is not damaged");
    if (scan.DamageInTail && static_cast<size_t>(scan.GoodEnd + scan.SetAside) != size)
        Violated("damage in the tail does not reach the end of the journal");
    if (!tail && (!scan.TornEntries.empty() || !scan.TornOld.empty()))
        Violated("units of a torn end in a journal without one");
    if (scan.TornUnitsWhole && (scan.State != TJournalState::TornTail || scan.TornEntries.empty()))
        Violated("every unit of a torn end known without a torn end of units");
    if (read) {
        // The header is copied from the input as it is, so the comparison after the loop bears on
        // the transactions.
        std::vector<uint8_t> encoded(data, data + JournalHeaderSize);
        // -1 until a transaction with a checkpoint has been passed.
        int64_t lastCheckpoint = -1;
        for (size_t i = 0; i < scan.Transactions.size(); ++i) {
            if (scan.Transactions[i].Sequence != i + 1)
                Violated("transactions out of their numbering");
            // What is encoded so far ends where this transaction must start, so a gap or a wrong
            // length shows at the first transaction after it.
            if (scan.Starts[i] != static_cast<int64_t>(encoded.size()))
                Violated("a transaction's place is not where the one before ends");
            // Version 3: a transaction whose commit names a checkpoint inside
            // it carries one, holding the state after it as the transactions
            // so far make it.
            const int64_t start = static_cast<int64_t>(encoded.size());
            std::optional<TJournalCheckpoint> checkpoint;
            if (scan.Version >= 3) {
                // A transaction ends where the next one starts, the last one at GoodEnd.
                const int64_t commitEnd = i + 1 < scan.Starts.size() ? scan.Starts[i + 1] : scan.GoodEnd;
                // The position stored 16 bytes before that end tells whether the checkpoint is
                // this transaction's own: with a start of 100, 140 lies inside it, while 60
                // belongs to an earlier one.
                if (LoadI64(data + commitEnd - 16) > start) {
                    const std::span<const TTransaction> upTo(scan.Transactions.data(), i + 1);
                    checkpoint =
                        TJournalCheckpoint{i + 1, BuildUndoModel(upTo), {}, OldestBytes(upTo), NewestBytes(upTo)};
                    // The index includes this transaction's own place, hence t <= i.
                    for (size_t t = 0; t <= i; ++t)
                        checkpoint->Index.push_back({scan.Starts[t], scan.Commits[t]});
                }
            }
            // lastCheckpoint still names the checkpoint before this transaction here; it moves on
            // only after the encoding.
            const std::vector<uint8_t> transaction =
                scan.Version == 1 ? EncodeVersion1Entry(scan.Transactions[i])
                                  : EncodeTransaction(scan.Transactions[i], scan.Version, start, lastCheckpoint,
                                                      checkpoint ? &*checkpoint : nullptr);
            // The checkpoint sits directly before the commit: with the commit at 900 and 200
            // encoded bytes, it starts at 700.
            if (checkpoint)
                lastCheckpoint = scan.Commits[i] - static_cast<int64_t>(EncodeCheckpoint(*checkpoint).size());
            encoded.insert(encoded.end(), transaction.begin(), transaction.end());
        }
        // The sizes are compared first, so std::equal stays within the committed part of data.
        if (encoded.size() != static_cast<size_t>(scan.GoodEnd) || !std::equal(encoded.begin(), encoded.end(), data))
            Violated("the transactions do not encode back to the journal's committed part");
    }

    // The open from the last checkpoint, where it holds, knows what the whole
    // reading knows when that reads every checkpoint and finds them true.
    TJournalScan fast;
    const TJournalSource source = [bytes](int64_t pos, std::span<uint8_t> out) {
        // pos is checked before the subtraction, which therefore cannot wrap: of 100 bytes, 20
        // from position 90 are refused because only 10 are left.
        if (pos < 0 || static_cast<size_t>(pos) > bytes.size() || out.size() > bytes.size() - static_cast<size_t>(pos))
            return false;
        std::copy_n(bytes.begin() + pos, out.size(), out.begin());
        return true;
    };
    // Any other result means that the checkpoint was not used, which is no violation.
    if (ReadJournalFromCheckpoint(source, static_cast<int64_t>(size), fileSize, baseOffset, &fast) == TFastOpen::Read) {
        if (fast.State != TJournalState::Clean || static_cast<size_t>(fast.GoodEnd) != size)
            Violated("an open from a checkpoint that is not clean to the end");
        if (scan.State == TJournalState::Clean) {
            // The checkpoint stands for the first `from` transactions and fast holds the rest:
            // with 5 in all and a Sequence of 3, fast must hold the last 2. The count is tested
            // first, which keeps the start of the comparison in range.
            const size_t from = static_cast<size_t>(fast.Base.Sequence);
            if (from + fast.Transactions.size() != scan.Transactions.size() ||
                !std::equal(fast.Transactions.begin(), fast.Transactions.end(), scan.Transactions.begin() + from))
                Violated("an open from a checkpoint finds other transactions than the whole reading");
            // Continuing the checkpoint's model must give the same as building one from the first
            // transaction.
            if (BuildUndoModel(fast.Transactions, fast.Base.Model) != BuildUndoModel(scan.Transactions))
                Violated("an open from a checkpoint finds another undo model");
            if (from > 0 &&
                (fast.Base.Newest != NewestBytes(std::span<const TTransaction>(scan.Transactions.data(), from)) ||
                 fast.Base.Oldest != OldestBytes(std::span<const TTransaction>(scan.Transactions.data(), from))))
                Violated("a checkpoint the whole reading took holds other bytes");
        }
    }

    // The results are dropped: these calls only have to survive whatever was read, an empty list
    // included.
    BuildUndoModel(scan.Transactions);
    OldestBytes(std::span<const TTransaction>(scan.Transactions));
    NewestBytes(std::span<const TTransaction>(scan.Transactions));
    // back() needs at least one transaction. The reader passed in answers every position with
    // zeros.
    if (!scan.Transactions.empty())
        ClassifyRecovery(scan.Transactions.back(), [](int64_t, std::span<uint8_t> out) {
            std::fill(out.begin(), out.end(), 0);
            return true;
        });
    return 0;
}

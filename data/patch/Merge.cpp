// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/patch/Merge.h"

#include "data/Csv.h"
#include "data/Tables.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace {

using TInterval = std::pair<int64_t, int64_t>;  // [first, end)

// The stretches of the executable the fields speak for: every area of the
// offset map, the switches' patterns and the conversion's code, merged.
std::vector<TInterval> FieldBytes()
{
    // Offsets here count from the start of the executable, not of the opened file; ModChanges adds
    // BaseOffset when it compares them with a patch's runs.
    std::vector<TInterval> spans;
    for (const TAreaInfo& info : OffsetMap())
        for (const TAreaPiece& piece : info.Pieces)
            if (piece.Units != 0)
                spans.emplace_back(piece.ExeOffset, int64_t{piece.ExeOffset} + int64_t{piece.Units} * info.UnitSize);
    for (const std::vector<uint32_t>& bytes : {SwitchPatternOffsets(), ConversionCodeOffsets()})
        for (uint32_t at : bytes)
            spans.emplace_back(at, int64_t{at} + 1);
    // The merge below compares a span only with the last one it kept, so it needs the spans
    // ordered by start. The result is sorted and disjoint, which makes the ends ascend too; the
    // binary search in ModChanges relies on that.
    std::sort(spans.begin(), spans.end());
    std::vector<TInterval> merged;
    // Spans that only touch are joined as well: [0, 4) and [4, 6) become [0, 6). The max keeps the
    // longer end when a span lies wholly inside the one before it.
    for (const TInterval& span : spans)
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    return merged;
}

// Only a preview: the first 16 bytes, then " ..." when there are more. Two stretches that differ
// after byte 16 give the same text, so comparisons must use the bytes themselves.
std::string HexBytes(std::span<const uint8_t> bytes)
{
    constexpr size_t Shown = 16;
    std::string text;
    char digits[4];
    for (size_t i = 0; i < bytes.size() && i < Shown; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += (i ? " " : "") + std::string(digits);
    }
    if (bytes.size() > Shown)
        text += " ...";
    return text;
}

// At least two digits: 10 gives "0A", 300 gives "12C".
std::string Hex(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

std::string OffsetText(int64_t offset)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(offset));
    return text;
}

// Identifies a field across mods. The table is compared by address, which works because ModChanges
// takes the pointer from Schema() itself; a key built from a copied table definition would never
// match.
struct TCellKey {
    const TTableDef* Table;
    int Id;
    size_t Column;
    auto operator<=>(const TCellKey&) const = default;
};

// Valid only for a table that is an element of Schema(), since it is the distance from the
// schema's first element.
int TableIndex(const TTableDef* table) { return static_cast<int>(table - Schema().data()); }

}  // namespace

TStatus ModChanges(const TGameData& base, const TGameData& theirs, std::span<const TPatchRun> runs,
                   const std::function<bool(int64_t pos, std::span<uint8_t> out)>& readBase, TMod* mod)
{
    // Only the results are reset; the name, format and flags are left as the caller set them.
    mod->Cells.clear();
    mod->Bytes.clear();
    std::vector<TStoredCell> cellsBase, cellsTheirs;
    for (const TTableDef& table : Schema()) {
        const std::vector<TTableColumn> columns = TableColumns(table);
        for (int id = table.FirstId; id <= table.LastId; ++id) {
            ReadRow(base, table, columns, id, cellsBase);
            ReadRow(theirs, table, columns, id, cellsTheirs);
            for (size_t c = 0; c < columns.size(); ++c) {
                const TStoredCell& b = cellsBase[c];
                const TStoredCell& t = cellsTheirs[c];
                // A cell counts only if both files have a value for it. Cells lying in poach bytes
                // on either side are skipped, as those bits belong to the poach table's own
                // fields.
                if (!b.Value || !t.Value || b.InPoachBytes || t.InPoachBytes || *b.Value == *t.Value)
                    continue;
                // The trailing 0 is Line, which marks the cell as coming from a patch and not from
                // a change set. The loops run by table, id and column, which gives Cells the order
                // TMod promises.
                mod->Cells.push_back({&table, c, id, *b.Value, *t.Value, 0});
            }
        }
    }

    // What differs in the tables outside the fields' bits (the poach table's
    // bytes inside the learn sets are the poach table's fields).
    mod->UnseenBytes = 0;
    for (const TAreaInfo& info : OffsetMap()) {
        const std::span<const uint8_t> b = AreaBytes(base, info.Area), t = AreaBytes(theirs, info.Area);
        for (uint32_t u = 0; u < info.Units(); ++u) {
            const size_t at = size_t{u} * info.UnitSize;
            if (std::equal(b.begin() + at, b.begin() + at + info.UnitSize, t.begin() + at))
                continue;
            const std::optional<TFieldOwner> owner = OwnerOfUnit(info.Area, static_cast<int>(u));
            const std::vector<uint8_t> poach =
                owner ? PoachBits(theirs, *owner->Part, owner->Id) : std::vector<uint8_t>();
            for (uint32_t k = 0; k < info.UnitSize; ++k) {
                // A unit no record owns has no shown bits, so each differing byte in it is
                // counted.
                int shown = owner ? owner->Part->WritableBits[k] : 0;
                if (!poach.empty())
                    shown |= poach[k];
                // Counts bytes, not bits, and only for differences outside the mask. With shown =
                // 0F, a change from 10 to 13 differs in 03 and is not counted; a change from 10 to
                // 30 differs in 20 and is.
                if ((b[at + k] ^ t[at + k]) & ~shown)
                    ++mod->UnseenBytes;
            }
        }
    }

    // The rest of the runs, cut where the fields' bytes lie.
    const std::vector<TInterval> fields = FieldBytes();
    const int64_t exe = base.BaseOffset;
    // Each run is cut into pieces around the field stretches. For a field stretch [100, 104) and a
    // run over [FE, 106), both relative to the executable, the pieces are [FE, 100) and [104,
    // 106).
    for (const TPatchRun& run : runs) {
        const int64_t end = run.Offset + static_cast<int64_t>(run.Bytes.size());
        int64_t at = run.Offset;
        while (at < end) {
            // The field stretch at or after `at` (in file positions).
            auto next = std::upper_bound(fields.begin(), fields.end(), at - exe,
                                         [](int64_t pos, const TInterval& span) { return pos < span.second; });
            int64_t stop = end;
            if (next != fields.end()) {
                const int64_t first = exe + next->first, last = exe + next->second;
                if (first <= at) {
                    // Inside a field stretch: jump to its end, or to the run's end if that comes
                    // first. The search returned a stretch ending after `at`, so this always moves
                    // forward and the loop ends.
                    at = std::min(end, last);
                    continue;
                }
                stop = std::min(end, first);
            }
            TModBytes bytes;
            bytes.Offset = at;
            bytes.Current.assign(run.Bytes.begin() + (at - run.Offset), run.Bytes.begin() + (stop - run.Offset));
            bytes.Original.resize(bytes.Current.size());
            // A failed read stops the whole comparison; what was gathered so far stays in the mod,
            // so its contents mean nothing after a failure.
            if (!readBase(at, bytes.Original))
                return TStatus::Failure(TReason::IoError,
                                        "reading the original file at " + std::to_string(at) + " failed");
            // A piece is kept whole if one byte in it differs, so Original and Current may agree
            // at some positions. Both have the same length, which PlanMerge needs.
            if (bytes.Original != bytes.Current)
                mod->Bytes.push_back(std::move(bytes));
            at = stop;
        }
    }
    return TStatus::Success();
}

// ---- the plan ----

const std::string& TApplyRow::After() const
{
    // KeepOurs and NotChosen are both negative, so they fall through to Now, as does a row that is
    // not taken. The reference points into this row and lasts only as long as its strings are left
    // alone.
    if (Take && Chosen >= 0 && static_cast<size_t>(Chosen) < Offers.size())
        return Offers[static_cast<size_t>(Chosen)].Text;
    return Now;
}

int TApplyPlan::OpenConflicts() const
{
    // Rows the user has unticked don't count, even if their conflict was never settled.
    return static_cast<int>(std::count_if(
        Rows.begin(), Rows.end(), [](const TApplyRow& row) { return row.Take && row.Chosen == TApplyRow::NotChosen; }));
}

void TApplyPlan::Prefer(const TApplyPreferences& preferences)
{
    for (TApplyRow& row : Rows) {
        // Leaves alone rows without a conflict and sides already chosen, including KeepOurs, so a
        // second call can only settle what is still open.
        if (row.Chosen != TApplyRow::NotChosen)
            continue;
        int pick = 0;
        if (row.Conflict == TApplyConflict::BetweenMods) {
            // No preference for this kind of conflict: the row stays open and OpenConflicts still
            // counts it.
            if (!preferences.Last)
                continue;
            pick = *preferences.Last ? static_cast<int>(row.Offers.size()) - 1 : 0;
        }
        // The mods' value still meets the user's own.
        if (row.OursChanged) {
            // A conflict between mods on a field the user also changed needs both preferences.
            // With Last set and Theirs unset the row stays open; with Theirs false it ends as
            // KeepOurs, whatever pick held.
            if (!preferences.Theirs)
                continue;
            if (!*preferences.Theirs)
                pick = TApplyRow::KeepOurs;
        }
        row.Chosen = pick;
    }
}

TApplyPlan PlanMerge(std::vector<TMod> mods, const TGameData& ours, const TNameTables& names,
                     const std::function<bool(int64_t pos, std::span<uint8_t> out)>& readOurs,
                     const std::function<std::string(int64_t pos)>& regionOf)
{
    TApplyPlan plan;
    plan.Mods = std::move(mods);

    // Fields: every mod's value per cell, in mod order.
    struct TWanted {
        int Mod;
        int Original;
        int Current;
    };
    std::map<TCellKey, std::vector<TWanted>> cells;
    // Going through the mods by index keeps each cell's list in mod order, which decides the order
    // of the offers and whose original is shown as the base.
    for (size_t m = 0; m < plan.Mods.size(); ++m)
        for (const TModCell& cell : plan.Mods[m].Cells)
            cells[{cell.Table, cell.Id, cell.Column}].push_back({static_cast<int>(m), cell.Original, cell.Current});
    std::vector<std::pair<TCellKey, std::vector<TWanted>>> ordered(cells.begin(), cells.end());
    // The map orders tables by address; this puts them in schema order, then by id and column.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        const int ta = TableIndex(a.first.Table), tb = TableIndex(b.first.Table);
        return ta != tb ? ta < tb : a.first < b.first;
    });
    const TTableDef* columnsOf = nullptr;
    std::vector<TTableColumn> columns;
    for (const auto& [key, wanted] : ordered) {
        // The columns are rebuilt only when the table changes, which the sort above limits to once
        // per table.
        if (key.Table != columnsOf) {
            columns = TableColumns(*key.Table);
            columnsOf = key.Table;
        }
        const TTableColumn& column = columns[key.Column];
        const std::optional<int> now = ReadCell(ours, *key.Table, column, key.Id);
        if (!now)
            continue;  // not a field of this id here (the poach table's bytes)
        TApplyRow row;
        row.Table = key.Table;
        row.Column = key.Column;
        row.Id = key.Id;
        row.IdText = Hex(key.Id);
        row.Name = TableRowName(*key.Table, key.Id, names);
        row.Key = column.Key;
        row.NowValue = *now;
        row.Now = FormatCell(column, *now);
        row.Base = FormatCell(column, wanted.front().Original);
        // What the mods want that ours does not already hold; a change set's
        // row that the file already holds asks for nothing.
        bool oursIsEveryBase = true;
        // For ours = 5, mods 0 and 2 wanting 7 and mod 1 wanting 9, this gives two offers: 7 from
        // mods 0 and 2, and 9 from mod 1. A mod wanting 5 adds nothing, and its original is not
        // looked at either.
        for (const TWanted& w : wanted) {
            if (w.Current == *now)
                continue;
            oursIsEveryBase = oursIsEveryBase && w.Original == *now;
            auto offer = std::find_if(row.Offers.begin(), row.Offers.end(),
                                      [&](const TApplyOffer& o) { return o.Value == w.Current; });
            if (offer == row.Offers.end())
                row.Offers.push_back({{w.Mod}, w.Current, {}, FormatCell(column, w.Current)});
            else
                offer->Mods.push_back(w.Mod);
        }
        if (row.Offers.empty())
            continue;
        // A mod that found ours' value agrees with ours having it only if
        // no other mod holds it there: then ours = base for the merge.
        if (row.Offers.size() > 1)
            row.Conflict = TApplyConflict::BetweenMods;
        else if (!oursIsEveryBase)
            row.Conflict = TApplyConflict::WithOurs;
        // Kept apart from Conflict because a row between mods can also have a value of the user's
        // own; Prefer then asks for both sides.
        row.OursChanged = !oursIsEveryBase;
        // Without a conflict there is exactly one offer, so index 0 is the value to take.
        row.Chosen = row.Conflict == TApplyConflict::None ? 0 : TApplyRow::NotChosen;
        plan.Rows.push_back(std::move(row));
    }

    // Bytes outside the tables: the union of every mod's stretches, each
    // mod's value over it (the base where it has none).
    struct TSpan {
        int Mod;
        const TModBytes* Bytes;
    };
    // The spans point into plan.Mods, which must not change until the rows are built.
    std::vector<TSpan> spans;
    for (size_t m = 0; m < plan.Mods.size(); ++m)
        for (const TModBytes& bytes : plan.Mods[m].Bytes)
            spans.push_back({static_cast<int>(m), &bytes});
    std::stable_sort(spans.begin(), spans.end(),
                     [](const TSpan& a, const TSpan& b) { return a.Bytes->Offset < b.Bytes->Offset; });
    // Each pass gathers one group of overlapping spans into one row. [10, 14), [12, 20) and [20,
    // 22) give the groups [10, 20) and [20, 22): spans that only touch stay separate rows, so they
    // can be chosen separately.
    for (size_t s = 0; s < spans.size();) {
        int64_t first = spans[s].Bytes->Offset;
        int64_t end = first + static_cast<int64_t>(spans[s].Bytes->Current.size());
        size_t last = s + 1;
        for (; last < spans.size() && spans[last].Bytes->Offset < end; ++last)
            end = std::max(end, spans[last].Bytes->Offset + static_cast<int64_t>(spans[last].Bytes->Current.size()));
        // The base over the whole stretch, from the spans themselves.
        std::vector<uint8_t> baseBytes(static_cast<size_t>(end - first));
        std::vector<bool> known(baseBytes.size());
        // The buffer is sized from the Current lengths but filled from Original, so Original must
        // not be the longer of the two.
        for (size_t k = s; k < last; ++k)
            for (size_t i = 0; i < spans[k].Bytes->Original.size(); ++i) {
                const size_t at = static_cast<size_t>(spans[k].Bytes->Offset - first) + i;
                baseBytes[at] = spans[k].Bytes->Original[i];
                known[at] = true;
            }
        TApplyRow row;
        row.Offset = first;
        row.Length = end - first;
        row.Region = regionOf ? regionOf(first) : std::string();
        row.NowBytes.resize(baseBytes.size());
        if (!readOurs(first, row.NowBytes))
            row.NowBytes = baseBytes;  // shown as the base; the write checks the file again
        for (size_t i = 0; i < known.size(); ++i)
            if (!known[i])
                baseBytes[i] = row.NowBytes[i];  // a gap no mod changed
        row.Now = HexBytes(row.NowBytes);
        row.Base = HexBytes(baseBytes);
        row.Key = "bytes";
        // An offer covers the whole stretch: the base with all of this mod's spans in the group
        // laid over it. If mod 0 changes [10, 14) and mod 1 [12, 20), mod 0's offer holds base
        // bytes from 14 on, so taking it leaves out mod 1's changes there.
        for (size_t k = s; k < last; ++k) {
            std::vector<uint8_t> theirs = baseBytes;
            for (size_t k2 = s; k2 < last; ++k2)
                if (spans[k2].Mod == spans[k].Mod)
                    std::copy(spans[k2].Bytes->Current.begin(), spans[k2].Bytes->Current.end(),
                              theirs.begin() + (spans[k2].Bytes->Offset - first));
            if (theirs == row.NowBytes)
                continue;
            // A mod with several spans in the group builds the same bytes again for each; this
            // finds its earlier offer, so it is listed once.
            auto offer = std::find_if(row.Offers.begin(), row.Offers.end(), [&](const TApplyOffer& o) {
                return o.Bytes == theirs || std::find(o.Mods.begin(), o.Mods.end(), spans[k].Mod) != o.Mods.end();
            });
            if (offer == row.Offers.end())
                row.Offers.push_back({{spans[k].Mod}, 0, theirs, HexBytes(theirs)});
            else if (std::find(offer->Mods.begin(), offer->Mods.end(), spans[k].Mod) == offer->Mods.end())
                offer->Mods.push_back(spans[k].Mod);
        }
        // Must come before the `continue` below, or a group without offers would be visited
        // forever.
        s = last;
        if (row.Offers.empty())
            continue;
        if (row.Offers.size() > 1)
            row.Conflict = TApplyConflict::BetweenMods;
        else if (row.NowBytes != baseBytes)
            row.Conflict = TApplyConflict::WithOurs;
        // One byte of ours that differs from the base marks the whole stretch as changed, even
        // where no mod's bytes differ from the base.
        row.OursChanged = row.NowBytes != baseBytes;
        row.Chosen = row.Conflict == TApplyConflict::None ? 0 : TApplyRow::NotChosen;
        plan.Rows.push_back(std::move(row));
    }
    return plan;
}

std::string OfferSources(const TApplyPlan& plan, const TApplyOffer& offer)
{
    std::string text;
    for (int m : offer.Mods)
        text += (text.empty() ? "" : ", ") + plan.Mods[static_cast<size_t>(m)].Name;
    return text;
}

std::string ApplyPlanCsv(const TApplyPlan& plan)
{
    std::string out(Utf8Bom);
    AppendCsvRecord(out, std::vector<std::string>{"table", "id", "name", "key", "now", "after", "source", "conflict",
                                                  "ours", "theirs"});
    // Both branches below must give ten values in the order of the header record. A row of bytes
    // has no table: its id is the hexadecimal file offset and its name the region.
    for (const TApplyRow& row : plan.Rows) {
        const bool conflict = row.Conflict != TApplyConflict::None;
        std::string theirs, sources;
        for (const TApplyOffer& offer : row.Offers) {
            // Offers are split by " | " in both columns in the same order, so "7 | 9" beside "a, c
            // | b" means that a and c give 7 and b gives 9.
            theirs += (theirs.empty() ? "" : " | ") + offer.Text;
            sources += (sources.empty() ? "" : " | ") + OfferSources(plan, offer);
        }
        const char* kind = row.Conflict == TApplyConflict::WithOurs      ? "with ours"
                           : row.Conflict == TApplyConflict::BetweenMods ? "between mods"
                                                                         : "";
        if (row.Table)
            AppendCsvRecord(
                out, std::vector<std::string>{row.Table->Key, row.IdText, row.Name, row.Key, row.Now, row.After(),
                                              sources, kind, conflict ? row.Now : "", conflict ? theirs : ""});
        else
            AppendCsvRecord(
                out, std::vector<std::string>{"", OffsetText(row.Offset), row.Region,
                                              std::to_string(row.Length) + " bytes", row.Now, row.After(), sources,
                                              kind, conflict ? row.Now : "", conflict ? theirs : ""});
    }
    return out;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's units named by the schema.

#include "data/History.h"

#include <set>
#include <string_view>
#include <utility>

namespace {

// The journal names a switch by its flag; the tables by their key.
const TSwitchDef* SwitchOf(const std::string& key)
{
    static const std::pair<std::string_view, std::string_view> names[] = {{"BraveFaithFlag", "brave_faith_kept"},
                                                                          {"ExpFlag1", "onion_knight_exp"},
                                                                          {"ExpFlag2", "true_onion_knight_exp"}};
    const TTableDef* special = FindTable("special");
    for (const auto& [journal, table] : names)
        if (key == journal && special)
            for (const TSwitchDef& s : special->Switches)
                if (s.Key == table)
                    return &s;
    // Null covers an unlisted key, a schema without the special table and a table without that
    // switch; RecordChanges then tries the key as an area.
    return nullptr;
}

}  // namespace

std::vector<TFieldChange> ChangedFields(const TJournalEntry& entry)
{
    // Old and new bytes are compared as one run, so a unit in several pieces yields no fields, nor
    // does one without a record id.
    if (entry.Pieces.size() != 1 || entry.RecordId < 0)
        return {};
    const std::optional<TArea> area = AreaNamed(entry.Key);
    if (!area)
        return {};
    return FieldChanges(*area, entry.RecordId, entry.Pieces[0].Old, entry.Pieces[0].New);
}

// Gives one change per journal entry, in the same order, even when nothing names the entry.
std::vector<TRecordChange> RecordChanges(const TTransaction& transaction)
{
    std::vector<TRecordChange> changes;
    for (const TJournalEntry& entry : transaction.Entries) {
        TRecordChange change;
        // Points into the caller's transaction, which must outlive the returned changes.
        change.Unit = &entry;
        if (const TSwitchDef* s = SwitchOf(entry.Key); s && !entry.Pieces.empty() && !entry.Pieces[0].Old.empty()) {
            // The first piece is the deciding byte: the switch is on when it is 0.
            change.Table = FindTable("special");
            change.Id = 0;
            change.Switch = s;
            // Inverted: a byte going from 0 to 1 gives SwitchOld 1 and SwitchNew 0.
            change.SwitchOld = entry.Pieces[0].Old[0] == 0 ? 1 : 0;
            change.SwitchNew = entry.Pieces[0].New[0] == 0 ? 1 : 0;
        } else if (const std::optional<TArea> area = AreaNamed(entry.Key); area && entry.RecordId >= 0) {
            // Without an owner, Table stays null and Id -1, which RecordCount takes as unnamed.
            if (const std::optional<TFieldOwner> owner = OwnerOfUnit(*area, entry.RecordId)) {
                change.Table = owner->Table;
                change.Id = owner->Id;
            }
            change.Fields = ChangedFields(entry);
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

int RecordCount(const TTransaction& transaction)
{
    // The set merges units of one record; switches all carry the special table with id 0, so
    // several count once.
    std::set<std::pair<const TTableDef*, int>> records;
    int unnamed = 0;
    for (const TRecordChange& change : RecordChanges(transaction)) {
        if (change.Table)
            records.emplace(change.Table, change.Id);
        else
            unnamed = 1;
    }
    // Two units of one record plus three unnamed ones give 1 + 1 = 2.
    return static_cast<int>(records.size()) + unnamed;
}

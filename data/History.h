// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal's transactions as the tables name them: which records a
// transaction changed, with the fields of each and their old and new values,
// read through the schema.

#include "data/Journal.h"
#include "data/Schema.h"

#include <cstdint>
#include <vector>

// The fields a journalled write of one record changed (also an undo or redo
// of one), by the schema; empty for the conversion, a switch, a revert.
std::vector<TFieldChange> ChangedFields(const TJournalEntry& entry);

// One unit a transaction changed, as the tables see it.
struct TRecordChange {
    const TJournalEntry* Unit = nullptr;
    const TTableDef* Table = nullptr;    // nullptr for bytes no table names (the conversion, a revert)
    int Id = -1;                         // the record's id in its table
    std::vector<TFieldChange> Fields;    // a record's fields that changed
    const TSwitchDef* Switch = nullptr;  // a switch of the special settings
    int SwitchOld = 0, SwitchNew = 0;    // its state before and after (0 off, 1 on)
};
std::vector<TRecordChange> RecordChanges(const TTransaction& transaction);
// How many records (table rows) a transaction changed; bytes that no table
// names count as one.
int RecordCount(const TTransaction& transaction);

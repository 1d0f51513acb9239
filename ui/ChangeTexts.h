// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a change of the journal did, in the window's words: for the history
// list, the status bar and the messages.

#include "data/Journal.h"
#include "data/Names.h"
#include "data/Schema.h"

#include <QString>

#include <span>

// "#12 jobs 05 职业", "#13 撤销 #12 jobs 05 职业": what a change did, in a
// few words; with names, a record also by name.
QString DescribeChange(const TTransaction& change, std::span<const TTransaction> changes,
                       const TNameTables* names = nullptr);
// "jobs 05 name": the table, the id and its name in effect.
QString RecordText(const TTableDef& table, int id, const TNameTables& names);
// "jobs 01 name": the record one unit of a change wrote; a unit no table
// names by its key.
QString UnitText(const TJournalEntry& unit, const TNameTables& names);

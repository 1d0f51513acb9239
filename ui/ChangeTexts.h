// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a change of the journal did, in the window's words: for the history
// list, the status bar and the messages.

#include "data/Journal.h"
#include "data/Names.h"
#include "data/Schema.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class TDocument;

// Transaction `sequence` of a journal, read when it is asked for (nothing
// when there is no such transaction): the texts look up only the changes
// they name.
using TTransactionLookup = std::function<std::optional<TTransaction>(uint64_t sequence)>;
// The transactions of an open document (which must outlive the lookup).
TTransactionLookup TransactionsOf(const TDocument& document);

// "#12 职业能力 05 职业", "#13 撤销 #12 职业能力 05 职业": what a change did,
// in a few words; with names, a record also by name. An undo or a redo
// looks up each change it reversed.
QString DescribeChange(const TTransaction& change, const TTransactionLookup& lookup,
                       const TNameTables* names = nullptr);
// "职业能力 05 职业", "撤销 #12 职业能力 05 职业": the same without its own
// number, as the 编辑 menu names what 撤销 and 重做 would act on.
QString ChangeSummary(const TTransaction& change, const TTransactionLookup& lookup, const TNameTables* names = nullptr);
// "职业能力 05 name": the table by its page's caption, the id in hexadecimal
// as the lists show it and its name in effect (none without names).
QString RecordText(const TTableDef& table, int id, const TNameTables* names);
// "职业能力 01 name": the record one unit of a change wrote.
QString UnitText(const TJournalEntry& unit, const TNameTables& names);
// A column of a table by its caption in the window's edition.
QString ColumnText(const std::string& table, const std::string& key);

// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a change set, read and then merged against a loaded
// copy of a synthetic executable: never a crash; a set that reads names only
// rows and columns of the schema, each a change, and one that does not names
// no field at all; the merge's rows offer only what the set asked for.
// Reading opens no file; the merge only reads the copy's file.

#include "FuzzExecutable.h"
#include "FuzzSupport.h"

#include "base/FileIO.h"
#include "data/patch/ChangeSet.h"
#include "document/Document.h"

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TDocument& document = ScratchExecutable("changeset-exe");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TMod mod;
    std::vector<TFileEvent> fileOps;
    TraceFileOps(&fileOps);
    const TStatus read = ReadChangeSet("fuzz.csv", text, &mod);
    TraceFileOps(nullptr);
    if (!fileOps.empty())
        Violated("reading a change set touched a file");
    if (!read && !mod.Cells.empty())
        Violated("a change set that does not read names fields");
    for (const TModCell& cell : mod.Cells) {
        if (!cell.Table || cell.Id < cell.Table->FirstId || cell.Id > cell.Table->LastId)
            Violated("a change set's cell is not a row of its table");
        if (cell.Column >= TableColumns(*cell.Table).size())
            Violated("a change set's cell is not a column of its table");
        if (cell.Original == cell.Current)
            Violated("a change set's cell changes nothing");
    }
    if (!read)
        return 0;
    // The merge of what was read: rows only for the fields asked for, each
    // offering one of the values asked.
    const TApplyPlan plan = document.PlanApply({mod});
    for (const TApplyRow& row : plan.Rows) {
        if (!row.Table || row.Offers.empty())
            Violated("a change set's merge has a row of bytes or without an offer");
        for (const TApplyOffer& offer : row.Offers) {
            bool asked = false;
            for (const TModCell& cell : mod.Cells)
                asked = asked || (cell.Table == row.Table && cell.Id == row.Id && cell.Column == row.Column &&
                                  cell.Current == offer.Value);
            if (!asked)
                Violated("a change set's merge offers a value it did not ask for");
        }
    }
    return 0;
}

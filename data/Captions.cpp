// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Captions.h"

#include "data/Schema.h"

// Looks the key up first as the fixed id, then among the fields of the table's parts, then among
// its switches, so a part's field wins over a switch with the same key; an unknown table yields
// the key.
std::string ColumnCaption(std::string_view table, std::string_view key, TEdition edition)
{
    // Every table's rows are named by their id.
    static const TCaption id = {"编号", "編號"};
    if (key == "id")
        return id.In(edition);
    if (const TTableDef* def = FindTable(table)) {
        for (const TPartDef& part : def->Parts)
            if (const TFieldDef* field = part.Field(key))
                return field->Caption.In(edition);
        for (const TSwitchDef& setting : def->Switches)
            if (setting.Key == key)
                return setting.Caption.In(edition);
    }
    return std::string(key);
}

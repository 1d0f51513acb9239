// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editions' languages and the texts the user reads in each (UTF-8).
//
// A field's caption is declared with the field (data/SchemaTables.cpp): the
// window's label of the field, the column's caption in columns.csv and the
// workbook, the history and the import's messages all read it there.

#include <string>
#include <string_view>

enum class TEdition { Simplified, Traditional };

struct TCaption {
    std::string Simplified;
    std::string Traditional;

    const std::string& In(TEdition edition) const
    {
        return edition == TEdition::Traditional ? Traditional : Simplified;
    }
};

// The caption of a column: its field's or switch's caption, "编号" for the
// id; the key itself for a key the table does not have.
std::string ColumnCaption(std::string_view table, std::string_view key, TEdition edition);

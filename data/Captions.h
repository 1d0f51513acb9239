// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Captions of the table columns in each edition's language (UTF-8), for
// columns.csv: the page's caption of a field, or a group's caption and the
// row text of a bit ("永久状态: 失明"). The same texts are the window's (its
// pages and row lists); the window keeps its own copies for now.

#include "data/Names.h"

#include <string>
#include <string_view>

// The caption of a column; the key itself for a key this file does not know.
std::string ColumnCaption(std::string_view table, std::string_view key, TEdition edition);

#pragma once
// Row texts shared by several pages.

#include <QStringList>

// The 40 statuses of a status set, row k = bit k (job records and item
// attributes). Some texts end in ideographic spaces, which belong to them.
QStringList StatusRowTexts();

// The eight elements in element-set order (fire .. dark).
QStringList ElementTexts();

// Rows of an element grid: row kinds.size() * e + k is element e's
// character followed by kind k's word ("炎吸收").
QStringList ElementKindRows(const QStringList& kinds);

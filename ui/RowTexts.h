// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Row texts shared by several pages.

#include <QStringList>

// The 40 statuses of a status set, row k = bit k (job records and item
// attributes). Some texts end in ideographic spaces, which belong to them.
QStringList StatusRowTexts();

// The eight elements in element-set order (fire .. dark).
QStringList ElementTexts();
// The same with the word for attribute ("炎属性"), as flag and check-list rows.
QStringList ElementAttributeTexts();

// The 33 equipment kinds a job may use, in the order of the equipment bits.
QStringList EquipmentKindTexts();
// The 36 kinds of thing a throwing skill throws, value 1 to 36.
QStringList ThrowKindTexts();

// Rows of an element grid: row kinds.size() * e + k is element e's
// character followed by kind k's word ("炎吸收").
QStringList ElementKindRows(const QStringList& kinds);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Geometry shared by the pages' fixed forms: the pages are dense, laid out
// for a 12-pixel Song face, so controls are placed at absolute positions.

#include <QLabel>
#include <QString>
#include <QWidget>

namespace FormGeometry {

constexpr int ListWidth = 201;     // a page's record list, down its left edge
constexpr int ControlHeight = 20;  // spinners and drop-down lists
constexpr int ButtonHeight = 22;

// A caption on the row of the control it names, vertically centred on it.
inline QLabel* AddCaption(QWidget* parent, const QString& text, int x, int y, int width)
{
    auto* caption = new QLabel(text, parent);
    caption->setGeometry(x, y, width, ControlHeight);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return caption;
}

}  // namespace FormGeometry

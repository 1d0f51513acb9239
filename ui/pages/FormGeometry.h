// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Geometry shared by the pages' fixed forms: the pages are dense, laid out
// for a 12-pixel Song face, so controls are placed at absolute positions.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <algorithm>

namespace FormGeometry {

constexpr int ListWidth = 201;   // a page's record list, down its left edge, on the opening size
constexpr int PanelWidth = 494;  // the room a panel's form takes beside it
constexpr int PageWidth = 697;   // a page on the opening size: the page control's 701 less its frame
// A grown page: the list takes the extra height, and the extra width until it
// is twice as wide (long names show whole); the panels take the rest, their
// forms staying at their top left.
inline int ListWidthOnPage(int pageWidth) { return ListWidth + std::clamp(pageWidth - PageWidth, 0, ListWidth); }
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

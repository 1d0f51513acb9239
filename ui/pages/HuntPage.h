// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The poach page: the two items that poaching each of the 48 monster types
// yields.

#include "ui/Binder.h"
#include "ui/Page.h"

#include <array>
#include <optional>

class QLabel;
class TComboList;
class TListBox;

class THuntPage : public TListPage {
    Q_OBJECT
public:
    explicit THuntPage(TPageHost& host);

    // HuntListClick: shows both poach items of the selected monster type, or
    // disables the panel when none is selected or no file is loaded.
    void ShowRecord() override;
    // Writes both entries, item 1 first; an empty combo stores item 0.
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;

    void NamesChanged() override;  // the monster types
protected:
    void Build() override;

private:
    void ShowStoredId(int slot, int itemId);

    TListBox* huntList_ = nullptr;
    QWidget* panel_ = nullptr;
    std::array<TComboList*, 2> items_{};  // SelHunt1, SelHunt2
    // Beside each combo: a stored id that has no row, which a Write replaces.
    std::array<QLabel*, 2> storedIds_{};
    std::array<std::optional<TBinder>, 2> binders_;  // the first and the second poach table
};

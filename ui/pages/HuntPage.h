#pragma once
// The poach page: the two items that poaching each of the 48 monster types
// yields.

#include "ui/Page.h"

#include <array>

class QLabel;
class TComboList;
class TListBox;

class THuntPage : public TPage {
    Q_OBJECT
public:
    explicit THuntPage(TMain& main);

    // HuntListClick: shows both poach items of the selected monster type, or
    // disables the panel when none is selected or no file is loaded.
    void ShowRecord() override;
    // Writes both entries, item 1 first; an empty combo stores item 0.
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;

protected:
    void Build() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int ItemOfCombo(const TComboList* combo) const;
    void ShowItem(int slot, int itemId);

    TListBox* huntList_ = nullptr;
    QWidget* panel_ = nullptr;
    std::array<TComboList*, 2> items_{};    // SelHunt1, SelHunt2
    // Beside each combo: a stored id that has no row, which a Write replaces.
    std::array<QLabel*, 2> storedIds_{};
};

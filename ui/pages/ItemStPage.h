// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The item attribute page: one of the attributes 1..100 with its bonuses,
// status sets and element kinds, and the items that carry it.

#include "ui/Binder.h"
#include "ui/Page.h"

#include <array>
#include <optional>
#include <vector>

class QPushButton;
class QTabWidget;
class TCheckList;
class TListBox;
class TSpinner;

class TItemStPage : public TListPage {
    Q_OBJECT
public:
    explicit TItemStPage(TPageHost& host);

    // ItemSListClick: shows the selected attribute and lists its items, or
    // disables the panel when none is selected or no file is loaded.
    void ShowRecord() override;
    // Rebuilds all 25 bytes of the attribute from the controls.
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void Select(int attrId) override;  // the row of an attribute id in ItemSList (quietly)
    // Rebuilds ItemSrcList: the named items that carry the selected attribute.
    void SelAAddChange();

    void NamesChanged() override;  // the items of the attribute read their names again

signals:
    // A click in ItemSrcList: the form binds it to the job page's list handler.
    void JobListClicked();

protected:
    void Build() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int SelectedAttr() const;  // 0 when no row is selected
    void CheckIMClickCheck(int row);
    void BtnToItemClick();

    TListBox* itemSList_ = nullptr;
    QWidget* panel_ = nullptr;
    // PA, MA, Speed, Move and Jump bonuses.
    std::array<TSpinner*, 5> bonuses_{};
    QTabWidget* statusPages_ = nullptr;
    // Permanent statuses, immunities, statuses at the start of battle.
    std::array<TCheckList*, 3> statusLists_{};
    TCheckList* checkIM_ = nullptr;
    TListBox* itemSrcList_ = nullptr;
    std::vector<int> itemSrcListIds_;  // item id of each ItemSrcList row
    QPushButton* btnToItem_ = nullptr;
    std::optional<TBinder> binder_;
};

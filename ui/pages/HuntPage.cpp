// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/HuntPage.h"

#include "ui/Controls.h"
#include "ui/pages/FormGeometry.h"

#include <QLabel>

using namespace FormGeometry;

namespace {

constexpr int CaptionX = 12;
constexpr int CaptionWidth = 48;
constexpr int ComboX = CaptionX + CaptionWidth;
constexpr int ComboWidth = 180;
constexpr int StoredX = ComboX + ComboWidth + 8;
constexpr int StoredWidth = 160;
constexpr int FirstRowY = 12;
constexpr int RowStep = 28;

}  // namespace

THuntPage::THuntPage(TPageHost& host) : TListPage(host, "SheetHunt") {}

void THuntPage::Build()
{
    QStringList monsterTypes;
    for (const std::string& name : host_.Names().HuntNames)
        monsterTypes.append(QString::fromStdString(name));
    huntList_ = new TListBox("HuntList", monsterTypes, this);
    SetList(huntList_);
    connect(huntList_, &TListBox::Clicked, this, &THuntPage::ShowRecord);

    panel_ = AddPanel("HuntPanel");
    panel_->setEnabled(false);

    const char* names[2] = {"SelHunt1", "SelHunt2"};
    for (size_t i = 0; i < items_.size(); ++i) {
        const int y = FirstRowY + RowStep * static_cast<int>(i);
        const TPartDef& part = SchemaPart("poach", i == 0 ? "first" : "second");
        binders_[i].emplace(part);
        QLabel* caption = AddCaption(panel_, binders_[i]->Caption(part.Fields.front().Key), CaptionX, y, CaptionWidth);
        // Row r is the item of ItemMap row r + 1: item 0 has no row, an empty combo stands for it.
        items_[i] = new TComboList(names[i], host_.Rows().ItemsWithoutNone, panel_);
        items_[i]->setGeometry(ComboX, y, ComboWidth, ControlHeight);
        caption->setBuddy(items_[i]);
        storedIds_[i] = AddCaption(panel_, QString(), StoredX, y, StoredWidth);
        storedIds_[i]->setObjectName(i == 0 ? "Hunt1Stored" : "Hunt2Stored");
        // No row stores item 0 once the user cleared the combo; untouched, the stored id stays.
        binders_[i]->BindId(items_[i], part.Fields.front().Key, host_.Maps().Items.Map, TMapRows::Trimmed, 0);
    }
}

bool THuntPage::ShowsRecord() const { return panel_->isEnabled(); }

void THuntPage::ShowStoredId(int slot, int itemId)
{
    // An id without a row (no name, a placeholder, beyond the table) leaves
    // the combo empty, as item 0 does; the label names the stored id, which a
    // Write keeps unless the user chooses an item.
    const TListMap& items = host_.Maps().Items.Map;
    storedIds_[slot]->setText(itemId != 0 && items.RowOf(itemId) < 0
                                  ? tr("存储值 0x%1").arg(QString::number(itemId, 16).toUpper())
                                  : QString());
}

void THuntPage::ShowRecord()
{
    const TGameData* data = host_.Data();
    const int entry = huntList_->Row();
    if (!data || entry < 0) {
        panel_->setEnabled(false);
        host_.SetActionsEnabled(false);
        return;
    }
    panel_->setEnabled(true);
    host_.SetActionsEnabled(true);
    for (size_t slot = 0; slot < binders_.size(); ++slot) {
        const TBinder& binder = *binders_[slot];
        const auto unit = binder.Show(data, entry);
        ShowStoredId(static_cast<int>(slot), ReadField(binder.Part().Fields.front(), unit));
    }
}

TStatus THuntPage::WriteRecord()
{
    TGameData* data = host_.Data();
    const int entry = huntList_->Row();
    if (!data || entry < 0)
        return TStatus::Failure(tr("没有选中的怪物种类").toStdString());
    // Item 1 first; each label then names what its entry holds now.
    for (size_t slot = 0; slot < binders_.size(); ++slot) {
        const TBinder& binder = *binders_[slot];
        if (TStatus status =
                WritePart(data, binder.Part(), entry, binder.Changed(PartUnit(data, binder.Part(), entry)));
            !status)
            return status;
        ShowStoredId(static_cast<int>(slot),
                     ReadField(binder.Part().Fields.front(), PartUnit(data, binder.Part(), entry)));
    }
    return TStatus::Success();
}

void THuntPage::NamesChanged() { UpdateRowTexts(huntList_->model(), host_.Names().HuntNames); }

#include "ui/pages/HuntPage.h"

#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/MainFrm.h"
#include "ui/pages/FormGeometry.h"

#include <QLabel>
#include <QResizeEvent>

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

THuntPage::THuntPage(TMain& main) : TPage(main, "SheetHunt") {}

void THuntPage::Build()
{
    QStringList monsterTypes;
    for (const std::string& name : main_.Names().HuntNames)
        monsterTypes.append(QString::fromStdString(name));
    huntList_ = new TListBox("HuntList", monsterTypes, this);
    connect(huntList_, &TListBox::Clicked, this, &THuntPage::ShowRecord);

    panel_ = new QWidget(this);
    panel_->setObjectName("HuntPanel");
    panel_->setEnabled(false);

    const QString captions[2] = {tr("密猎1"), tr("密猎2")};
    const char* names[2] = {"SelHunt1", "SelHunt2"};
    for (size_t i = 0; i < items_.size(); ++i) {
        const int y = FirstRowY + RowStep * static_cast<int>(i);
        AddCaption(panel_, captions[i], CaptionX, y, CaptionWidth);
        // Row r is the item of ItemMap row r + 1: item 0 has no row, an empty combo stands for it.
        items_[i] = new TComboList(names[i], main_.Rows().ItemsWithoutNone, panel_);
        items_[i]->setGeometry(ComboX, y, ComboWidth, ControlHeight);
        storedIds_[i] = AddCaption(panel_, QString(), StoredX, y, StoredWidth);
        storedIds_[i]->setObjectName(i == 0 ? "Hunt1Stored" : "Hunt2Stored");
    }
}

void THuntPage::resizeEvent(QResizeEvent* event)
{
    TPage::resizeEvent(event);
    if (!IsBuilt())
        return;
    huntList_->setGeometry(0, 0, ListWidth, height());
    panel_->setGeometry(ListWidth, 0, width() - ListWidth, height());
}

bool THuntPage::ShowsRecord() const { return panel_->isEnabled(); }

void THuntPage::ShowItem(int slot, int itemId)
{
    // Item 0 is shown as an empty combo.
    const TListMap& items = main_.Maps().Items.Map;
    items_[slot]->SetRow(items.TrimmedRowOf(itemId));
    // An id without a row (no name, a placeholder, beyond the table) also
    // leaves the combo empty; the label says what a Write will replace by 0.
    storedIds_[slot]->setText(itemId != 0 && items.RowOf(itemId) < 0 ? tr("存储值 0x%1").arg(QString::number(itemId, 16).toUpper())
                                                        : QString());
}

void THuntPage::ShowRecord()
{
    const TGameData* data = main_.Data();
    const int entry = huntList_->Row();
    if (!data || entry < 0) {
        panel_->setEnabled(false);
        main_.SetActionsEnabled(false);
        return;
    }
    panel_->setEnabled(true);
    main_.SetActionsEnabled(true);
    ShowItem(0, GetPoachItem1(data, entry));
    ShowItem(1, GetPoachItem2(data, entry));
}

int THuntPage::ItemOfCombo(const TComboList* combo) const
{
    // Combo row r is map row r + 1; no row gives map row 0, item 0.
    const int item = main_.Maps().Items.Map.IdOfTrimmedRow(combo->Row());
    return item > 0 ? item : 0;
}

TStatus THuntPage::WriteRecord()
{
    TGameData* data = main_.Data();
    const int entry = huntList_->Row();
    if (!data || entry < 0)
        return TStatus::Failure(tr("没有选中的怪物种类").toStdString());
    // Item 1 first. Once an entry is written the file holds a listed item
    // or 0, so no replaced id is left to mention.
    if (TStatus status = SetPoachItem1(data, entry, static_cast<uint16_t>(ItemOfCombo(items_[0]))); !status)
        return status;
    storedIds_[0]->clear();
    if (TStatus status = SetPoachItem2(data, entry, static_cast<uint16_t>(ItemOfCombo(items_[1]))); !status)
        return status;
    storedIds_[1]->clear();
    return TStatus::Success();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/ItemStPage.h"

#include "ui/Controls.h"
#include "ui/RowTexts.h"
#include "ui/pages/FormGeometry.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>

using namespace FormGeometry;

namespace {

constexpr int StatusColumns = 7;
// Absorb, nullify, halve, weak and strengthen; strengthen combines with any
// of the others.
constexpr std::string_view ElementKinds[] = {"absorb", "nullify", "halve", "weak", "strengthen"};
constexpr int ExclusiveElementKinds = 4;
constexpr const char* StatusGroups[3] = {"status_permanent", "status_immune", "status_at_start"};

// Form geometry inside the panel.
constexpr int Margin = 8;
constexpr int GridMargin = 2;  // the 7 and 8 columns of the check lists need every pixel
constexpr int BonusColumnWidth = 96;
constexpr int BonusCaptionY = 4;
constexpr int BonusY = 24;
constexpr int BonusWidth = 80;
constexpr int Gap = 6;
constexpr int SourceListWidth = 300;
constexpr int ButtonWidth = 100;

}  // namespace

TItemStPage::TItemStPage(TPageHost& host) : TListPage(host, "SheetItemSt") {}

void TItemStPage::Build()
{
    // Rows "01".."64": row r is attribute r + 1; attribute 0 (none) has no row.
    QStringList attributes;
    for (int attribute = FirstAttrId; attribute <= LastAttrId; ++attribute)
        attributes.append(QString("%1").arg(attribute, 2, 16, QChar('0')).toUpper());
    itemSList_ = new TListBox("ItemSList", attributes, this);
    SetList(itemSList_);
    connect(itemSList_, &TListBox::Clicked, this, &TItemStPage::ShowRecord);

    panel_ = AddPanel("ItemStPanel");
    binder_.emplace(SchemaPart("item_attrs", "attr"));

    struct TBonus {
        const char* UpDown;
        const char* Edit;
        const char* Key;
    };
    const TBonus bonuses[5] = {
        {"UDIAT", "EditIAT", "pa"},   {"UDIMT", "EditIMT", "ma"},     {"UDISP", "EditISP", "speed"},
        {"UDIMV", "EditIMV", "move"}, {"UDIJMP", "EditIJMP", "jump"},
    };
    for (size_t i = 0; i < bonuses_.size(); ++i) {
        const int x = Margin + BonusColumnWidth * static_cast<int>(i);
        QLabel* caption =
            AddCaption(panel_, binder_->Caption(bonuses[i].Key), x, BonusCaptionY, BonusColumnWidth - Gap);
        const TFieldDef& field = binder_->Field(bonuses[i].Key);
        bonuses_[i] = new TSpinner(bonuses[i].UpDown, bonuses[i].Edit, field.Min, field.Max, panel_);
        caption->setBuddy(bonuses_[i]);
        bonuses_[i]->setGeometry(x, BonusY, BonusWidth, ControlHeight);
        binder_->Bind(bonuses_[i], field.Key);
    }

    // The three status sets on an inner page control, row s = status s.
    statusPages_ = new QTabWidget(panel_);
    statusPages_->setObjectName("ItemStatusPages");
    const QString statusTabs[3] = {tr("永久状态"), tr("状态耐性"), tr("战斗初始状态")};
    const char* statusNames[3] = {"SelIStatus1", "SelIStatus2", "SelIStatus3"};
    for (size_t i = 0; i < statusLists_.size(); ++i) {
        statusLists_[i] = new TCheckList(statusNames[i], StatusRowTexts(), StatusColumns, nullptr);
        statusPages_->addTab(statusLists_[i], statusTabs[i]);
        binder_->BindRows(statusLists_[i], GroupKeys(binder_->Part(), StatusGroups[i]));
    }
    const int contentWidth = BonusColumnWidth * 5 - Gap;
    const int statusHeight = statusPages_->tabBar()->sizeHint().height() + statusLists_[0]->FittingHeight() + 4;
    const int statusY = BonusY + ControlHeight + Gap;
    statusPages_->setGeometry(GridMargin, statusY, contentWidth, statusHeight);  // width: resizeEvent

    // Row 5e + k: element e, kind k; each column is one element.
    checkIM_ = new TCheckList("CheckIM", ElementKindRows({tr("吸收"), tr("无效"), tr("半减"), tr("弱点"), tr("强化")}),
                              8, panel_);
    const int elementY = statusY + statusHeight + Gap;
    checkIM_->setGeometry(GridMargin, elementY, contentWidth, checkIM_->FittingHeight());
    // Shown as stored: a record may set one element in several kinds.
    binder_->BindRows(checkIM_, ElementGridKeys(binder_->Part(), ElementKinds));
    connect(checkIM_, &TCheckList::UserToggled, this, &TItemStPage::CheckIMClickCheck);

    const int sourceCaptionY = elementY + checkIM_->FittingHeight() + Gap;
    AddCaption(panel_, tr("拥有该附加数据的物品"), Margin, sourceCaptionY, SourceListWidth);
    itemSrcList_ = new TListBox("ItemSrcList", QStringList(), panel_);
    // Its height follows the page's (resizeEvent).
    itemSrcList_->setGeometry(Margin, sourceCaptionY + ControlHeight, SourceListWidth, 4 * ControlHeight);
    // A click here runs the job page's list handler, as the form has it.
    connect(itemSrcList_, &TListBox::Clicked, this, &TItemStPage::JobListClicked);

    btnToItem_ = new QPushButton(tr("->物品数据"), panel_);
    btnToItem_->setObjectName("BtnToItem");
    btnToItem_->setGeometry(Margin + SourceListWidth + Gap, sourceCaptionY + ControlHeight, ButtonWidth, ButtonHeight);
    connect(btnToItem_, &QPushButton::clicked, this, &TItemStPage::BtnToItemClick);
}

void TItemStPage::resizeEvent(QResizeEvent* event)
{
    TListPage::resizeEvent(event);
    if (!IsBuilt())
        return;
    for (QWidget* grid : {static_cast<QWidget*>(statusPages_), static_cast<QWidget*>(checkIM_)})
        grid->resize(panel_->width() - 2 * GridMargin, grid->height());
    QRect list = itemSrcList_->geometry();
    list.setBottom(panel_->height() - Margin);
    itemSrcList_->setGeometry(list);
}

int TItemStPage::SelectedAttr() const { return itemSList_->Row() + FirstAttrId; }

void TItemStPage::Select(int attrId) { itemSList_->SetRow(attrId - FirstAttrId); }

bool TItemStPage::ShowsRecord() const { return host_.Data() && itemSList_->Row() >= 0 && panel_->isEnabled(); }

void TItemStPage::ShowRecord()
{
    const auto record =
        itemSList_->Row() >= 0 ? PartUnit(host_.Data(), binder_->Part(), SelectedAttr()) : std::span<const uint8_t>();
    if (record.empty()) {
        panel_->setEnabled(false);
        host_.SetActionsEnabled(false);
        return;
    }
    panel_->setEnabled(true);
    host_.SetActionsEnabled(true);
    binder_->Show(host_.Data(), SelectedAttr());
    SelAAddChange();
}

TStatus TItemStPage::WriteRecord()
{
    TGameData* data = host_.Data();
    const int id = SelectedAttr();
    const auto stored = PartUnit(data, binder_->Part(), id);
    if (stored.empty())
        return TStatus::Failure(tr("没有选中的附加数据").toStdString());
    // Every byte comes from the controls; the copy is taken from the data
    // now loaded, so a failed write leaves the loaded record as it was.
    return WritePart(data, binder_->Part(), id, binder_->Changed(stored));
}

void TItemStPage::CheckIMClickCheck(int row)
{
    checkIM_->KeepOneElementKind(row, static_cast<int>(std::size(ElementKinds)), ExclusiveElementKinds);
}

void TItemStPage::SelAAddChange()
{
    QStringList rows;
    itemSrcListIds_.clear();
    if (const TGameData* data = host_.Data()) {
        // With no attribute selected this lists the items without one (0).
        const TNameTable& names = host_.Names().ItemNames;
        for (int id : ItemsWithAttribute(*data, SelectedAttr())) {
            if (static_cast<size_t>(id) >= names.size() || names[static_cast<size_t>(id)].empty())
                continue;
            rows.append(QString::fromStdString(FormatListEntry(id, names[static_cast<size_t>(id)])));
            itemSrcListIds_.push_back(id);
        }
    }
    itemSrcList_->SetRows(rows);
}

void TItemStPage::BtnToItemClick()
{
    const int row = itemSrcList_->Row();
    if (row < 0 || static_cast<size_t>(row) >= itemSrcListIds_.size())
        return;
    // A placeholder item has no row on the item page, which then shows none.
    host_.JumpTo(PageItem, itemSrcListIds_[static_cast<size_t>(row)]);
}

void TItemStPage::NamesChanged() { SelAAddChange(); }

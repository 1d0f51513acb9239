#include "ui/pages/ItemStPage.h"

#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/MainFrm.h"
#include "ui/RowTexts.h"
#include "ui/pages/FormGeometry.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>

using namespace FormGeometry;

namespace {

constexpr int AttributeCount = 100;
constexpr int LastItemId = 315;
constexpr int StatusCount = 40;
constexpr int StatusColumns = 7;
constexpr int ElementKinds = 5;          // absorb, nullify, halve, weak, strengthen
constexpr int ExclusiveElementKinds = 4;  // strengthen combines with any of the others

constexpr size_t StatusFields[3] = {TItemAttr::StatusPermanent, TItemAttr::StatusImmune, TItemAttr::StatusAtStart};
constexpr size_t BonusFields[5] = {TItemAttr::PA, TItemAttr::MA, TItemAttr::Speed, TItemAttr::Move, TItemAttr::Jump};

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

TItemStPage::TItemStPage(TMain& main) : TPage(main, "SheetItemSt") {}

void TItemStPage::Build()
{
    // Rows "01".."64": row r is attribute r + 1; attribute 0 (none) has no row.
    QStringList attributes;
    for (int attribute = 1; attribute <= AttributeCount; ++attribute)
        attributes.append(QString("%1").arg(attribute, 2, 16, QChar('0')).toUpper());
    itemSList_ = new TListBox("ItemSList", attributes, this);
    connect(itemSList_, &TListBox::Clicked, this, &TItemStPage::ShowRecord);

    panel_ = new QWidget(this);
    panel_->setObjectName("ItemStPanel");

    struct TBonus {
        const char* UpDown;
        const char* Edit;
        QString Caption;
        int Maximum;
    };
    const TBonus bonuses[5] = {
        {"UDIAT", "EditIAT", tr("物理AT+"), 255}, {"UDIMT", "EditIMT", tr("魔法AT+"), 255},
        {"UDISP", "EditISP", tr("Speed+"), 255},  {"UDIMV", "EditIMV", tr("Move+"), 127},
        {"UDIJMP", "EditIJMP", tr("Jump+"), 127},
    };
    for (size_t i = 0; i < bonuses_.size(); ++i) {
        const int x = Margin + BonusColumnWidth * static_cast<int>(i);
        AddCaption(panel_, bonuses[i].Caption, x, BonusCaptionY, BonusColumnWidth - Gap);
        bonuses_[i] = new TSpinner(bonuses[i].UpDown, bonuses[i].Edit, 0, bonuses[i].Maximum, panel_);
        bonuses_[i]->setGeometry(x, BonusY, BonusWidth, ControlHeight);
    }

    // The three status sets on an inner page control, row s = status s.
    statusPages_ = new QTabWidget(panel_);
    statusPages_->setObjectName("ItemStatusPages");
    const QString statusTabs[3] = {tr("永久状态"), tr("状态耐性"), tr("战斗初始状态")};
    const char* statusNames[3] = {"SelIStatus1", "SelIStatus2", "SelIStatus3"};
    for (size_t i = 0; i < statusLists_.size(); ++i) {
        statusLists_[i] = new TCheckList(statusNames[i], StatusRowTexts(), StatusColumns, nullptr);
        statusPages_->addTab(statusLists_[i], statusTabs[i]);
    }
    const int contentWidth = BonusColumnWidth * 5 - Gap;
    const int statusHeight = statusPages_->tabBar()->sizeHint().height() + statusLists_[0]->FittingHeight() + 4;
    const int statusY = BonusY + ControlHeight + Gap;
    statusPages_->setGeometry(GridMargin, statusY, contentWidth, statusHeight);  // width: resizeEvent

    // Row 5e + k: element e, kind k; each column is one element.
    checkIM_ = new TCheckList("CheckIM",
                              ElementKindRows({tr("吸收"), tr("无效"), tr("半减"), tr("弱点"), tr("强化")}),
                              8, panel_);
    const int elementY = statusY + statusHeight + Gap;
    checkIM_->setGeometry(GridMargin, elementY, contentWidth, checkIM_->FittingHeight());
    connect(checkIM_, &TCheckList::UserToggled, this, &TItemStPage::CheckIMClickCheck);

    const int sourceCaptionY = elementY + checkIM_->FittingHeight() + Gap;
    AddCaption(panel_, tr("拥有该附加数据的物品"), Margin, sourceCaptionY, SourceListWidth);
    itemSrcList_ = new TListBox("ItemSrcList", QStringList(), panel_);
    // Its height follows the page's (resizeEvent).
    itemSrcList_->setGeometry(Margin, sourceCaptionY + ControlHeight, SourceListWidth, 4 * ControlHeight);
    // A click here runs the job page's list handler, as the form has it.
    connect(itemSrcList_, &TListBox::Clicked, this, [this] { main_.ShowSelectedJob(); });

    btnToItem_ = new QPushButton(tr("->物品数据"), panel_);
    btnToItem_->setObjectName("BtnToItem");
    btnToItem_->setGeometry(Margin + SourceListWidth + Gap, sourceCaptionY + ControlHeight, ButtonWidth,
                            ButtonHeight);
    connect(btnToItem_, &QPushButton::clicked, this, &TItemStPage::BtnToItemClick);
}

void TItemStPage::resizeEvent(QResizeEvent* event)
{
    TPage::resizeEvent(event);
    if (!IsBuilt())
        return;
    itemSList_->setGeometry(0, 0, ListWidth, height());
    panel_->setGeometry(ListWidth, 0, width() - ListWidth, height());
    for (QWidget* grid : {static_cast<QWidget*>(statusPages_), static_cast<QWidget*>(checkIM_)})
        grid->resize(panel_->width() - 2 * GridMargin, grid->height());
    QRect list = itemSrcList_->geometry();
    list.setBottom(panel_->height() - Margin);
    itemSrcList_->setGeometry(list);
}

int TItemStPage::SelectedAttr() const { return itemSList_->Row() + 1; }

void TItemStPage::SelectAttr(int attrId) { itemSList_->SetRow(attrId - 1); }

bool TItemStPage::ShowsRecord() const { return main_.Data() && itemSList_->Row() >= 0 && panel_->isEnabled(); }

void TItemStPage::ShowRecord()
{
    const TGameData* data = main_.Data();
    const TItemAttr* record = data && itemSList_->Row() >= 0 ? GetItemAttr(data, SelectedAttr()) : nullptr;
    if (!record) {
        panel_->setEnabled(false);
        main_.SetActionsEnabled(false);
        return;
    }
    panel_->setEnabled(true);
    main_.SetActionsEnabled(true);

    for (size_t i = 0; i < bonuses_.size(); ++i)
        bonuses_[i]->SetPosition((*record)[BonusFields[i]]);
    for (size_t i = 0; i < statusLists_.size(); ++i)
        statusLists_[i]->ShowBits(record->Field(StatusFields[i], 5), 0, 0, StatusCount);
    // Shown as stored: a record may set one element in several kinds.
    checkIM_->ShowElementKinds(record->Field(TItemAttr::ElementAbsorb, ElementKinds));
    SelAAddChange();
}

TStatus TItemStPage::WriteRecord()
{
    TGameData* data = main_.Data();
    const int id = SelectedAttr();
    if (!data || id < 1)
        return TStatus::Failure(tr("没有选中的附加数据").toStdString());
    // Every byte comes from the controls; the copy is taken from the data
    // now loaded, so a failed write leaves the loaded record as it was.
    TItemAttr record = *GetItemAttr(data, id);
    for (size_t i = 0; i < bonuses_.size(); ++i)
        record[BonusFields[i]] = bonuses_[i]->PositionByte();
    for (size_t i = 0; i < statusLists_.size(); ++i)
        statusLists_[i]->StoreBits(record.Field(StatusFields[i], 5), 0, 0, StatusCount);
    checkIM_->StoreElementKinds(record.Field(TItemAttr::ElementAbsorb, ElementKinds));
    return SetItemAttr(data, id, record);
}

void TItemStPage::CheckIMClickCheck(int row) { checkIM_->KeepOneElementKind(row, ElementKinds, ExclusiveElementKinds); }

void TItemStPage::SelAAddChange()
{
    QStringList rows;
    itemSrcListIds_.clear();
    if (const TGameData* data = main_.Data()) {
        // With no attribute selected this lists the items without one (0).
        const int attribute = SelectedAttr();
        const TNameTable& names = main_.Names().ItemNames;
        for (int id = 1; id <= LastItemId && static_cast<size_t>(id) < names.size(); ++id) {
            const std::string& name = names[static_cast<size_t>(id)];
            if (name.empty() || (*GetItemRecord(data, id))[TItemRecord::Attribute] != attribute)
                continue;
            rows.append(QString::fromStdString(FormatListEntry(id, name)));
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
    main_.JumpToItem(itemSrcListIds_[static_cast<size_t>(row)]);
}

#include "ui/pages/ItemPage.h"

#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/MainFrm.h"
#include "ui/RowTexts.h"
#include "ui/pages/FormGeometry.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QStringListModel>

using namespace FormGeometry;

namespace {

// Period byte: 1..14 is that period; 20 means never and every other value
// reads as never. Row 0 of the period combo is "never".
constexpr int PeriodNever = 20;
constexpr int PeriodCount = 14;
constexpr int AttributeCount = 100;
// An attribute byte without a row (above 100) goes back as 255.
constexpr uint8_t AttributeWithoutRow = 255;
// Prices are edited in 0..32767; a stored price above that widens the range
// while its item is shown, so the spinner shows the true figure and a Write
// keeps it.
constexpr int PriceMaximum = 32767;
constexpr int WidePriceMaximum = 65535;

int PeriodRow(uint8_t period) { return period >= 1 && period <= PeriodCount ? period : 0; }
uint8_t PeriodOfRow(int row) { return static_cast<uint8_t>(row >= 1 && row <= PeriodCount ? row : PeriodNever); }
int AttributeRow(uint8_t attribute) { return attribute <= AttributeCount ? attribute : -1; }
uint8_t AttributeOfRow(int row) { return row >= 0 ? static_cast<uint8_t>(row) : AttributeWithoutRow; }


// The kind tables of 16-bit words: the first block serves ids below 256,
// the second the ids from 256 on.
struct TWordTable {
    TItemKind Kind;
    int FirstId;
    int LastId;
    int (*Get)(const TGameData*, int);
    TStatus (*Set)(TGameData*, int, uint16_t);
};
constexpr TWordTable WordTables[] = {
    {TItemKind::Shield, 128, 143, GetShield, SetShield},
    {TItemKind::Armour, 144, 207, GetArmour, SetArmour},
    {TItemKind::Accessory, 208, 239, GetAccessory, SetAccessory},
    {TItemKind::Shield, 288, 291, GetShield2, SetShield2},
    {TItemKind::Armour, 292, 307, GetArmour2, SetArmour2},
    {TItemKind::Accessory, 308, 315, GetAccessory2, SetAccessory2},
};

const TWordTable* WordTableOf(int itemId)
{
    for (const TWordTable& table : WordTables)
        if (itemId >= table.FirstId && itemId <= table.LastId)
            return &table;
    return nullptr;
}

// Weapons 0..127 are in the first block, 256..287 in the second.
constexpr int SecondBlockFirstId = 256;

const TWeapon* WeaponOf(const TGameData* data, int itemId)
{
    return itemId < SecondBlockFirstId ? GetWeapon(data, itemId) : GetWeapon2(data, itemId - SecondBlockFirstId);
}

TStatus SetWeaponOf(TGameData* data, int itemId, const TWeapon& weapon)
{
    return itemId < SecondBlockFirstId ? SetWeapon(data, itemId, weapon)
                                       : SetWeapon2(data, itemId - SecondBlockFirstId, weapon);
}

// Form geometry of a panel: a column of captions and controls at the left,
// check lists at the right.
constexpr int CaptionX = 12;
constexpr int CaptionWidth = 140;
constexpr int ControlX = 156;
constexpr int ControlWidth = 80;
constexpr int RowStep = 26;
constexpr int FirstRowY = 12;
constexpr int KindRowY = 130;  // first row of the kind's spinners
constexpr int CheckListY = FirstRowY + ControlHeight + 2;
constexpr int CheckListWidth = 108;
constexpr int JumpButtonWidth = 100;

int RowY(int first, int row) { return first + RowStep * row; }

// A captioned spinner 0..maximum on row `row` of the kind's controls.
TSpinner* AddKindSpinner(QWidget* panel, const QString& caption, const char* upDown, const char* edit, int maximum,
                         int row)
{
    AddCaption(panel, caption, CaptionX, RowY(KindRowY, row), CaptionWidth);
    auto* spinner = new TSpinner(upDown, edit, 0, maximum, panel);
    spinner->setGeometry(ControlX, RowY(KindRowY, row), ControlWidth, ControlHeight);
    return spinner;
}

}  // namespace

TItemPage::TItemPage(TMain& main) : TPage(main, "SheetItem") {}

void TItemPage::Build()
{
    itemList_ = new TListBox("ItemList", main_.Rows().ItemsWithoutNone, this);
    connect(itemList_, &TListBox::Clicked, this, &TItemPage::ShowRecord);

    QStringList periods{tr("不出现")};
    for (int period = 1; period <= PeriodCount; ++period)
        periods.append(QString("%1").arg(period, 2, 16, QChar('0')).toUpper());
    periodRows_ = new QStringListModel(periods, this);
    QStringList attributes{tr("无")};
    for (int attribute = 1; attribute <= AttributeCount; ++attribute)
        attributes.append(QString("%1").arg(attribute, 2, 16, QChar('0')).toUpper());
    attributeRows_ = new QStringListModel(attributes, this);

    BuildWeaponPanel();
    BuildShieldPanel();
    BuildArmourPanel();
    BuildConsumablePanel();
    ShowPanel(-1);
}

TItemPage::TCommonControls& TItemPage::BuildPanel(TPanel which, const char* panelName, const char* priceUpDown,
                                                  const char* priceEdit, const char* period, const char* attribute,
                                                  const char* button)
{
    TCommonControls& common = panels_[which];
    common.Panel = new QWidget(this);
    common.Panel->setObjectName(panelName);
    QWidget* panel = common.Panel;

    AddCaption(panel, tr("售价"), CaptionX, RowY(FirstRowY, 0), CaptionWidth);
    common.Price = new TSpinner(priceUpDown, priceEdit, 0, PriceMaximum, panel);
    common.Price->setGeometry(ControlX, RowY(FirstRowY, 0), ControlWidth, ControlHeight);

    AddCaption(panel, tr("遭遇战敌方装备出现时期"), CaptionX, RowY(FirstRowY, 1), CaptionWidth);
    common.Period = new TComboList(period, periodRows_, panel);
    common.Period->setGeometry(ControlX, RowY(FirstRowY, 1), ControlWidth, ControlHeight);

    AddCaption(panel, tr("附加数据"), CaptionX, RowY(FirstRowY, 2), CaptionWidth);
    common.Attribute = new TComboList(attribute, attributeRows_, panel);
    common.Attribute->setGeometry(ControlX, RowY(FirstRowY, 2), ControlWidth, ControlHeight);
    // A user change lists again the items that carry the attribute shown on
    // the attribute page (the list reads the records in memory, so it does
    // not follow this combo until the item is written).
    connect(common.Attribute, &QComboBox::activated, this, [this] { main_.RebuildItemsWithAttr(); });

    common.ToAttribute = new QPushButton(tr("->物品附加数据"), panel);
    common.ToAttribute->setObjectName(button);
    common.ToAttribute->setGeometry(ControlX, RowY(FirstRowY, 3), JumpButtonWidth, ButtonHeight);
    TComboList* combo = common.Attribute;
    connect(common.ToAttribute, &QPushButton::clicked, this, [this, combo] {
        // The combo's current row, written or not; row 0 is "none".
        if (combo->Row() > 0)
            main_.JumpToItemAttr(combo->Row());
    });
    return common;
}

void TItemPage::BuildWeaponPanel()
{
    QWidget* panel = BuildPanel(WeaponPanel, "ItemWPanel", "UDPrice", "EditPrice", "SelAppear", "SelAdd",
                                "BtnToItemS")
                         .Panel;
    udWRange_ = AddKindSpinner(panel, tr("攻击距离"), "UDWRange", "EditWRange", 255, 0);
    udWp_ = AddKindSpinner(panel, tr("武器威力"), "UDWp", "EditWp", 99, 1);
    udWEv_ = AddKindSpinner(panel, tr("武器格挡"), "UDWEv", "EditWEv", 99, 2);

    // Row i of both lists is mask 0x80 >> i of its byte.
    const int flagsX = ControlX + JumpButtonWidth + 8;
    AddCaption(panel, tr("武器类型"), flagsX, FirstRowY, CheckListWidth);
    checkWFlag_ = new TCheckList("CheckWFlag",
                                 {tr("近战武器"), tr("穿击武器"), tr("直线射击武器"), tr("曲线射击武器"),
                                  tr("二刀流可"), tr("两手持可"), tr("物攻武器"), tr("两手专用")},
                                 1, panel);
    checkWFlag_->setGeometry(flagsX, CheckListY, CheckListWidth, checkWFlag_->FittingHeight());

    const int elementsX = flagsX + CheckListWidth + 8;
    AddCaption(panel, tr("魔法属性"), elementsX, FirstRowY, CheckListWidth);
    checkWAtt_ = new TCheckList("CheckWAtt", ElementAttributeTexts(), 1, panel);
    checkWAtt_->setGeometry(elementsX, CheckListY, CheckListWidth, checkWAtt_->FittingHeight());
}

void TItemPage::BuildShieldPanel()
{
    QWidget* panel = BuildPanel(ShieldPanel, "ItemSPanel", "UDSPrice", "EditSPrice", "SelSAppear", "SelSAdd",
                                "BtnSToItemS")
                         .Panel;
    udPEV_ = AddKindSpinner(panel, tr("物理闪避"), "UDPEV", "EditPEV", 99, 0);
    udMEV_ = AddKindSpinner(panel, tr("魔法闪避"), "UDMEV", "EditMEV", 99, 1);
}

void TItemPage::BuildArmourPanel()
{
    QWidget* panel = BuildPanel(ArmourPanel, "ItemAPanel", "UDAPrice", "EditAPrice", "SelAAppear", "SelAAdd",
                                "BtnAToItemS")
                         .Panel;
    udHPP_ = AddKindSpinner(panel, tr("HP+"), "UDHPP", "EditHPP", 255, 0);
    udMPP_ = AddKindSpinner(panel, tr("MP+"), "UDMPP", "EditMPP", 255, 1);
}

void TItemPage::BuildConsumablePanel()
{
    BuildPanel(ConsumablePanel, "ItemIPanel", "UDIPrice", "EditIPrice", "SelIAppear", "SelIAdd", "BtnIToItemS");
}

void TItemPage::resizeEvent(QResizeEvent* event)
{
    TPage::resizeEvent(event);
    if (!IsBuilt())
        return;
    // The list runs down the left edge; the panels fill the rest.
    itemList_->setGeometry(0, 0, ListWidth, height());
    for (const TCommonControls& common : panels_)
        common.Panel->setGeometry(ListWidth, 0, width() - ListWidth, height());
}

void TItemPage::ShowPanel(int which)
{
    for (int i = 0; i < PanelCount; ++i)
        panels_[static_cast<size_t>(i)].Panel->setVisible(i == which);
}

int TItemPage::ShownPanel() const
{
    for (int i = 0; i < PanelCount; ++i)
        if (!panels_[static_cast<size_t>(i)].Panel->isHidden())
            return i;
    return -1;
}

bool TItemPage::ShowsRecord() const { return ShownPanel() >= 0; }

int TItemPage::SelectedItem() const
{
    // ItemList leaves out the map's row 0, item 0.
    return main_.Maps().Items.Map.IdOfTrimmedRow(itemList_->Row());
}

void TItemPage::SelectItem(int itemId)
{
    // Item 0 and items without a row clear the selection.
    itemList_->SetRow(main_.Maps().Items.Map.TrimmedRowOf(itemId));
}

int TItemPage::PanelOfKind(TItemKind kind)
{
    switch (kind) {
    case TItemKind::Weapon: return WeaponPanel;
    case TItemKind::Shield:
    case TItemKind::Accessory: return ShieldPanel;  // both carry an evade word
    case TItemKind::Armour: return ArmourPanel;
    case TItemKind::Consumable: return ConsumablePanel;
    case TItemKind::None: break;
    }
    return -1;
}

void TItemPage::ShowRecord()
{
    const TGameData* data = main_.Data();
    const int id = SelectedItem();
    const int panel = id >= 0 ? PanelOfKind(ItemKind(id)) : -1;
    const TItemRecord* record = data && id >= 0 ? GetItemRecord(data, id) : nullptr;
    if (!record || panel < 0) {
        ShowPanel(-1);
        main_.SetActionsEnabled(false);
        return;
    }
    main_.SetActionsEnabled(true);

    switch (panel) {
    case WeaponPanel: {
        const TWeapon& weapon = *WeaponOf(data, id);
        udWRange_->SetPosition(weapon[TWeapon::Range]);
        checkWFlag_->ShowByte(weapon[TWeapon::Flags]);
        udWp_->SetPosition(weapon[TWeapon::Power]);
        udWEv_->SetPosition(weapon[TWeapon::Evade]);
        checkWAtt_->ShowByte(weapon[TWeapon::Elements]);
        break;
    }
    case ShieldPanel:
    case ArmourPanel: {
        // Low byte: physical evade or HP bonus; high byte: magic evade or MP bonus.
        const TWordTable& table = *WordTableOf(id);
        const uint16_t word = static_cast<uint16_t>(table.Get(data, id - table.FirstId));
        (panel == ShieldPanel ? udPEV_ : udHPP_)->SetPosition(LowByte(word));
        (panel == ShieldPanel ? udMEV_ : udMPP_)->SetPosition(HighByte(word));
        break;
    }
    default:
        break;
    }
    ShowCommon(panels_[static_cast<size_t>(panel)], *record);
    ShowPanel(panel);
}

void TItemPage::ShowCommon(const TCommonControls& common, const TItemRecord& record)
{
    const int price = record.U16(TItemRecord::Price);
    common.Price->setRange(0, price > PriceMaximum ? WidePriceMaximum : PriceMaximum);
    common.Price->SetPosition(price);
    common.Period->SetRow(PeriodRow(record[TItemRecord::Period]));
    common.Attribute->SetRow(AttributeRow(record[TItemRecord::Attribute]));
}

void TItemPage::StoreCommon(const TCommonControls& common, TItemRecord& record) const
{
    record.SetU16(TItemRecord::Price, static_cast<uint16_t>(common.Price->Position()));
    record[TItemRecord::Period] = PeriodOfRow(common.Period->Row());
    record[TItemRecord::Attribute] = AttributeOfRow(common.Attribute->Row());
}

TStatus TItemPage::WriteKindEntry(int itemId, int panel)
{
    TGameData* data = main_.Data();
    switch (panel) {
    case WeaponPanel: {
        TWeapon weapon = *WeaponOf(data, itemId);
        weapon[TWeapon::Range] = udWRange_->PositionByte();
        weapon[TWeapon::Flags] = checkWFlag_->ByteOfRows();
        weapon[TWeapon::Power] = udWp_->PositionByte();
        weapon[TWeapon::Evade] = udWEv_->PositionByte();
        weapon[TWeapon::Elements] = checkWAtt_->ByteOfRows();
        return SetWeaponOf(data, itemId, weapon);
    }
    case ShieldPanel:
    case ArmourPanel: {
        const TWordTable& table = *WordTableOf(itemId);
        const uint16_t word = panel == ShieldPanel ? MakeWord(udPEV_->PositionByte(), udMEV_->PositionByte())
                                                   : MakeWord(udHPP_->PositionByte(), udMPP_->PositionByte());
        return table.Set(data, itemId - table.FirstId, word);
    }
    default:
        return TStatus::Success();  // consumables have no kind entry
    }
}

TStatus TItemPage::WriteRecord()
{
    TGameData* data = main_.Data();
    const int id = SelectedItem();
    const int panel = ShownPanel();
    if (!data || id < 0 || panel < 0 || panel != PanelOfKind(ItemKind(id)))
        return TStatus::Failure(tr("没有选中的物品").toStdString());
    // Both records are taken afresh from the data now loaded; a failed write
    // leaves them as they were.
    if (TStatus status = WriteKindEntry(id, panel); !status)
        return status;
    TItemRecord record = *GetItemRecord(data, id);
    StoreCommon(panels_[static_cast<size_t>(panel)], record);
    return SetItemRecord(data, id, record);
}

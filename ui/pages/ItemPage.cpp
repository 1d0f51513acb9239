// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/ItemPage.h"

#include "ui/Controls.h"
#include "ui/RowTexts.h"
#include "ui/pages/FormGeometry.h"

#include <QPushButton>
#include <QStringListModel>

using namespace FormGeometry;

namespace {

// Form geometry of a panel: a column of captions and controls at the left,
// check lists at the right.
constexpr int CaptionX = 12;
constexpr int CaptionWidth = 140;
constexpr int ControlX = 156;
constexpr int ControlWidth = 80;
constexpr int RowStep = 26;
constexpr int FirstRowY = 12;
// Clears the four shared rows above it: the jump button on row 3 starts at 12 + 26 * 3 = 90 and,
// 22 high, ends at 112. A fifth shared row would run from 116 to 136 and overlap the first kind
// spinner, so this has to move down with it.
constexpr int KindRowY = 130;  // first row of the kind's spinners
// 12 + 20 + 2 = 34, just below the list's caption, which sits on the first row and is
// ControlHeight high.
constexpr int CheckListY = FirstRowY + ControlHeight + 2;
constexpr int CheckListWidth = 108;
constexpr int JumpButtonWidth = 100;

// Counts rows from 0 within a block: row 2 of the kind's block is at 130 + 26 * 2 = 182.
int RowY(int first, int row) { return first + RowStep * row; }

// A captioned spinner over a field of the kind entry on row `row` of the
// kind's controls, with the field's range.
TSpinner* AddKindSpinner(QWidget* panel, TBinder& kind, const char* upDown, const char* edit, const char* key, int row)
{
    QLabel* caption = AddCaption(panel, kind.Caption(key), CaptionX, RowY(KindRowY, row), CaptionWidth);
    // The schema's limits become the spinner's, so key has to name a field of the part this binder
    // was made from.
    const TFieldDef& field = kind.Field(key);
    auto* spinner = new TSpinner(upDown, edit, field.Min, field.Max, panel);
    caption->setBuddy(spinner);
    spinner->setGeometry(ControlX, RowY(KindRowY, row), ControlWidth, ControlHeight);
    // Once bound, the spinner needs no code of its own in ShowRecord or WriteKindEntry: both go
    // through the binder.
    kind.Bind(spinner, key);
    return spinner;
}

}  // namespace

TItemPage::TItemPage(TPageHost& host) : TListPage(host, "SheetItem") {}

void TItemPage::Build()
{
    itemList_ = new TListBox("ItemList", host_.Rows().ItemsWithoutNone, this);
    SetList(itemList_);
    connect(itemList_, &TListBox::Clicked, this, &TItemPage::ShowRecord);

    // Row 0 of both lists is "never" and "none"; row r stands for r.
    QStringList periods{tr("不出现")};
    // The row count includes row 0, so the last period listed is the count less one. Texts are two
    // upper-case hex digits: period 10 reads 0A, period 16 reads 10.
    for (int period = 1; period < ChoiceRowCount(TRowSet::Periods); ++period)
        periods.append(QString("%1").arg(period, 2, 16, QChar('0')).toUpper());
    // One model serves the period combos of all four panels, as attributeRows_ does for the
    // attributes. Both have to exist before the panels are built, because BuildPanel hands them to
    // the combos.
    periodRows_ = new QStringListModel(periods, this);
    QStringList attributes{tr("无")};
    // A row equals its attribute number only while FirstAttrId is 1. The jump button relies on
    // this, passing the combo's row to the attribute page as the id.
    for (int attribute = FirstAttrId; attribute <= LastAttrId; ++attribute)
        attributes.append(QString("%1").arg(attribute, 2, 16, QChar('0')).toUpper());
    attributeRows_ = new QStringListModel(attributes, this);

    BuildWeaponPanel();
    BuildShieldPanel();
    BuildArmourPanel();
    BuildConsumablePanel();
    // Comes last because ShowPanel touches the widget of every panel. No panel has index -1, so
    // all are hidden until an item is shown.
    ShowPanel(-1);
}

// Builds what every kind of item has: price, period, attribute and the jump button, bound to a
// Record binder of this panel's own. Kind stays empty; the caller fills it where the kind has an
// entry of its own. The reference returned points into panels_, so what a caller adds through it
// stays with the page.
TItemPage::TCommonControls& TItemPage::BuildPanel(TPanel which, const char* panelName, const char* priceUpDown,
                                                  const char* priceEdit, const char* period, const char* attribute,
                                                  const char* button)
{
    TCommonControls& common = panels_[which];
    common.Panel = AddPanel(panelName);
    QWidget* panel = common.Panel;
    common.Record.emplace(SchemaPart("items", "item"));
    const TFieldDef& price = common.Record->Field("price");

    QLabel* priceCaption =
        AddCaption(panel, common.Record->Caption("price"), CaptionX, RowY(FirstRowY, 0), CaptionWidth);
    common.Price = new TSpinner(priceUpDown, priceEdit, price.Min, price.Max, panel);
    priceCaption->setBuddy(common.Price);
    common.Price->setGeometry(ControlX, RowY(FirstRowY, 0), ControlWidth, ControlHeight);

    QLabel* periodCaption =
        AddCaption(panel, common.Record->Caption("period"), CaptionX, RowY(FirstRowY, 1), CaptionWidth);
    common.Period = new TComboList(period, periodRows_, panel);
    periodCaption->setBuddy(common.Period);
    common.Period->setGeometry(ControlX, RowY(FirstRowY, 1), ControlWidth, ControlHeight);

    QLabel* attributeCaption =
        AddCaption(panel, common.Record->Caption("attribute"), CaptionX, RowY(FirstRowY, 2), CaptionWidth);
    common.Attribute = new TComboList(attribute, attributeRows_, panel);
    attributeCaption->setBuddy(common.Attribute);
    common.Attribute->setGeometry(ControlX, RowY(FirstRowY, 2), ControlWidth, ControlHeight);
    // A user change lists again the items that carry the attribute shown on
    // the attribute page (the list reads the records in memory, so it does
    // not follow this combo until the item is written).
    connect(common.Attribute, &QComboBox::activated, this, &TItemPage::AttributeChanged);

    common.ToAttribute = new QPushButton(tr("->物品附加数据"), panel);
    common.ToAttribute->setObjectName(button);
    common.ToAttribute->setGeometry(ControlX, RowY(FirstRowY, 3), JumpButtonWidth, ButtonHeight);
    // The lambda copies this pointer, so each panel's button reads the combo of its own panel.
    TComboList* combo = common.Attribute;
    connect(common.ToAttribute, &QPushButton::clicked, this, [this, combo] {
        // The combo's current row, written or not; row 0 is "none".
        if (combo->Row() > 0)
            host_.JumpTo(PageItemSt, combo->Row());
    });

    common.Record->Bind(common.Price, "price");
    common.Record->BindChoice(common.Period, "period");
    common.Record->BindChoice(common.Attribute, "attribute");
    return common;
}

void TItemPage::BuildWeaponPanel()
{
    TCommonControls& common =
        BuildPanel(WeaponPanel, "ItemWPanel", "UDPrice", "EditPrice", "SelAppear", "SelAdd", "BtnToItemS");
    QWidget* panel = common.Panel;
    // Has to be filled before the spinners are added, since they take their captions and ranges
    // from it.
    TBinder& kind = common.Kind.emplace(SchemaPart("items", "weapon"));
    udWRange_ = AddKindSpinner(panel, kind, "UDWRange", "EditWRange", "range", 0);
    udWp_ = AddKindSpinner(panel, kind, "UDWp", "EditWp", "power", 1);
    udWEv_ = AddKindSpinner(panel, kind, "UDWEv", "EditWEv", "evade", 2);

    // Row i of both lists is flag i of its group, in the schema's order.
    const int flagsX = ControlX + JumpButtonWidth + 8;
    AddCaption(panel, tr("武器类型"), flagsX, FirstRowY, CheckListWidth);
    // Captions are matched to flags by position alone: one inserted or moved here without the same
    // change in the schema's group would label the wrong bit.
    checkWFlag_ = new TCheckList("CheckWFlag",
                                 {tr("近战武器"), tr("穿击武器"), tr("直线射击武器"), tr("曲线射击武器"),
                                  tr("二刀流可"), tr("两手持可"), tr("物攻武器"), tr("两手专用")},
                                 1, panel);
    checkWFlag_->setGeometry(flagsX, CheckListY, CheckListWidth, checkWFlag_->FittingHeight());

    // 156 + 100 + 8 puts the flags at 264, and 264 + 108 + 8 puts this column at 380. It ends at
    // 488, within the 494 of PanelWidth.
    const int elementsX = flagsX + CheckListWidth + 8;
    AddCaption(panel, tr("魔法属性"), elementsX, FirstRowY, CheckListWidth);
    checkWAtt_ = new TCheckList("CheckWAtt", ElementAttributeTexts(), 1, panel);
    checkWAtt_->setGeometry(elementsX, CheckListY, CheckListWidth, checkWAtt_->FittingHeight());
    kind.BindRows(checkWFlag_, GroupKeys(kind.Part(), "weapon"));
    kind.BindRows(checkWAtt_, GroupKeys(kind.Part(), "element"));
}

void TItemPage::BuildShieldPanel()
{
    // Shields and accessories: the evade word.
    TCommonControls& common =
        BuildPanel(ShieldPanel, "ItemSPanel", "UDSPrice", "EditSPrice", "SelSAppear", "SelSAdd", "BtnSToItemS");
    TBinder& kind = common.Kind.emplace(SchemaPart("items", "evade"));
    udPEV_ = AddKindSpinner(common.Panel, kind, "UDPEV", "EditPEV", "phys_evade", 0);
    udMEV_ = AddKindSpinner(common.Panel, kind, "UDMEV", "EditMEV", "magic_evade", 1);
}

void TItemPage::BuildArmourPanel()
{
    // Head and body armour: the bonus word.
    TCommonControls& common =
        BuildPanel(ArmourPanel, "ItemAPanel", "UDAPrice", "EditAPrice", "SelAAppear", "SelAAdd", "BtnAToItemS");
    TBinder& kind = common.Kind.emplace(SchemaPart("items", "bonus"));
    udHPP_ = AddKindSpinner(common.Panel, kind, "UDHPP", "EditHPP", "hp_bonus", 0);
    udMPP_ = AddKindSpinner(common.Panel, kind, "UDMPP", "EditMPP", "mp_bonus", 1);
}

void TItemPage::BuildConsumablePanel()
{
    // Kind is left empty here, which ShowRecord and WriteKindEntry both test for.
    BuildPanel(ConsumablePanel, "ItemIPanel", "UDIPrice", "EditIPrice", "SelIAppear", "SelIAdd", "BtnIToItemS");
}

// The visible panel is also the page's state: ShowsRecord and WriteRecord learn from it, through
// ShownPanel, whether a record is shown and of which kind.
void TItemPage::ShowPanel(int which)
{
    for (int i = 0; i < PanelCount; ++i)
        panels_[static_cast<size_t>(i)].Panel->setVisible(i == which);
}

int TItemPage::ShownPanel() const
{
    // isHidden tells only whether the panel itself was hidden. isVisible would also be false while
    // a parent is hidden, and a shown record would then count as none.
    for (int i = 0; i < PanelCount; ++i)
        if (!panels_[static_cast<size_t>(i)].Panel->isHidden())
            return i;
    return -1;
}

bool TItemPage::ShowsRecord() const { return ShownPanel() >= 0; }

// Row 0 of the list is row 1 of the map, hence the trimmed lookup. Callers take a negative id as
// no selection.
int TItemPage::SelectedItem() const
{
    // ItemList leaves out the map's row 0, item 0.
    return host_.Maps().Items.Map.IdOfTrimmedRow(itemList_->Row());
}

void TItemPage::Select(int itemId)
{
    // Item 0 and items without a row clear the selection.
    itemList_->SetRow(host_.Maps().Items.Map.TrimmedRowOf(itemId));
}

// Several kinds may share a panel, so compare panels rather than kinds to tell whether the
// controls fit an item. A result of -1 means the item has nothing to edit.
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
    const TGameData* data = host_.Data();
    const int id = SelectedItem();
    const int panel = id >= 0 ? PanelOfKind(ItemKind(id)) : -1;
    const TCommonControls* common = panel >= 0 ? &panels_[static_cast<size_t>(panel)] : nullptr;
    // Fetched only to learn whether there is a record to show; the binders read the values
    // themselves by id. With no selection, or a kind without a panel, the span stays empty and the
    // page is cleared below.
    const auto record = common ? PartUnit(data, common->Record->Part(), id) : std::span<const uint8_t>();
    if (record.empty()) {
        ShowPanel(-1);
        host_.SetActionsEnabled(false);
        return;
    }
    host_.SetActionsEnabled(true);

    if (common->Kind)
        common->Kind->Show(data, id);
    common->Record->Show(data, id);
    ShowPanel(panel);
}

// Changed starts from the entry's present bytes and puts the bound controls' values into them, and
// WritePart stores the result. The entry is addressed by item id, as the common record is.
TStatus TItemPage::WriteKindEntry(int itemId, int panel)
{
    const TCommonControls& common = panels_[static_cast<size_t>(panel)];
    if (!common.Kind)
        return TStatus::Success();  // consumables have no kind entry
    TGameData* data = host_.Data();
    const TPartDef& part = common.Kind->Part();
    return WritePart(data, part, itemId, common.Kind->Changed(PartUnit(data, part, itemId)));
}

TStatus TItemPage::WriteRecord()
{
    TGameData* data = host_.Data();
    const int id = SelectedItem();
    const int panel = ShownPanel();
    // The panel test refuses a selection whose kind differs from the controls shown, such as a
    // shield selected while the weapon panel is up. It compares panels, not ids, so ShowRecord has
    // to have run for the selected item first.
    if (!data || id < 0 || panel < 0 || panel != PanelOfKind(ItemKind(id)))
        return TStatus::Failure(tr("没有选中的物品").toStdString());
    // Both entries are taken afresh from the data now loaded; a failed write
    // leaves them as they were.
    if (TStatus status = WriteKindEntry(id, panel); !status)
        return status;
    // Reached only when the kind entry was written or there is none to write. Record is filled for
    // every panel by BuildPanel, so it needs no test as Kind does.
    const TBinder& record = *panels_[static_cast<size_t>(panel)].Record;
    return WritePart(data, record.Part(), id, record.Changed(PartUnit(data, record.Part(), id)));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The item page: one item at a time, on the panel of its kind (weapon,
// shield or accessory, armour, consumable), with the price, period and
// attribute that every item record carries.

#include "data/Schema.h"
#include "ui/Binder.h"
#include "ui/Page.h"

#include <array>
#include <optional>

class QPushButton;
class QStringListModel;
class TCheckList;
class TComboList;
class TListBox;
class TSpinner;

class TItemPage : public TListPage {
    Q_OBJECT
public:
    explicit TItemPage(TPageHost& host);

    // ItemListClick: shows the selected item on its kind's panel, or hides
    // every panel when no item is selected or no file is loaded.
    void ShowRecord() override;
    // Writes the kind entry, then the item record.
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    // Selects the row of an item id in ItemList (quietly); no row when it has none.
    void Select(int itemId) override;

signals:
    // The user chose another attribute: the attribute page lists again the
    // items that carry the attribute it shows.
    void AttributeChanged();

protected:
    void Build() override;

private:
    // The controls that every panel has: the item record's price, period and
    // attribute, and the jump to the attribute.
    struct TCommonControls {
        QWidget* Panel = nullptr;
        TSpinner* Price = nullptr;
        TComboList* Period = nullptr;
        TComboList* Attribute = nullptr;
        QPushButton* ToAttribute = nullptr;
        std::optional<TBinder> Record;  // the item record's fields
        std::optional<TBinder> Kind;    // the kind entry's fields; none for consumables
    };
    enum TPanel { WeaponPanel, ShieldPanel, ArmourPanel, ConsumablePanel, PanelCount };

    void BuildWeaponPanel();
    void BuildShieldPanel();
    void BuildArmourPanel();
    void BuildConsumablePanel();
    // Creates a panel with its common controls; names are those of the form
    // ("ItemWPanel", "UDPrice", "EditPrice", "SelAppear", "SelAdd", "BtnToItemS").
    TCommonControls& BuildPanel(TPanel which, const char* panelName, const char* priceUpDown, const char* priceEdit,
                                const char* period, const char* attribute, const char* button);
    static int PanelOfKind(TItemKind kind);  // -1 for an id outside the item table
    void ShowPanel(int which);               // -1 hides all
    int ShownPanel() const;
    int SelectedItem() const;  // the item id of the selected row, -1 without one

    TStatus WriteKindEntry(int itemId, int panel);

    TListBox* itemList_ = nullptr;
    QStringListModel* periodRows_ = nullptr;
    QStringListModel* attributeRows_ = nullptr;
    std::array<TCommonControls, PanelCount> panels_{};

    // Weapon panel.
    TSpinner* udWRange_ = nullptr;
    TCheckList* checkWFlag_ = nullptr;
    TSpinner* udWp_ = nullptr;
    TSpinner* udWEv_ = nullptr;
    TCheckList* checkWAtt_ = nullptr;
    // Shield and accessory panel.
    TSpinner* udPEV_ = nullptr;
    TSpinner* udMEV_ = nullptr;
    // Armour panel.
    TSpinner* udHPP_ = nullptr;
    TSpinner* udMPP_ = nullptr;
};

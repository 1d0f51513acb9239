// SPDX-License-Identifier: GPL-3.0-or-later
// The item page, driven through its controls on synthetic executables; every
// check reads the file's bytes or what the controls show.

#include "ItemFixture.h"

#include "base/FileIO.h"
#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/pages/ItemPage.h"

#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace ItemOffsets;

namespace {

const char* const PanelNames[] = {"ItemWPanel", "ItemSPanel", "ItemAPanel", "ItemIPanel"};

// Clicks the ItemList row of an item and checks that the row is that item's.
bool ShowItem(TWindow& window, int id)
{
    const int row = window.Main->Maps().Items.Map.IdToRow.at(static_cast<size_t>(id)) - 1;
    auto* list = window.Find<TListBox>("ItemList");
    if (row < 0 || !list || !list->RowText(row).startsWith(HexId(id) + ' ')) {
        qWarning("item %d has no row of its own in ItemList", id);
        return false;
    }
    window.ClickRow("ItemList", row);
    return list->Row() == row;
}

QString VisiblePanels(TWindow& window)
{
    QStringList shown;
    for (const char* name : PanelNames)
        if (window.Find<QWidget>(name)->isVisible())
            shown.append(name);
    return shown.join(',');
}

int CurrentPage(TWindow& window) { return window.Find<QTabWidget>("Pages")->currentIndex(); }

}  // namespace

class TItemPageTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ClearFileFaults(); }

    void kindPanelsAtTheirBoundaries_data();
    void kindPanelsAtTheirBoundaries();
    void weaponWriteChangesExactlyItsBytes_data();
    void weaponWriteChangesExactlyItsBytes();
    void periodRows_data();
    void periodRows();
    void attributeRows_data();
    void attributeRows();
    void priceAbove32767IsKept_data();
    void priceAbove32767IsKept();
    void failedWriteLeavesTheLoadedRecords_data();
    void failedWriteLeavesTheLoadedRecords();
    void jumpToAttribute_data();
    void jumpToAttribute();
    void restoreAndSelection();
    void itemsWithoutRow();
    void screenshots_data();
    void screenshots();
};

// Each kind's panel at the first and last ids of its ranges, each spinner at
// the ends of its value range: the stored value as shown, the typed value in
// the file, and nothing written outside the kind entry and the item record.
void TItemPageTest::kindPanelsAtTheirBoundaries_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("upDown");
    QTest::addColumn<int>("offset");  // where the spinner's value lies
    QTest::addColumn<int>("width");   // 1 byte, or 2 for a price
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("typed");  // -1: Write what is shown
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("entry");  // the kind entry: offset and size (0 for none)
    QTest::addColumn<int>("entrySize");

    auto add = [](const char* tag, int id, const char* panel, const char* upDown, int offset, int width, int stored,
                  int shown, int typed, int written, int entry, int entrySize) {
        QTest::newRow(tag) << id << QString(panel) << QString(upDown) << offset << width << stored << shown << typed
                           << written << entry << entrySize;
    };
    const int W = 8;
    // Weapons 0..127 and 256..287.
    add("weapon 01 range 255 kept", 1, "ItemWPanel", "UDWRange", Weapon(1) + 0, 1, 255, 255, -1, 255, Weapon(1), W);
    add("weapon 7F power 120 kept", 127, "ItemWPanel", "UDWp", Weapon(127) + 4, 1, 120, 120, -1, 120, Weapon(127), W);
    add("weapon 7F evade typed 0", 127, "ItemWPanel", "UDWEv", Weapon(127) + 5, 1, 42, 42, 0, 0, Weapon(127), W);
    add("weapon 100 evade typed 99", 256, "ItemWPanel", "UDWEv", Weapon(256) + 5, 1, 0, 0, 99, 99, Weapon(256), W);
    add("weapon 115 range typed 255", 277, "ItemWPanel", "UDWRange", Weapon(277), 1, 7, 7, 255, 255, Weapon(277), W);
    add("weapon 7F price typed 32767", 127, "ItemWPanel", "UDPrice", Record(127) + RecordPrice, 2, 0, 0, 32767, 32767,
        Weapon(127), W);
    // Shields 128..143 and 288..291, accessories 208..239 and 308..315.
    add("shield 80 evade 120 kept", 128, "ItemSPanel", "UDPEV", Shield(128), 1, 120, 120, -1, 120, Shield(128), 2);
    add("shield 8F magic evade typed 99", 143, "ItemSPanel", "UDMEV", Shield(143) + 1, 1, 0, 0, 99, 99, Shield(143), 2);
    add("accessory D0 evade 100 kept", 208, "ItemSPanel", "UDPEV", Accessory(208), 1, 100, 100, -1, 100, Accessory(208),
        2);
    add("accessory EF magic evade typed 0", 239, "ItemSPanel", "UDMEV", Accessory(239) + 1, 1, 99, 99, 0, 0,
        Accessory(239), 2);
    add("shield 120 evade typed 0", 288, "ItemSPanel", "UDPEV", Shield(288), 1, 99, 99, 0, 0, Shield(288), 2);
    add("shield 121 magic evade typed 99", 289, "ItemSPanel", "UDMEV", Shield(289) + 1, 1, 3, 3, 99, 99, Shield(289),
        2);
    add("accessory 134 evade typed 99", 308, "ItemSPanel", "UDPEV", Accessory(308), 1, 0, 0, 99, 99, Accessory(308), 2);
    add("accessory 139 magic evade 255 kept", 313, "ItemSPanel", "UDMEV", Accessory(313) + 1, 1, 255, 255, -1, 255,
        Accessory(313), 2);
    add("shield 80 price typed 0", 128, "ItemSPanel", "UDSPrice", Record(128) + RecordPrice, 2, 32767, 32767, 0, 0,
        Shield(128), 2);
    // Head and body armour 144..207 and 292..307.
    add("armour 90 HP 255 kept", 144, "ItemAPanel", "UDHPP", Armour(144), 1, 255, 255, -1, 255, Armour(144), 2);
    add("armour CF MP typed 255", 207, "ItemAPanel", "UDMPP", Armour(207) + 1, 1, 0, 0, 255, 255, Armour(207), 2);
    add("armour 124 HP typed 0", 292, "ItemAPanel", "UDHPP", Armour(292), 1, 200, 200, 0, 0, Armour(292), 2);
    add("armour 131 MP typed 255", 305, "ItemAPanel", "UDMPP", Armour(305) + 1, 1, 1, 1, 255, 255, Armour(305), 2);
    add("armour CF price typed 32767", 207, "ItemAPanel", "UDAPrice", Record(207) + RecordPrice, 2, 5, 5, 32767, 32767,
        Armour(207), 2);
    // Consumables 240..255 have no kind entry.
    add("consumable F0 price typed 32767", 240, "ItemIPanel", "UDIPrice", Record(240) + RecordPrice, 2, 1234, 1234,
        32767, 32767, 0, 0);
    add("consumable FD price typed 0", 253, "ItemIPanel", "UDIPrice", Record(253) + RecordPrice, 2, 32767, 32767, 0, 0,
        0, 0);
}

void TItemPageTest::kindPanelsAtTheirBoundaries()
{
    QFETCH(int, id);
    QFETCH(QString, panel);
    QFETCH(QString, upDown);
    QFETCH(int, offset);
    QFETCH(int, width);
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, typed);
    QFETCH(int, written);
    QFETCH(int, entry);
    QFETCH(int, entrySize);

    TItemFile file;
    if (width == 2)
        file.Exe.SetU16(static_cast<uint32_t>(offset), static_cast<uint16_t>(stored));
    else
        file.Exe.SetByte(static_cast<uint32_t>(offset), static_cast<uint8_t>(stored));
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItem);
    QVERIFY(ShowItem(window, id));

    QCOMPARE(VisiblePanels(window), panel);
    auto* spinner = window.Find<TSpinner>(upDown.toLatin1().constData());
    QVERIFY(spinner && spinner->isVisible());
    QCOMPARE(spinner->Position(), shown);
    QVERIFY(window.Find<QPushButton>("BtnWrite")->isEnabled());

    if (typed >= 0)
        window.TypeValue(upDown.toLatin1().constData(), typed);
    window.Write();
    QVERIFY2(window.Main->StatusText().startsWith(QString::fromUtf8("写入完毕!")),
             qPrintable(window.Main->StatusText()));

    const std::vector<uint8_t> now = file.Now();
    const int value = width == 2 ? now.at(offset) | now.at(offset + 1) << 8 : now.at(offset);
    QCOMPARE(value, written);
    const QStringList outside = ChangesOutside(file.Before, now, {{Record(id), 12}, {entry, entrySize}});
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(' ')));
    // The copy in memory equals the file.
    const TItemRecord& record = *GetItemRecord(window.Main->Data(), id);
    QCOMPARE(std::vector<uint8_t>(record.Bytes.begin(), record.Bytes.end()), file.BytesNow(Record(id), 12));
}

// A weapon Write rebuilds the shown fields of its 8 weapon bytes and its 12
// record bytes and nothing else; the bytes that no control shows survive.
void TItemPageTest::weaponWriteChangesExactlyItsBytes_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("first block, 05") << 5;
    QTest::newRow("second block, 104") << 260;
}

void TItemPageTest::weaponWriteChangesExactlyItsBytes()
{
    QFETCH(int, id);
    TItemFile file;
    const uint8_t weapon[8] = {10, 0x81, 0xAB, 0xCD, 50, 20, 0x03, 0xEF};
    const uint8_t record[12] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 3, 0xE8, 0x03, 5, 0x99};
    file.Exe.SetUnit(TArea::ItemRecords, id, record);  // placed by the offset map ...
    for (int i = 0; i < 8; ++i)                        // ... and by the offsets written out here
        file.Exe.SetByte(Weapon(id) + i, weapon[i]);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    QCOMPARE(file.BytesNow(Record(id), 12), std::vector<uint8_t>(record, record + 12));
    window.ShowPage(PageItem);
    QVERIFY(ShowItem(window, id));

    // As stored: flags 0x81 are rows 0 and 7, elements 0x03 rows 6 and 7.
    auto* flags = window.Find<TCheckList>("CheckWFlag");
    auto* elements = window.Find<TCheckList>("CheckWAtt");
    QList<bool> flagRows, elementRows;
    for (int row = 0; row < 8; ++row) {
        flagRows.append(flags->Checked(row));
        elementRows.append(elements->Checked(row));
    }
    QCOMPARE(flagRows, (QList<bool>{true, false, false, false, false, false, false, true}));
    QCOMPARE(elementRows, (QList<bool>{false, false, false, false, false, false, true, true}));
    QCOMPARE(window.Find<TSpinner>("UDWRange")->Position(), 10);
    QCOMPARE(window.Find<TSpinner>("UDWp")->Position(), 50);
    QCOMPARE(window.Find<TSpinner>("UDWEv")->Position(), 20);
    QCOMPARE(window.Find<TSpinner>("UDPrice")->Position(), 1000);
    QCOMPARE(window.Find<TComboList>("SelAppear")->Row(), 5);
    QCOMPARE(window.Find<TComboList>("SelAdd")->Row(), 3);

    window.ToggleRow("CheckWFlag", 0);  // clears 0x80
    window.ToggleRow("CheckWFlag", 2);  // sets 0x20
    window.ToggleRow("CheckWAtt", 0);   // sets fire, 0x80
    window.ToggleRow("CheckWAtt", 7);   // clears dark, 0x01
    window.TypeValue("UDWRange", 12);
    window.TypeValue("UDWp", 60);
    window.TypeValue("UDWEv", 30);
    window.TypeValue("UDPrice", 2000);
    window.ChooseRow("SelAppear", 14);
    window.ChooseRow("SelAdd", 100);
    window.Write();

    const std::vector<uint8_t> now = file.Now();
    QCOMPARE(file.BytesNow(Weapon(id), 8), (std::vector<uint8_t>{12, 0x21, 0xAB, 0xCD, 60, 30, 0x82, 0xEF}));
    QCOMPARE(file.BytesNow(Record(id), 12),
             (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 100, 0xD0, 0x07, 14, 0x99}));
    const QStringList outside = ChangesOutside(file.Before, now, {{Weapon(id), 8}, {Record(id), 12}});
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(' ')));
}

void TItemPageTest::periodRows_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("written");
    // Untouched, every stored value is written back as it is.
    QTest::newRow("0 is never") << 0 << 0 << QString::fromUtf8("不出现") << 0;
    QTest::newRow("20 is never") << 20 << 0 << QString::fromUtf8("不出现") << 20;
    QTest::newRow("15 reads as never") << 15 << 0 << QString::fromUtf8("不出现") << 15;
    QTest::newRow("255 reads as never") << 255 << 0 << QString::fromUtf8("不出现") << 255;
    QTest::newRow("1 is period 01") << 1 << 1 << QString("01") << 1;
    QTest::newRow("14 is period 0E") << 14 << 14 << QString("0E") << 14;
}

void TItemPageTest::periodRows()
{
    QFETCH(int, stored);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, written);
    const int id = 240;  // a consumable: SelIAppear
    TItemFile file;
    file.Exe.SetByte(Record(id) + RecordPeriod, static_cast<uint8_t>(stored));
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItem);
    QVERIFY(ShowItem(window, id));
    auto* period = window.Find<TComboList>("SelIAppear");
    QCOMPARE(period->count(), 15);
    QCOMPARE(period->Row(), row);
    QCOMPARE(period->currentText(), text);
    window.Write();
    QCOMPARE(int(file.ByteNow(Record(id) + RecordPeriod)), written);
}

void TItemPageTest::attributeRows_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("written");
    QTest::newRow("0 is none") << 0 << 0 << QString::fromUtf8("无") << 0;
    QTest::newRow("1") << 1 << 1 << QString("01") << 1;
    QTest::newRow("100, the last") << 100 << 100 << QString("64") << 100;
    QTest::newRow("101 has no row, kept") << 101 << -1 << QString() << 101;
    QTest::newRow("200 has no row, kept") << 200 << -1 << QString() << 200;
}

void TItemPageTest::attributeRows()
{
    QFETCH(int, stored);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, written);
    const int id = 300;  // a head or body armour of the second block: SelAAdd
    TItemFile file;
    file.Exe.SetByte(Record(id) + RecordAttribute, static_cast<uint8_t>(stored));
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItem);
    QVERIFY(ShowItem(window, id));
    auto* attribute = window.Find<TComboList>("SelAAdd");
    QCOMPARE(attribute->count(), 101);
    QCOMPARE(attribute->Row(), row);
    QCOMPARE(attribute->currentText(), text);
    window.Write();
    QCOMPARE(int(file.ByteNow(Record(id) + RecordAttribute)), written);
}

// A price above 32767 is shown as it is and kept by a Write; the next item
// has the usual range again.
void TItemPageTest::priceAbove32767IsKept_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("typed");  // -1: untouched
    QTest::addColumn<int>("written");
    QTest::newRow("40000 untouched") << 40000 << -1 << 40000;
    QTest::newRow("65535 untouched") << 65535 << -1 << 65535;
    QTest::newRow("40000 edited to 100") << 40000 << 100 << 100;
    // The user enters prices of the range only: the last digit of 50000 is
    // refused as typed.
    QTest::newRow("32768, 50000 typed") << 32768 << 50000 << 5000;
}

void TItemPageTest::priceAbove32767IsKept()
{
    QFETCH(int, stored);
    QFETCH(int, typed);
    QFETCH(int, written);
    const int id = 130, other = 131;  // shields: UDSPrice
    TItemFile file;
    file.Exe.SetU16(Record(id) + RecordPrice, static_cast<uint16_t>(stored));
    file.Exe.SetU16(Record(other) + RecordPrice, 500);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItem);
    QVERIFY(ShowItem(window, id));
    auto* price = window.Find<TSpinner>("UDSPrice");
    QCOMPARE(price->Position(), stored);
    if (typed >= 0)
        window.TypeValue("UDSPrice", typed);
    window.Write();
    const std::vector<uint8_t> bytes = file.BytesNow(Record(id) + RecordPrice, 2);
    QCOMPARE(bytes[0] | bytes[1] << 8, written);

    QVERIFY(ShowItem(window, other));
    QCOMPARE(price->Position(), 500);
    QCOMPARE(price->maximum(), 32767);
}

// A Write that fails reports the file and the reason; it is one change, so
// both records stay as they were (the weapon written before the failure is
// put back), and the controls keep the user's values.
void TItemPageTest::failedWriteLeavesTheLoadedRecords_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("skip");
    QTest::addColumn<bool>("weaponWritten");
    QTest::newRow("the file does not open") << int(TFileFault::OpenFails) << 0 << false;
    // The journal's transaction is write 0, then the weapon, then the record.
    QTest::newRow("the weapon write fails") << int(TFileFault::WriteFails) << 1 << false;
    QTest::newRow("the item record write fails") << int(TFileFault::WriteFails) << 2 << false;
}

void TItemPageTest::failedWriteLeavesTheLoadedRecords()
{
    QFETCH(int, fault);
    QFETCH(int, skip);
    QFETCH(bool, weaponWritten);
    const int id = 9;
    TItemFile file;
    file.Exe.SetByte(Weapon(id), 4);
    file.Exe.SetU16(Record(id) + RecordPrice, 300);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItem);
    QVERIFY(ShowItem(window, id));
    const TWeapon weaponBefore = *GetWeapon(window.Main->Data(), id);
    const TItemRecord recordBefore = *GetItemRecord(window.Main->Data(), id);
    const QString statusBefore = window.Main->StatusText();

    window.TypeValue("UDWRange", 9);
    window.TypeValue("UDPrice", 777);
    PlanFileFault(static_cast<TFileFault>(fault), skip);
    window.Write();

    QCOMPARE(window.Prompts->Messages.size(), 1);
    QVERIFY(window.Prompts->Messages[0].contains(QString::fromStdString(file.Path.string())));
    QCOMPARE(window.Main->StatusText(), statusBefore);
    QCOMPARE(*GetItemRecord(window.Main->Data(), id), recordBefore);
    QCOMPARE(file.BytesNow(Record(id), 12), std::vector<uint8_t>(recordBefore.Bytes.begin(), recordBefore.Bytes.end()));
    QCOMPARE(GetWeapon(window.Main->Data(), id)->Bytes[TWeapon::Range], uint8_t(weaponWritten ? 9 : 4));
    QCOMPARE(int(file.ByteNow(Weapon(id))), weaponWritten ? 9 : 4);
    if (!weaponWritten)
        QCOMPARE(*GetWeapon(window.Main->Data(), id), weaponBefore);
    QCOMPARE(window.Find<TSpinner>("UDWRange")->Position(), 9);
    QCOMPARE(window.Find<TSpinner>("UDPrice")->Position(), 777);

    // Once the file can be written again, the same Write goes through.
    window.Write();
    QCOMPARE(int(file.ByteNow(Weapon(id))), 9);
    const std::vector<uint8_t> price = file.BytesNow(Record(id) + RecordPrice, 2);
    QCOMPARE(price[0] | price[1] << 8, 777);
}

// The "->物品附加数据" buttons open the attribute of the combo's current row,
// written or not; "无" and a stored value without a row go nowhere.
void TItemPageTest::jumpToAttribute_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("chosen");     // -1: leave the combo as shown
    QTest::addColumn<int>("attribute");  // expected on the attribute page, 0: no jump
    QTest::newRow("weapon, 03") << 2 << "SelAdd"
                                << "BtnToItemS" << 3 << -1 << 3;
    QTest::newRow("weapon, none") << 2 << "SelAdd"
                                  << "BtnToItemS" << 0 << -1 << 0;
    QTest::newRow("weapon, 200 without a row") << 2 << "SelAdd"
                                               << "BtnToItemS" << 200 << -1 << 0;
    QTest::newRow("shield, 64 in the second piece") << 129 << "SelSAdd"
                                                    << "BtnSToItemS" << 100 << -1 << 100;
    QTest::newRow("armour, chosen 50 (attribute 80) unwritten") << 150 << "SelAAdd"
                                                                << "BtnAToItemS" << 1 << 80 << 80;
    QTest::newRow("armour, chosen none") << 150 << "SelAAdd"
                                         << "BtnAToItemS" << 1 << 0 << 0;
    QTest::newRow("consumable, 01") << 241 << "SelIAdd"
                                    << "BtnIToItemS" << 1 << -1 << 1;
}

void TItemPageTest::jumpToAttribute()
{
    QFETCH(int, id);
    QFETCH(QString, combo);
    QFETCH(QString, button);
    QFETCH(int, stored);
    QFETCH(int, chosen);
    QFETCH(int, attribute);
    TItemFile file;
    file.Exe.SetByte(Record(id) + RecordAttribute, static_cast<uint8_t>(stored));
    if (attribute > 0)
        file.Exe.SetByte(Attribute(attribute) + 0, 77);  // its PA bonus, to see it shown
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItem);
    QVERIFY(ShowItem(window, id));
    if (chosen >= 0)
        window.ChooseRow(combo.toLatin1().constData(), chosen);
    const std::vector<uint8_t> before = file.Now();
    window.Click(button.toLatin1().constData());

    auto* attributes = window.Find<TListBox>("ItemSList");
    if (attribute == 0) {
        QCOMPARE(CurrentPage(window), int(PageItem));
        QCOMPARE(attributes->Row(), -1);
    } else {
        QCOMPARE(CurrentPage(window), int(PageItemSt));
        QCOMPARE(attributes->Row(), attribute - 1);
        QCOMPARE(attributes->RowText(attribute - 1), HexId(attribute));
        QCOMPARE(window.Find<TSpinner>("UDIAT")->Position(), 77);
        QVERIFY(window.Find<QPushButton>("BtnWrite")->isEnabled());
    }
    // A jump writes nothing.
    QCOMPARE(DifferingBytes(before, file.Now()), QStringList());
}

// Restore shows the copy again; no selection, or no file, hides every panel
// and disables Write and Restore. An open shows the first item.
void TItemPageTest::restoreAndSelection()
{
    const int id = 160;  // armour
    TItemFile file;
    file.Exe.SetU16(Armour(id), 0x0A05);  // HP+ 5, MP+ 10
    TWindow window;
    QCOMPARE(VisiblePanels(window), QString());
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItem);
    QCOMPARE(CurrentPage(window), int(PageItem));
    QCOMPARE(window.Find<TListBox>("ItemList")->Row(), 0);
    QCOMPARE(VisiblePanels(window), QString("ItemWPanel"));  // item 1, a weapon
    QVERIFY(window.Find<QPushButton>("BtnWrite")->isEnabled());

    QVERIFY(ShowItem(window, id));
    window.TypeValue("UDHPP", 200);
    window.Restore();
    QCOMPARE(window.Find<TSpinner>("UDHPP")->Position(), 5);
    window.TypeValue("UDMPP", 99);
    window.Write();
    window.Restore();
    QCOMPARE(window.Find<TSpinner>("UDMPP")->Position(), 99);
    QCOMPARE(file.BytesNow(Armour(id), 2), (std::vector<uint8_t>{5, 99}));

    // Another page and back: the buttons follow the shown item.
    window.ShowPage(PageHunt);
    window.ShowPage(PageItem);
    QVERIFY(window.Find<QPushButton>("BtnWrite")->isEnabled());
    window.Main->ItemPage()->Select(-1);
    window.Restore();
    QCOMPARE(VisiblePanels(window), QString());
    QVERIFY(!window.Find<QPushButton>("BtnWrite")->isEnabled());
    QVERIFY(!window.Find<QPushButton>("BtnRestore")->isEnabled());
}

// Item 0, the unnamed 254 and 255 and the placeholder names have no row:
// selecting them shows nothing, and ItemList runs from 01 to 13D without them.
void TItemPageTest::itemsWithoutRow()
{
    TItemFile file;
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItem);
    auto* list = window.Find<TListBox>("ItemList");
    QVERIFY(list->RowCount() > 0);
    QVERIFY(list->RowText(0).startsWith("01 "));
    for (int id : {0, 254, 255, 278, 287, 315}) {
        QVERIFY(ShowItem(window, 1));
        window.Main->ItemPage()->Select(id);
        QCOMPARE(list->Row(), -1);
        window.Main->ItemPage()->ShowRecord();
        QVERIFY2(VisiblePanels(window).isEmpty(), qPrintable(QString::number(id)));
        for (int row = 0; row < list->RowCount(); ++row)
            QVERIFY(!list->RowText(row).startsWith(HexId(id) + ' '));
    }
}

void TItemPageTest::screenshots_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("Simplified") << int(TEdition::Simplified) << "zh-Hans";
    QTest::newRow("Traditional") << int(TEdition::Traditional) << "zh-Hant";
}

// Every panel, with a record shown, in both editions: nothing clipped,
// nothing overlapping; the pictures are saved to be looked at.
void TItemPageTest::screenshots()
{
    QFETCH(int, edition);
    QFETCH(QString, suffix);
    TItemFile file;
    file.Exe.SetByte(Weapon(1) + 1, 0xC5);
    file.Exe.SetByte(Weapon(1) + 6, 0x21);
    file.Exe.SetByte(Record(1) + RecordAttribute, 12);
    TWindow window(static_cast<TEdition>(edition));
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItem);
    const std::pair<int, const char*> shots[] = {{1, "weapon"}, {130, "shield"}, {150, "armour"}, {241, "consumable"}};
    for (const auto& [id, kind] : shots) {
        QVERIFY(ShowItem(window, id));
        const QStringList faults = LayoutFaults(window.Main->ItemPage());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QVERIFY(!SaveScreenshot(window.Main.get(), QString("item-%1-%2").arg(kind, suffix)).isEmpty());
    }
}

QTEST_MAIN(TItemPageTest)
#include "tst_ItemPage.moc"

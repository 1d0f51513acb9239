// SPDX-License-Identifier: GPL-3.0-or-later
// The item attribute page, driven through its controls on synthetic
// executables; every check reads the file's bytes or what the controls show.

#include "ItemFixture.h"

#include "base/FileIO.h"
#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/pages/ItemStPage.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using namespace ItemOffsets;

namespace {

using TBytes = std::vector<uint8_t>;

bool ShowAttr(TWindow& window, int id)
{
    auto* list = window.Find<TListBox>("ItemSList");
    if (!list || list->RowCount() != 100 || list->RowText(id - 1) != HexId(id))
        return false;
    window.ClickRow("ItemSList", id - 1);
    return list->Row() == id - 1;
}

void PlaceAttr(TItemFile& file, int id, const TBytes& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        file.Exe.SetByte(Attribute(id) + static_cast<uint32_t>(i), bytes[i]);
}

// Item ids of the rows of ItemSrcList, read back from their texts.
QList<int> SourceItems(TWindow& window)
{
    QList<int> ids;
    auto* list = window.Find<TListBox>("ItemSrcList");
    for (int row = 0; row < list->RowCount(); ++row)
        ids.append(list->RowText(row).section(' ', 0, 0).toInt(nullptr, 16));
    return ids;
}

QList<int> TickedRows(const TCheckList* list)
{
    QList<int> rows;
    for (int row = 0; row < list->count(); ++row)
        if (list->Checked(row))
            rows.append(row);
    return rows;
}

int CurrentPage(TWindow& window) { return window.Find<QTabWidget>("Pages")->currentIndex(); }

const char* const StatusLists[] = {"SelIStatus1", "SelIStatus2", "SelIStatus3"};

}  // namespace

class TItemStPageTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ClearFileFaults(); }

    void showsAndWritesBothPieces_data();
    void showsAndWritesBothPieces();
    void bonusRanges_data();
    void bonusRanges();
    void statusBitOrder_data();
    void statusBitOrder();
    void elementKinds_data();
    void elementKinds();
    void itemsCarryingTheAttribute_data();
    void itemsCarryingTheAttribute();
    void unusedAttributeListsNothing();
    void attributeComboRebuildsTheList();
    void failedWriteLeavesTheLoadedRecord();
    void screenshots_data();
    void screenshots();
};

// Attributes in both pieces of the table: shown as stored, a Write of the
// untouched controls gives back the same 25 bytes, and an edit lands in that
// record and nowhere else.
void TItemStPageTest::showsAndWritesBothPieces_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("01, first piece") << 1;
    QTest::newRow("4F, last of the first piece") << 79;
    QTest::newRow("50, first of the second piece") << 80;
    QTest::newRow("64, the last") << 100;
}

void TItemStPageTest::showsAndWritesBothPieces()
{
    QFETCH(int, id);
    const TBytes stored = {200,  0,    255,  127,  5,      // PA, MA, Speed, Move, Jump
                           0x80, 0,    0,    0,    0x01,   // permanent: statuses 0 and 39
                           0x12, 0x34, 0x56, 0x78, 0x9A,   // immunities
                           0,    0,    0,    0,    0,      // at the start of battle
                           0x81, 0x40, 0x20, 0x81, 0x08};  // absorb, nullify, halve, weak, strengthen
    TItemFile file;
    PlaceAttr(file, id, stored);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItemSt);
    QVERIFY(ShowAttr(window, id));
    QVERIFY(window.Find<QWidget>("ItemStPanel")->isEnabled());
    QVERIFY(window.Find<QPushButton>("BtnWrite")->isEnabled());

    QList<int> bonuses;
    for (const char* name : {"UDIAT", "UDIMT", "UDISP", "UDIMV", "UDIJMP"})
        bonuses.append(window.Find<TSpinner>(name)->Position());
    QCOMPARE(bonuses, (QList<int>{200, 0, 255, 127, 5}));
    QCOMPARE(TickedRows(window.Find<TCheckList>("SelIStatus1")), (QList<int>{0, 39}));
    // 0x12 0x34 0x56 0x78 0x9A: bits 3, 6; 10, 11, 13; 17, 19, 21, 22; 25..28; 32, 35, 36, 38.
    QCOMPARE(TickedRows(window.Find<TCheckList>("SelIStatus2")),
             (QList<int>{3, 6, 10, 11, 13, 17, 19, 21, 22, 25, 26, 27, 28, 32, 35, 36, 38}));
    QCOMPARE(TickedRows(window.Find<TCheckList>("SelIStatus3")), QList<int>());
    // Row 5e + k: fire absorb and weak (0, 3), lightning nullify (6), ice
    // halve (12), earth strengthen (24), dark absorb and weak (35, 38); the
    // loaded conflicts stay as they are.
    QCOMPARE(TickedRows(window.Find<TCheckList>("CheckIM")), (QList<int>{0, 3, 6, 12, 24, 35, 38}));

    window.Write();
    QCOMPARE(file.BytesNow(Attribute(id), 25), stored);
    QCOMPARE(DifferingBytes(file.Before, file.Now()), QStringList());

    window.TypeValue("UDIJMP", 127);
    window.Write();
    TBytes expected = stored;
    expected[4] = 127;
    QCOMPARE(file.BytesNow(Attribute(id), 25), expected);
    const QStringList outside = ChangesOutside(file.Before, file.Now(), {{Attribute(id), 25}});
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(' ')));
    QCOMPARE(DifferingBytes(file.Before, file.Now()).size(), 1);
    const TItemAttr& copy = *GetItemAttr(window.Main->Data(), id);
    QCOMPARE(TBytes(copy.Bytes.begin(), copy.Bytes.end()), expected);
}

// The bonus spinners at the ends of their ranges: Move and Jump stop at 127.
void TItemStPageTest::bonusRanges_data()
{
    QTest::addColumn<QString>("upDown");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("typed");  // -1: untouched
    QTest::addColumn<int>("written");
    QTest::newRow("PA 255 kept") << "UDIAT" << 0 << 255 << 255 << -1 << 255;
    QTest::newRow("MA typed 255") << "UDIMT" << 1 << 0 << 0 << 255 << 255;
    QTest::newRow("Speed typed 0") << "UDISP" << 2 << 255 << 255 << 0 << 0;
    // Above the range of 0..127 the user may enter: shown and kept as stored.
    QTest::newRow("Move 200 kept") << "UDIMV" << 3 << 200 << 200 << -1 << 200;
    QTest::newRow("Jump 128 kept") << "UDIJMP" << 4 << 128 << 128 << -1 << 128;
    QTest::newRow("Jump 128, 99 typed") << "UDIJMP" << 4 << 128 << 128 << 99 << 99;
    QTest::newRow("Jump typed 0") << "UDIJMP" << 4 << 127 << 127 << 0 << 0;
}

void TItemStPageTest::bonusRanges()
{
    QFETCH(QString, upDown);
    QFETCH(int, byte);
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, typed);
    QFETCH(int, written);
    const int id = 33;
    TItemFile file;
    file.Exe.SetByte(Attribute(id) + static_cast<uint32_t>(byte), static_cast<uint8_t>(stored));
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItemSt);
    QVERIFY(ShowAttr(window, id));
    QCOMPARE(window.Find<TSpinner>(upDown.toLatin1().constData())->Position(), shown);
    if (typed >= 0)
        window.TypeValue(upDown.toLatin1().constData(), typed);
    window.Write();
    QCOMPARE(int(file.ByteNow(Attribute(id) + static_cast<uint32_t>(byte))), written);
}

// Status row s is bit s of its set: bit 7 - s % 8 of byte s / 8.
void TItemStPageTest::statusBitOrder_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<TBytes>("set");
    QTest::newRow("permanent, status 0") << 0 << 0 << TBytes{0x80, 0, 0, 0, 0};
    QTest::newRow("immune, status 9") << 1 << 9 << TBytes{0, 0x40, 0, 0, 0};
    QTest::newRow("at start, status 39") << 2 << 39 << TBytes{0, 0, 0, 0, 0x01};
}

void TItemStPageTest::statusBitOrder()
{
    QFETCH(int, list);
    QFETCH(int, row);
    QFETCH(TBytes, set);
    const int id = 90;
    TItemFile file;
    PlaceAttr(file, id, TBytes(25, 0));
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItemSt);
    QVERIFY(ShowAttr(window, id));
    // The user picks the list's tab, then ticks the row.
    auto* tabs = window.Find<QTabWidget>("ItemStatusPages");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(list).center());
    QCOMPARE(tabs->currentIndex(), list);
    window.ToggleRow(StatusLists[list], row);
    QCOMPARE(TickedRows(window.Find<TCheckList>(StatusLists[list])), QList<int>{row});
    window.Write();

    TBytes expected(25, 0);
    std::copy(set.begin(), set.end(), expected.begin() + 5 + 5 * list);
    QCOMPARE(file.BytesNow(Attribute(id), 25), expected);
}

// Absorb, nullify, halve and weak exclude one another when the user ticks
// one of an element; strengthen goes with any; a loaded record is shown and
// kept as stored.
void TItemStPageTest::elementKinds_data()
{
    QTest::addColumn<TBytes>("stored");  // bytes 20..24: absorb, nullify, halve, weak, strengthen
    QTest::addColumn<QList<int>>("toggled");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<TBytes>("written");
    QTest::newRow("fire weak replaces absorb, strengthen stays")
        << TBytes{0x80, 0, 0, 0, 0x80} << QList<int>{3} << QList<int>{3, 4} << TBytes{0, 0, 0, 0x80, 0x80};
    QTest::newRow("strengthen unticks nothing")
        << TBytes{0x80, 0, 0, 0x80, 0} << QList<int>{4} << QList<int>{0, 3, 4} << TBytes{0x80, 0, 0, 0x80, 0x80};
    QTest::newRow("fire and ice strengthen")
        << TBytes{0, 0, 0, 0, 0} << QList<int>{4, 14} << QList<int>{4, 14} << TBytes{0, 0, 0, 0, 0xA0};
    QTest::newRow("unticking changes no other row")
        << TBytes{0x80, 0, 0, 0x80, 0} << QList<int>{0} << QList<int>{3} << TBytes{0, 0, 0, 0x80, 0};
    QTest::newRow("other elements untouched")
        << TBytes{0x80, 0, 0, 0, 0} << QList<int>{6} << QList<int>{0, 6} << TBytes{0x80, 0x40, 0, 0, 0};
    QTest::newRow("dark halve replaces nullify")
        << TBytes{0, 0x01, 0, 0, 0} << QList<int>{37} << QList<int>{37} << TBytes{0, 0, 0x01, 0, 0};
    QTest::newRow("loaded conflict kept")
        << TBytes{0x80, 0, 0, 0x80, 0} << QList<int>{} << QList<int>{0, 3} << TBytes{0x80, 0, 0, 0x80, 0};
}

void TItemStPageTest::elementKinds()
{
    QFETCH(TBytes, stored);
    QFETCH(QList<int>, toggled);
    QFETCH(QList<int>, ticked);
    QFETCH(TBytes, written);
    const int id = 12;
    TItemFile file;
    TBytes record(25, 0);
    std::copy(stored.begin(), stored.end(), record.begin() + 20);
    PlaceAttr(file, id, record);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItemSt);
    QVERIFY(ShowAttr(window, id));
    for (int row : toggled)
        window.ToggleRow("CheckIM", row);
    QCOMPARE(TickedRows(window.Find<TCheckList>("CheckIM")), ticked);
    window.Write();

    QCOMPARE(file.BytesNow(Attribute(id) + 20, 5), written);
}

// ItemSrcList holds every named item 1..315 that carries the attribute,
// placeholders included, in id order; "->物品数据" opens one on the item
// page, and a placeholder opens it with nothing selected.
void TItemStPageTest::itemsCarryingTheAttribute_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("panel");  // empty: nothing selected
    QTest::newRow("01, a weapon") << 0 << 1 << "ItemWPanel";
    QTest::newRow("20, a weapon") << 1 << 32 << "ItemWPanel";
    QTest::newRow("116, a placeholder") << 2 << 278 << "";
    QTest::newRow("12C, an armour") << 3 << 300 << "ItemAPanel";
}

void TItemStPageTest::itemsCarryingTheAttribute()
{
    QFETCH(int, row);
    QFETCH(int, item);
    QFETCH(QString, panel);
    const int attribute = 7;
    TItemFile file;
    for (int id = 0; id <= 315; ++id)
        file.Exe.SetByte(Record(id) + RecordAttribute, 0);
    // Item 0 and the unnamed 254 carry it too, but are never listed.
    for (int id : {0, 1, 32, 254, 278, 300})
        file.Exe.SetByte(Record(id) + RecordAttribute, attribute);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItemSt);
    QVERIFY(ShowAttr(window, attribute));

    QCOMPARE(SourceItems(window), (QList<int>{1, 32, 278, 300}));
    auto* sources = window.Find<TListBox>("ItemSrcList");
    const std::string& name = window.Main->Names().ItemNames.at(static_cast<size_t>(item));
    QCOMPARE(sources->RowText(row), HexId(item) + ' ' + QString::fromStdString(name));

    // Clicking a row runs the job page's list handler, which shows no job.
    window.ClickRow("ItemSrcList", row);
    QCOMPARE(sources->Row(), row);
    window.Click("BtnToItem");
    QCOMPARE(CurrentPage(window), int(PageItem));
    auto* items = window.Find<TListBox>("ItemList");
    QStringList shownPanels;
    for (const char* name : {"ItemWPanel", "ItemSPanel", "ItemAPanel", "ItemIPanel"})
        if (window.Find<QWidget>(name)->isVisible())
            shownPanels.append(name);
    QCOMPARE(shownPanels.join(','), panel);
    QCOMPARE(window.Find<QPushButton>("BtnWrite")->isEnabled(), !panel.isEmpty());
    if (panel.isEmpty()) {
        QCOMPARE(items->Row(), -1);
    } else {
        QVERIFY(items->RowText(items->Row()).startsWith(HexId(item) + ' '));
        auto* combo = window.Find<TComboList>(panel == "ItemWPanel" ? "SelAdd" : "SelAAdd");
        QCOMPARE(combo->Row(), attribute);
    }
}

void TItemStPageTest::unusedAttributeListsNothing()
{
    TItemFile file;
    for (int id = 0; id <= 315; ++id)
        file.Exe.SetByte(Record(id) + RecordAttribute, 1);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItemSt);
    QVERIFY(ShowAttr(window, 1));
    QVERIFY(SourceItems(window).size() > 250);
    QVERIFY(ShowAttr(window, 2));
    QCOMPARE(SourceItems(window), QList<int>());
    window.Click("BtnToItem");
    QCOMPARE(CurrentPage(window), int(PageItemSt));
}

// A user change of an item's attribute combo lists again the items that
// carry the attribute shown here, from the records in memory: an unwritten
// change does not count, a written one does at the next change.
void TItemStPageTest::attributeComboRebuildsTheList()
{
    TItemFile file;
    for (int id = 0; id <= 315; ++id)
        file.Exe.SetByte(Record(id) + RecordAttribute, 0);
    file.Exe.SetByte(Record(1) + RecordAttribute, 5);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItemSt);
    QVERIFY(ShowAttr(window, 5));
    QCOMPARE(SourceItems(window), QList<int>{1});

    window.ShowPage(PageItem);
    window.ClickRow("ItemList", window.Main->Maps().Items.Map.IdToRow[2] - 1);
    QVERIFY(window.Find<QWidget>("ItemWPanel")->isVisible());
    window.ChooseRow("SelAdd", 5);
    QCOMPARE(SourceItems(window), QList<int>{1});
    window.Write();
    QCOMPARE(int(file.ByteNow(Record(2) + RecordAttribute)), 5);
    QCOMPARE(SourceItems(window), QList<int>{1});
    window.ChooseRow("SelAdd", 5);
    QCOMPARE(SourceItems(window), (QList<int>{1, 2}));
}

void TItemStPageTest::failedWriteLeavesTheLoadedRecord()
{
    const int id = 85;
    TItemFile file;
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItemSt);
    QVERIFY(ShowAttr(window, id));
    const TItemAttr before = *GetItemAttr(window.Main->Data(), id);
    window.TypeValue("UDIAT", before[TItemAttr::PA] == 1 ? 2 : 1);
    const int typed = window.Find<TSpinner>("UDIAT")->Position();
    PlanFileFault(TFileFault::OpenFails);
    window.Write();
    QCOMPARE(window.Prompts->Messages.size(), 1);
    QCOMPARE(*GetItemAttr(window.Main->Data(), id), before);
    QCOMPARE(DifferingBytes(file.Before, file.Now()), QStringList());
    QCOMPARE(window.Find<TSpinner>("UDIAT")->Position(), typed);
    window.Write();
    QCOMPARE(int(file.ByteNow(Attribute(id))), typed);
}

void TItemStPageTest::screenshots_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("Simplified") << int(TEdition::Simplified) << "zh-Hans";
    QTest::newRow("Traditional") << int(TEdition::Traditional) << "zh-Hant";
}

void TItemStPageTest::screenshots()
{
    QFETCH(int, edition);
    QFETCH(QString, suffix);
    TItemFile file;
    PlaceAttr(file, 3,
              {4, 5, 6, 1, 2, 0x80, 0x10, 0, 0x22, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0x20, 0x01, 0xA0});
    for (int id = 0; id <= 315; ++id)
        file.Exe.SetByte(Record(id) + RecordAttribute, id % 40 == 1 ? 3 : 0);
    TWindow window(static_cast<TEdition>(edition));
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageItemSt);
    QVERIFY(ShowAttr(window, 3));
    QVERIFY(SourceItems(window).size() >= 5);
    const QStringList faults = LayoutFaults(window.Main->ItemStPage());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    QVERIFY(!SaveScreenshot(window.Main.get(), "itemst-" + suffix).isEmpty());
}

QTEST_MAIN(TItemStPageTest)
#include "tst_ItemStPage.moc"

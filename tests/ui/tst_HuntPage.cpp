// SPDX-License-Identifier: GPL-3.0-or-later
// The poach page, driven through its controls on synthetic executables;
// every check reads the file's bytes or what the controls show.

#include "ItemFixture.h"

#include "base/FileIO.h"
#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/pages/HuntPage.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace ItemOffsets;

namespace {

using TBytes = std::vector<uint8_t>;

// The row of SelHunt1/SelHunt2 that shows an item, -1 for none.
int ComboRow(TWindow& window, int itemId)
{
    return window.Main->Maps().Items.Map.IdToRow.at(static_cast<size_t>(itemId)) - 1;
}

}  // namespace

class THuntPageTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ClearFileFaults(); }

    void monsterTypes();
    void storedItems_data();
    void storedItems();
    void chosenItems_data();
    void chosenItems();
    void failedWriteLeavesTheLoadedEntries();
    void screenshots_data();
    void screenshots();
};

void THuntPageTest::monsterTypes()
{
    TWindow window;
    auto* list = window.Find<TListBox>("HuntList");
    const std::vector<std::string>& names = window.Main->Names().HuntNames;
    QCOMPARE(list->RowCount(), 48);
    QCOMPARE(names.size(), size_t(48));
    for (int row = 0; row < 48; ++row)
        QCOMPARE(list->RowText(row), QString::fromStdString(names[static_cast<size_t>(row)]));
    // Before a file is open nothing is shown.
    QVERIFY(!window.Find<QWidget>("HuntPanel")->isEnabled());
    // Both combos show ItemList's rows.
    for (const char* name : {"SelHunt1", "SelHunt2"})
        QCOMPARE(window.Find<TComboList>(name)->Rows(), window.Find<TListBox>("ItemList")->model());
}

// What a stored id shows, and that a Write of the untouched page keeps it:
// item 0 and ids without a row leave the combo empty; ids without a row are
// named beside the combo, before and after the Write.
void THuntPageTest::storedItems_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<bool>("named");  // the stored id shown beside the combo
    QTest::newRow("0, none") << 0 << false << false;
    QTest::newRow("1, the first row") << 1 << true << false;
    QTest::newRow("253, below the unnamed") << 253 << true << false;
    QTest::newRow("254, no name") << 254 << false << true;
    QTest::newRow("278, a placeholder") << 278 << false << true;
    QTest::newRow("300, second block") << 300 << true << false;
    QTest::newRow("315, a placeholder") << 315 << false << true;
    QTest::newRow("316, beyond the table") << 316 << false << true;
    QTest::newRow("65535") << 65535 << false << true;
}

void THuntPageTest::storedItems()
{
    QFETCH(int, stored);
    QFETCH(bool, hasRow);
    QFETCH(bool, named);
    // The stored id in both tables, at both ends of the monster-type rows.
    for (int entry : {0, 47}) {
        TItemFile file;
        file.Exe.SetU16(Poach1(entry), static_cast<uint16_t>(stored));
        file.Exe.SetU16(Poach2(entry), static_cast<uint16_t>(stored));
        TWindow window;
        QVERIFY(file.OpenIn(window));
        window.ShowPage(PageHunt);
        window.ClickRow("HuntList", entry);
        QVERIFY(window.Find<QWidget>("HuntPanel")->isEnabled());
        QVERIFY(window.Find<QPushButton>("BtnWrite")->isEnabled());

        for (const char* name : {"SelHunt1", "SelHunt2"}) {
            auto* combo = window.Find<TComboList>(name);
            QCOMPARE(combo->Row(), hasRow ? ComboRow(window, stored) : -1);
            if (hasRow)
                QVERIFY(combo->currentText().startsWith(HexId(stored) + ' '));
        }
        for (const char* name : {"Hunt1Stored", "Hunt2Stored"}) {
            const QString text = window.Find<QLabel>(name)->text();
            QCOMPARE(text.contains("0x" + QString::number(stored, 16).toUpper()), named);
            QCOMPARE(text.isEmpty(), !named);
        }

        window.Write();
        QVERIFY2(window.Prompts->Messages.isEmpty(), qPrintable(window.Prompts->Messages.join('\n')));
        QCOMPARE(DifferingBytes(file.Before, file.Now()), QStringList());
        for (const char* name : {"Hunt1Stored", "Hunt2Stored"})
            QCOMPARE(window.Find<QLabel>(name)->text().isEmpty(), !named);
    }
}

// Items chosen by the user, each combo to its own table: item 300 goes in
// as 0x2C 0x01; nothing else of the file changes.
void THuntPageTest::chosenItems_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("item1");  // 0: leave the combo empty
    QTest::addColumn<int>("item2");
    QTest::addColumn<TBytes>("bytes1");  // the two bytes of each entry afterwards
    QTest::addColumn<TBytes>("bytes2");
    QTest::newRow("entry 0, 01 and 12C") << 0 << 1 << 300 << TBytes{0x01, 0x00} << TBytes{0x2C, 0x01};
    QTest::newRow("entry 47, none and 12C") << 47 << 0 << 300 << TBytes{0x00, 0x00} << TBytes{0x2C, 0x01};
    QTest::newRow("entry 20, FD and 100") << 20 << 253 << 256 << TBytes{0xFD, 0x00} << TBytes{0x00, 0x01};
}

void THuntPageTest::chosenItems()
{
    QFETCH(int, entry);
    QFETCH(int, item1);
    QFETCH(int, item2);
    QFETCH(TBytes, bytes1);
    QFETCH(TBytes, bytes2);
    TItemFile file;
    file.Exe.SetU16(Poach1(entry), 0);
    file.Exe.SetU16(Poach2(entry), 2);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageHunt);
    window.ClickRow("HuntList", entry);
    if (item1 > 0)
        window.ChooseRow("SelHunt1", ComboRow(window, item1));
    window.ChooseRow("SelHunt2", ComboRow(window, item2));
    QVERIFY(window.Find<TComboList>("SelHunt2")->currentText().startsWith(HexId(item2) + ' '));
    window.Write();

    const std::vector<uint8_t> now = file.Now();
    QCOMPARE(file.BytesNow(Poach1(entry), 2), bytes1);
    QCOMPARE(file.BytesNow(Poach2(entry), 2), bytes2);
    const QStringList outside = ChangesOutside(file.Before, now, {{Poach1(entry), 2}, {Poach2(entry), 2}});
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(' ')));
    QCOMPARE(GetPoachItem2(window.Main->Data(), entry), item2);

    // Another monster type and back: the combos show what was written.
    window.ClickRow("HuntList", entry == 0 ? 1 : 0);
    window.ClickRow("HuntList", entry);
    QCOMPARE(window.Find<TComboList>("SelHunt1")->Row(), item1 > 0 ? ComboRow(window, item1) : -1);
    QCOMPARE(window.Find<TComboList>("SelHunt2")->Row(), ComboRow(window, item2));
}

void THuntPageTest::failedWriteLeavesTheLoadedEntries()
{
    const int entry = 5;
    TItemFile file;
    file.Exe.SetU16(Poach1(entry), 3);
    file.Exe.SetU16(Poach2(entry), 4);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageHunt);
    window.ClickRow("HuntList", entry);
    window.ChooseRow("SelHunt1", ComboRow(window, 10));
    window.ChooseRow("SelHunt2", ComboRow(window, 11));
    PlanFileFault(TFileFault::OpenFails);
    window.Write();
    QCOMPARE(window.Prompts->Messages.size(), 1);
    QCOMPARE(GetPoachItem1(window.Main->Data(), entry), 3);
    QCOMPARE(GetPoachItem2(window.Main->Data(), entry), 4);
    QCOMPARE(DifferingBytes(file.Before, file.Now()), QStringList());
    QCOMPARE(window.Find<TComboList>("SelHunt1")->Row(), ComboRow(window, 10));

    // No monster type selected: nothing to write.
    window.Find<TListBox>("HuntList")->SetRow(-1);
    window.Restore();
    QVERIFY(!window.Find<QWidget>("HuntPanel")->isEnabled());
    QVERIFY(!window.Find<QPushButton>("BtnWrite")->isEnabled());
}

void THuntPageTest::screenshots_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("Simplified") << int(TEdition::Simplified) << "zh-Hans";
    QTest::newRow("Traditional") << int(TEdition::Traditional) << "zh-Hant";
}

void THuntPageTest::screenshots()
{
    QFETCH(int, edition);
    QFETCH(QString, suffix);
    TItemFile file;
    file.Exe.SetU16(Poach1(3), 300);
    file.Exe.SetU16(Poach2(3), 0x13C);
    TWindow window(static_cast<TEdition>(edition));
    QVERIFY(file.OpenIn(window));
    window.ShowPage(PageHunt);
    window.ClickRow("HuntList", 3);
    QVERIFY(!window.Find<QLabel>("Hunt2Stored")->text().isEmpty());
    const QStringList faults = LayoutFaults(window.Main->HuntPage());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    QVERIFY(!SaveScreenshot(window.Main.get(), "hunt-" + suffix).isEmpty());
}

QTEST_MAIN(THuntPageTest)
#include "tst_HuntPage.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The JP page driven through its controls on synthetic executables: the
// signed reading of the JP cost, the spinner ranges, the one flag bit of byte
// 3, the rows of JpList, the jump to the skill page and a failed write.

#include "support/PageFixture.h"
#include "ui/Page.h"

#include "base/FileIO.h"
#include "ui/Controls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// JP records: 8 bytes for each skill id from 2551972.
constexpr int64_t JpSize = 8;
// Skill ids count from 0 here, without the shift by one that list rows have: skill 300 lies at
// 2551972 + 8 * 300 = 2554372. JpSize is 64 bits wide, so the product and the result are too.
int64_t JpPos(int skill) { return 2551972 + JpSize * skill; }

// Only the bytes of this one skill's record are set, so a page that reads another record does not
// find the values planted here.
fixtures::TExeImage ExeWithJp(int skill, const std::vector<uint8_t>& record)
{
    fixtures::TExeImage exe;
    for (size_t i = 0; i < record.size(); ++i)
        exe.SetByte(static_cast<uint32_t>(JpPos(skill) + static_cast<int64_t>(i)), record[i]);
    return exe;
}

// The cost is stored low byte first: 1000 is 0x03E8 and becomes E8 03. A negative cost gives the
// same two bytes as its unsigned reading, -1 and 65535 both FF FF, so a test may pass either the
// stored or the shown number.
std::vector<uint8_t> Record(int jp, int chance, int flags)
{
    // Bytes 4..7 carry something that must survive every write.
    return {static_cast<uint8_t>(jp & 0xFF),
            static_cast<uint8_t>(jp >> 8),
            static_cast<uint8_t>(chance),
            static_cast<uint8_t>(flags),
            0x11,
            0x22,
            0x33,
            0x44};
}

// The file must reach to the end of the record, as the iterators are not checked against its size.
std::vector<uint8_t> RecordInFile(const std::vector<uint8_t>& file, int skill)
{
    return {file.begin() + JpPos(skill), file.begin() + JpPos(skill) + JpSize};
}

// JpList has no row for the empty skill: its row r is SkillMap row r + 1.
int JpRow(const TWindow& w, int skill) { return w.Main->Maps().Skills.Map.IdToRow[static_cast<size_t>(skill)] - 1; }

}  // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name and
// the suffix _data. Every test opens its own image in its own window, so none relies on what
// another one wrote or selected.
class JpPageTest : public QObject {
    Q_OBJECT

private slots:
    void showsAndWritesBack_data();
    void showsAndWritesBack();
    void userChangesReachTheirBytes_data();
    void userChangesReachTheirBytes();
    void listRowsNameTheirSkills_data();
    void listRowsNameTheirSkills();
    void restoreDiscardsEdits();
    void jumpsToTheSkillPage();
    void failedWriteKeepsTheLoadedRecord_data();
    void failedWriteKeepsTheLoadedRecord();
    void screenshots_data();
    void screenshots();
};

void JpPageTest::showsAndWritesBack_data()
{
    QTest::addColumn<int>("jp");      // stored word
    QTest::addColumn<int>("chance");  // stored byte 2
    QTest::addColumn<int>("flags");   // stored byte 3
    QTest::addColumn<int>("shownJp");
    QTest::addColumn<QString>("jpText");
    QTest::addColumn<int>("shownChance");
    QTest::addColumn<bool>("onlyByHit");

    QTest::newRow("ordinary") << 250 << 30 << 0x00 << 250 << "250" << 30 << false;
    QTest::newRow("no thousands separator") << 1000 << 0 << 0x00 << 1000 << "1000" << 0 << false;
    QTest::newRow("largest cost") << 9999 << 100 << 0x80 << 9999 << "9999" << 100 << true;
    // Values outside the ranges the user may enter show as stored.
    QTest::newRow("10000") << 10000 << 1 << 0x00 << 10000 << "10000" << 1 << false;
    QTest::newRow("32767") << 32767 << 1 << 0x00 << 32767 << "32767" << 1 << false;
    // The word is read as signed 16 bits: 32768 - 65536 = -32768.
    QTest::newRow("32768 is negative") << 32768 << 1 << 0x00 << -32768 << "-32768" << 1 << false;
    QTest::newRow("65535 is -1") << 65535 << 1 << 0x00 << -1 << "-1" << 1 << false;
    QTest::newRow("chance 150") << 5 << 150 << 0x00 << 5 << "5" << 150 << false;
    QTest::newRow("chance 255") << 5 << 255 << 0x00 << 5 << "5" << 255 << false;
    // 0x85 is 0x80 with 0x05: the box follows bit 7 alone, whatever the seven bits below it hold.
    QTest::newRow("flag with low bits") << 5 << 0 << 0x85 << 5 << "5" << 0 << true;
    QTest::newRow("low bits without flag") << 5 << 0 << 0x7F << 5 << "5" << 0 << false;
}

void JpPageTest::showsAndWritesBack()
{
    QFETCH(int, jp);
    QFETCH(int, chance);
    QFETCH(int, flags);
    QFETCH(int, shownJp);
    QFETCH(QString, jpText);
    QFETCH(int, shownChance);
    QFETCH(bool, onlyByHit);
    const int skill = 300;
    TOpenedExe f(ExeWithJp(skill, Record(jp, chance, flags)));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageJp);
    w.ClickRow("JpList", JpRow(w, skill));
    QVERIFY(w.Find<QWidget>("JpPanel")->isEnabled());
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
    QCOMPARE(w.Find<TSpinner>("UDJp")->Position(), shownJp);
    // The text is compared apart from the position, because a spinner could hold 1000 and still
    // print it with a separator.
    QCOMPARE(w.Find<QLineEdit>("EditJP")->text(), jpText);
    QCOMPARE(w.Find<TSpinner>("UDL2")->Position(), shownChance);
    QCOMPARE(w.Find<QCheckBox>("SelL2")->isChecked(), onlyByHit);

    // Written back as shown; byte 3's low bits and bytes 4..7 as stored.
    const auto before = f.FileBytes();
    // Nothing was edited, so this write must reproduce the record, even where the values lie
    // outside the ranges for typing.
    w.Write();
    // Only the start is compared, since the time that follows differs from run to run.
    QVERIFY2(w.Main->StatusText().startsWith("写入完毕! 用时 "), qPrintable(w.Main->StatusText()));
    const auto after = f.FileBytes();
    // shownJp may be negative here; Record turns -32768 back into the stored bytes 00 80.
    QCOMPARE(RecordInFile(after, skill), Record(shownJp, shownChance, flags));
    QCOMPARE(DifferingBytesOutside(before, after, JpPos(skill), JpSize), QStringList());
}

void JpPageTest::userChangesReachTheirBytes_data()
{
    QTest::addColumn<int>("flags");  // stored byte 3
    QTest::addColumn<int>("typedJp");
    QTest::addColumn<int>("typedChance");
    // The click toggles bit 7 only, so this is flags with 0x80 flipped: 0x05 becomes 0x85, and
    // 0x85 becomes 0x05.
    QTest::addColumn<int>("writtenFlags");  // after a click on SelL2

    QTest::newRow("tick keeps the low bits") << 0x05 << 1234 << 77 << 0x85;
    QTest::newRow("clear keeps the low bits") << 0x85 << 0 << 100 << 0x05;
    QTest::newRow("tick with every low bit") << 0x7F << 9999 << 0 << 0xFF;
}

void JpPageTest::userChangesReachTheirBytes()
{
    QFETCH(int, flags);
    QFETCH(int, typedJp);
    QFETCH(int, typedChance);
    QFETCH(int, writtenFlags);
    const int skill = 12;
    TOpenedExe f(ExeWithJp(skill, Record(500, 50, flags)));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageJp);
    w.ClickRow("JpList", JpRow(w, skill));
    w.TypeValue("UDJp", typedJp);
    w.TypeValue("UDL2", typedChance);
    w.Click("SelL2");
    w.Write();
    QCOMPARE(RecordInFile(f.FileBytes(), skill), Record(typedJp, typedChance, writtenFlags));
    // The copy in memory must follow the file after a successful write, or a later restore would
    // bring back old values.
    QCOMPARE(w.Main->Data()->JpRecords[static_cast<size_t>(skill)].Bytes[3], uint8_t(writtenFlags));
}

void JpPageTest::listRowsNameTheirSkills_data()
{
    QTest::addColumn<int>("skill");
    QTest::newRow("first row, skill 1") << 1;
    QTest::newRow("after the unnamed skill 40") << 41;
    QTest::newRow("skill 256") << 256;
    // Its record ends at 2556051; the skill records begin at 2556068.
    QTest::newRow("last row, skill 509") << 509;
}

void JpPageTest::listRowsNameTheirSkills()
{
    QFETCH(int, skill);
    TOpenedExe f(ExeWithJp(skill, Record(777, 9, 0)));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageJp);
    auto* list = w.Find<TListBox>("JpList");
    // There are fewer rows than ids up to 509, so a row cannot be computed from the id alone;
    // JpRow looks it up in the map.
    QCOMPARE(list->RowCount(), 506);
    const int row = JpRow(w, skill);
    // A row starts with the id in upper-case hex of at least two digits: 1 is "01", 41 is "29",
    // 509 is "1FD". The space after it keeps a shorter id from matching the start of a longer one.
    QVERIFY(list->RowText(row).startsWith(QString::number(skill, 16).toUpper().rightJustified(2, '0') + " "));
    w.ClickRow("JpList", row);
    QCOMPARE(w.Find<TSpinner>("UDJp")->Position(), 777);

    const auto before = f.FileBytes();
    w.TypeValue("UDJp", 4321);
    w.Write();
    const auto after = f.FileBytes();
    QCOMPARE(RecordInFile(after, skill), Record(4321, 9, 0));
    QCOMPARE(DifferingBytesOutside(before, after, JpPos(skill), JpSize), QStringList());
}

void JpPageTest::restoreDiscardsEdits()
{
    const int skill = 99;
    TOpenedExe f(ExeWithJp(skill, Record(300, 20, 0)));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageJp);
    w.ClickRow("JpList", JpRow(w, skill));
    w.TypeValue("UDJp", 45);
    w.Click("SelL2");
    w.Restore();
    QCOMPARE(w.Find<TSpinner>("UDJp")->Position(), 300);
    QVERIFY(!w.Find<QCheckBox>("SelL2")->isChecked());

    // A successful write moves the point that restore returns to: after 45 is written, dropping 46
    // gives 45 and not the 300 first loaded.
    w.TypeValue("UDJp", 45);
    w.Write();
    w.TypeValue("UDJp", 46);
    w.Restore();
    QCOMPARE(w.Find<TSpinner>("UDJp")->Position(), 45);
}

void JpPageTest::jumpsToTheSkillPage()
{
    const int skill = 77;
    TOpenedExe f(ExeWithJp(skill, Record(1, 1, 0)));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageJp);
    // Without a record the button is disabled with its panel.
    w.Main->Page(PageJp)->Select(-1);
    w.Restore();
    QVERIFY(!w.Find<QPushButton>("BtnToSkill")->isEnabled());
    // Selecting a row enables the panel again, which the click on the button needs.
    w.ClickRow("JpList", JpRow(w, skill));
    w.Click("BtnToSkill");
    QCOMPARE(w.Find<QTabWidget>("Pages")->currentIndex(), int(PageSkill));
    // Both lists hold the same rows: the same row number names the same skill.
    if (auto* skillList = w.Main->findChild<TListBox*>("SkillList"))
        QCOMPARE(skillList->Row(), JpRow(w, skill));
}

void JpPageTest::failedWriteKeepsTheLoadedRecord_data()
{
    // The rows take their values from two different types, so the column holds a plain int.
    QTest::addColumn<int>("fault");
    QTest::newRow("file locked by another process") << int(TFailingWrites::LockedByAnotherProgram);
    QTest::newRow("short write") << int(TFileFault::ShortWrite);
}

void JpPageTest::failedWriteKeepsTheLoadedRecord()
{
    QFETCH(int, fault);
    const int skill = 5;
    const std::vector<uint8_t> stored = Record(100, 10, 0);
    TOpenedExe f(ExeWithJp(skill, stored));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageJp);
    w.ClickRow("JpList", JpRow(w, skill));
    w.TypeValue("UDJp", 2000);
    const auto before = f.FileBytes();
    {
        // The fault lasts as long as this object. The block ends it before the second write below,
        // which has to succeed.
        TFailingWrites failing(f.File(), fault);
        // Without this check a fault that never took hold would look like a page that ignores
        // failures.
        QVERIFY(failing.Armed());
        w.Write();
    }
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.first().startsWith("写入失败!"), qPrintable(w.Prompts->Messages.first()));
    const auto& copy = w.Main->Data()->JpRecords[static_cast<size_t>(skill)].Bytes;
    // The copy in memory must still hold the cost 100, not the 2000 that failed to reach the file.
    QCOMPARE(std::vector<uint8_t>(copy.begin(), copy.end()), stored);
    // The record's own bytes are left out of the comparison, as a short write may have changed
    // some of them.
    QCOMPARE(DifferingBytesOutside(before, f.FileBytes(), JpPos(skill), JpSize), QStringList());
    // The typed value stays in the control, so the write below can repeat it without typing again.
    QCOMPARE(w.Find<TSpinner>("UDJp")->Position(), 2000);

    w.Write();
    QCOMPARE(RecordInFile(f.FileBytes(), skill), Record(2000, 10, 0));
}

void JpPageTest::screenshots_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("zh-Hans") << int(TEdition::Simplified);
    QTest::newRow("zh-Hant") << int(TEdition::Traditional);
}

void JpPageTest::screenshots()
{
    QFETCH(int, edition);
    const int skill = 1;
    TOpenedExe f(ExeWithJp(skill, Record(1000, 25, 0x80)), static_cast<TEdition>(edition));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageJp);
    w.ClickRow("JpList", JpRow(w, skill));
    // The row's tag is part of the name, so the two editions do not overwrite each other's
    // picture.
    const QString path = SaveScreenshot(w.Main.get(), QString("page-jp-") + QTest::currentDataTag());
    // A picture that is missing or unreadable loads as a null image of size 0 x 0 and fails here.
    QCOMPARE(QImage(path).size(), w.Main->size());
    // Every control inside the panel and none on top of another.
    QCOMPARE(LayoutFaults(w.Find<QWidget>("JpPanel")), QStringList());
}

// The macro supplies main with the application object that widgets need. The .moc include after it
// is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(JpPageTest)
#include "tst_JpPage.moc"

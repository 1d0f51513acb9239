// SPDX-License-Identifier: GPL-3.0-or-later
// The job page driven through its controls on synthetic executables: what it
// shows of a stored record, what Write puts into the file, the rules for the
// skill set and the element kinds, the jump to the learn table, Restore, and
// a write that fails.

#include "support/PageFixture.h"

#include "base/FileIO.h"
#include "ui/Controls.h"
#include "ui/pages/JobPage.h"
#include "ui/pages/LearnPage.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The job table: record id at 2561388 + 49 * id of the executable.
constexpr int64_t JobTable = 2561388;
constexpr int64_t JobSize = 49;
int64_t JobPos(int id) { return JobTable + JobSize * id; }

// A record that an unchanged Write gives back byte for byte: set 0 and skill
// 0 have rows, Move 4 and Jump 3 lie in the spinners' range.
TJobRecord PlainJob()
{
    TJobRecord job;
    job[24] = 4;
    job[25] = 3;
    return job;
}

fixtures::TExeImage ExeWithJob(int id, const TJobRecord& job)
{
    fixtures::TExeImage exe;
    exe.SetUnit(TArea::Jobs, id, job.Span());
    return exe;
}

std::vector<uint8_t> RecordInFile(const std::vector<uint8_t>& file, int id)
{
    return {file.begin() + JobPos(id), file.begin() + JobPos(id) + JobSize};
}

std::vector<uint8_t> BytesOf(const TJobRecord& job) { return {job.Bytes.begin(), job.Bytes.end()}; }

QList<int> TickedRows(const TCheckList* list)
{
    QList<int> rows;
    for (int r = 0; r < list->count(); ++r)
        if (list->Checked(r))
            rows.append(r);
    return rows;
}

int JobRow(const TWindow& w, int id) { return w.Main->Maps().JobList.Map.IdToRow[static_cast<size_t>(id)]; }
int SkillRow(const TWindow& w, int id) { return w.Main->Maps().Skills.Map.IdToRow[static_cast<size_t>(id)]; }
int SetRow(const TWindow& w, int id) { return w.Main->Maps().SkillSets.Map.IdToRow[static_cast<size_t>(id)]; }

// Clicks the tab that holds a status list, so that the list can be used.
void ShowListOf(TWindow& w, const QString& list)
{
    if (!list.startsWith("SelStatus"))
        return;
    auto* tabs = w.Find<QTabWidget>("TabStatus");
    const int index = list.right(1).toInt() - 1;
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
}

}  // namespace

class JobPageTest : public QObject {
    Q_OBJECT

private slots:
    void showsNothingUntilAJobIsClicked();
    void bitFieldsShowAndWrite_data();
    void bitFieldsShowAndWrite();
    void spinnersShowAndWrite_data();
    void spinnersShowAndWrite();
    void typedValuesReachTheirBytes_data();
    void typedValuesReachTheirBytes();
    void skillSetAndInnateSkills_data();
    void skillSetAndInnateSkills();
    void elementKindsAreExclusiveOnlyForTheUser();
    void writeChangesOnlyTheRecord_data();
    void writeChangesOnlyTheRecord();
    void restoreDiscardsEdits();
    void jumpsToTheLearnTable_data();
    void jumpsToTheLearnTable();
    void failedWriteKeepsTheLoadedRecord_data();
    void failedWriteKeepsTheLoadedRecord();
    void screenshots_data();
    void screenshots();
};

void JobPageTest::showsNothingUntilAJobIsClicked()
{
    TOpenedExe f(ExeWithJob(10, PlainJob()));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    auto* panel = w.Find<QWidget>("JobPanel");
    auto* write = w.Find<QPushButton>("BtnWrite");
    // The open shows the first job; without a job (the file closed) the
    // panel and the buttons are disabled.
    QCOMPARE(w.Find<TListBox>("JobList")->Row(), 0);
    QVERIFY(panel->isEnabled());
    w.Trigger("C1");
    QVERIFY(!panel->isEnabled());
    QVERIFY(!write->isEnabled());
    QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), 1);  // the initial position
    w.Open(f.File());

    w.ClickRow("JobList", JobRow(w, 10));
    QVERIFY(panel->isEnabled());
    QVERIFY(write->isEnabled());
    QVERIFY(w.Find<QPushButton>("BtnRestore")->isEnabled());
    QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), 4);

    // Another page without a record disables the buttons, coming back enables them.
    w.ShowPage(PageJp);
    w.Main->Page(PageJp)->Select(-1);
    w.Restore();
    QVERIFY(!write->isEnabled());
    w.ShowPage(PageJob);
    QVERIFY(write->isEnabled());
}

void JobPageTest::bitFieldsShowAndWrite_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("rows");  // ticked when shown
    QTest::addColumn<int>("written");      // the byte after an unchanged Write
    QTest::addColumn<int>("cleared");      // the byte after the user clears those rows

    // Equipment: bit 0 (byte 9 mask 0x80) has no row and survives; rows 0..30
    // are bits 1..31; byte 13 keeps only 0x10 (row 31) and 0x08 (row 32).
    QTest::newRow("equip hidden bit 0") << "SelEquip" << 9 << 0x80 << QList<int>{} << 0x80 << 0x80;
    QTest::newRow("equip rows 0 and 6") << "SelEquip" << 9 << 0xC1 << QList<int>{0, 6} << 0xC1 << 0x80;
    QTest::newRow("equip row 7") << "SelEquip" << 10 << 0x80 << QList<int>{7} << 0x80 << 0;
    QTest::newRow("equip rows 15, 22") << "SelEquip" << 11 << 0x81 << QList<int>{15, 22} << 0x81 << 0;
    QTest::newRow("equip row 30") << "SelEquip" << 12 << 0x01 << QList<int>{30} << 0x01 << 0;
    QTest::newRow("equip byte 13 all bits") << "SelEquip" << 13 << 0xFF << QList<int>{31, 32} << 0x18 << 0;
    QTest::newRow("equip byte 13 unshown bits") << "SelEquip" << 13 << 0xE7 << QList<int>{} << 0 << 0;
    // Status sets: row k is bit k of the five bytes.
    QTest::newRow("permanent rows 0, 7") << "SelStatus1" << 27 << 0x81 << QList<int>{0, 7} << 0x81 << 0;
    QTest::newRow("permanent row 39") << "SelStatus1" << 31 << 0x01 << QList<int>{39} << 0x01 << 0;
    QTest::newRow("immune rows 8..15") << "SelStatus2" << 33 << 0xFF << QList<int>{8, 9, 10, 11, 12, 13, 14, 15} << 0xFF
                                       << 0;
    QTest::newRow("at start row 20") << "SelStatus3" << 39 << 0x08 << QList<int>{20} << 0x08 << 0;
    // Element kinds: row 4e + j is mask 0x80 >> e of byte 42 + j.
    QTest::newRow("absorb fire, dark") << "SelMRes" << 42 << 0x81 << QList<int>{0, 28} << 0x81 << 0;
    QTest::newRow("nullify lightning") << "SelMRes" << 43 << 0x40 << QList<int>{5} << 0x40 << 0;
    QTest::newRow("halve ice") << "SelMRes" << 44 << 0x20 << QList<int>{10} << 0x20 << 0;
    QTest::newRow("weak to everything") << "SelMRes" << 45 << 0xFF << QList<int>{3, 7, 11, 15, 19, 23, 27, 31} << 0xFF
                                        << 0;
}

void JobPageTest::bitFieldsShowAndWrite()
{
    QFETCH(QString, list);
    QFETCH(int, offset);
    QFETCH(int, stored);
    QFETCH(QList<int>, rows);
    QFETCH(int, written);
    QFETCH(int, cleared);
    const int id = 20;
    TJobRecord job = PlainJob();
    job[static_cast<size_t>(offset)] = static_cast<uint8_t>(stored);
    TOpenedExe f(ExeWithJob(id, job));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));
    auto* checks = w.Find<TCheckList>(qPrintable(list));
    QCOMPARE(TickedRows(checks), rows);

    // An unchanged Write gives the shown rows back; nothing else moves.
    const auto before = f.FileBytes();
    w.Write();
    QVERIFY2(w.Main->StatusText().startsWith("写入完毕! 用时 "), qPrintable(w.Main->StatusText()));
    const auto after = f.FileBytes();
    std::vector<uint8_t> expected = BytesOf(job);
    expected[static_cast<size_t>(offset)] = static_cast<uint8_t>(written);
    QCOMPARE(RecordInFile(after, id), expected);
    QCOMPARE(DifferingBytesOutside(before, after, JobPos(id), JobSize), QStringList());

    // The user clears the rows, then ticks them again.
    ShowListOf(w, list);
    for (int r : rows)
        w.ToggleRow(qPrintable(list), r);
    QCOMPARE(TickedRows(checks), QList<int>());
    w.Write();
    expected[static_cast<size_t>(offset)] = static_cast<uint8_t>(cleared);
    QCOMPARE(RecordInFile(f.FileBytes(), id), expected);
    for (int r : rows)
        w.ToggleRow(qPrintable(list), r);
    QCOMPARE(TickedRows(checks), rows);
    w.Write();
    expected[static_cast<size_t>(offset)] = static_cast<uint8_t>(written);
    QCOMPARE(RecordInFile(f.FileBytes(), id), expected);
    QCOMPARE(BytesOf(w.Main->Data()->Jobs[id]), expected);
}

void JobPageTest::spinnersShowAndWrite_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("upDown");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("ride");  // CheckRide ticked
    QTest::addColumn<int>("written");

    QTest::newRow("HP growth 0") << 14 << 0 << "UDHPD" << 0 << false << 0;
    QTest::newRow("HP multiplier 255") << 15 << 255 << "UDHPC" << 255 << false << 255;
    QTest::newRow("MP growth") << 16 << 17 << "UDMPD" << 17 << false << 17;
    QTest::newRow("MP multiplier") << 17 << 18 << "UDMPC" << 18 << false << 18;
    QTest::newRow("Speed growth") << 18 << 19 << "UDSPD" << 19 << false << 19;
    QTest::newRow("Speed multiplier") << 19 << 20 << "UDSPC" << 20 << false << 20;
    QTest::newRow("PA growth") << 20 << 21 << "UDATD" << 21 << false << 21;
    QTest::newRow("PA multiplier") << 21 << 22 << "UDATC" << 22 << false << 22;
    QTest::newRow("MA growth") << 22 << 23 << "UDMAD" << 23 << false << 23;
    QTest::newRow("MA multiplier") << 23 << 128 << "UDMAC" << 128 << false << 128;
    // Move and Jump have the range 1..127 for the user; a stored value
    // outside it is shown and written back as it is.
    QTest::newRow("Move 0") << 24 << 0 << "UDMove" << 0 << false << 0;
    QTest::newRow("Move 127") << 24 << 127 << "UDMove" << 127 << false << 127;
    QTest::newRow("Move 200") << 24 << 200 << "UDMove" << 200 << false << 200;
    QTest::newRow("Jump 5") << 25 << 0x05 << "UDJump" << 5 << false << 0x05;
    QTest::newRow("Jump 0") << 25 << 0x00 << "UDJump" << 0 << false << 0x00;
    QTest::newRow("Jump 0, stepping stone") << 25 << 0x80 << "UDJump" << 0 << true << 0x80;
    QTest::newRow("Jump 127, stepping stone") << 25 << 0xFF << "UDJump" << 127 << true << 0xFF;
}

void JobPageTest::spinnersShowAndWrite()
{
    QFETCH(int, offset);
    QFETCH(int, stored);
    QFETCH(QString, upDown);
    QFETCH(int, shown);
    QFETCH(bool, ride);
    QFETCH(int, written);
    const int id = 33;
    TJobRecord job = PlainJob();
    job[static_cast<size_t>(offset)] = static_cast<uint8_t>(stored);
    TOpenedExe f(ExeWithJob(id, job));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));
    auto* spinner = w.Find<TSpinner>(qPrintable(upDown));
    QCOMPARE(spinner->Position(), shown);
    QCOMPARE(spinner->findChild<QLineEdit*>()->text(), QString::number(shown));
    QCOMPARE(w.Find<QCheckBox>("CheckRide")->isChecked(), ride);

    w.Write();
    std::vector<uint8_t> expected = BytesOf(job);
    expected[static_cast<size_t>(offset)] = static_cast<uint8_t>(written);
    QCOMPARE(RecordInFile(f.FileBytes(), id), expected);
}

void JobPageTest::typedValuesReachTheirBytes_data()
{
    QTest::addColumn<QString>("upDown");
    QTest::addColumn<int>("typed");
    QTest::addColumn<bool>("clickRide");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("written");

    QTest::newRow("HP growth") << "UDHPD" << 77 << false << 14 << 77;
    QTest::newRow("MA multiplier") << "UDMAC" << 250 << false << 23 << 250;
    QTest::newRow("Move") << "UDMove" << 9 << false << 24 << 9;
    QTest::newRow("Jump") << "UDJump" << 100 << false << 25 << 100;
    QTest::newRow("Jump and stepping stone") << "UDJump" << 6 << true << 25 << 0x86;
}

void JobPageTest::typedValuesReachTheirBytes()
{
    QFETCH(QString, upDown);
    QFETCH(int, typed);
    QFETCH(bool, clickRide);
    QFETCH(int, offset);
    QFETCH(int, written);
    const int id = 2;
    const TJobRecord job = PlainJob();
    TOpenedExe f(ExeWithJob(id, job));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));
    w.TypeValue(qPrintable(upDown), typed);
    if (clickRide)
        w.Click("CheckRide");
    w.Write();
    std::vector<uint8_t> expected = BytesOf(job);
    expected[static_cast<size_t>(offset)] = static_cast<uint8_t>(written);
    QCOMPARE(RecordInFile(f.FileBytes(), id), expected);
}

void JobPageTest::skillSetAndInnateSkills_data()
{
    QTest::addColumn<int>("storedSet");
    QTest::addColumn<int>("chosenSet");  // -1: the user leaves the combo alone
    QTest::addColumn<int>("writtenSet");
    QTest::addColumn<int>("storedSkill");  // innate skill 3
    QTest::addColumn<int>("chosenSkill");
    QTest::addColumn<int>("writtenSkill");

    QTest::newRow("ordinary set and skill") << 5 << 7 << 7 << 300 << 17 << 17;
    QTest::newRow("unchanged") << 5 << -1 << 5 << 300 << -1 << 300;
    // A job with a short-form set (176..223) keeps it, whatever is picked.
    QTest::newRow("set 180 kept") << 180 << 7 << 180 << 256 << 255 << 255;
    QTest::newRow("set 176 kept") << 176 << 5 << 176 << 1 << 509 << 509;
    QTest::newRow("set 223 kept") << 223 << 224 << 223 << 509 << 0 << 0;
    // Any other job takes the picked set, a short-form one too.
    QTest::newRow("set 175 takes 176") << 175 << 176 << 176 << 2 << -1 << 2;
    QTest::newRow("set 224 takes 5") << 224 << 5 << 5 << 2 << -1 << 2;
    // Ids without a row show an empty combo and are written back unchanged.
    QTest::newRow("unnamed set and skill") << 77 << -1 << 77 << 40 << -1 << 40;
    QTest::newRow("ids beyond the names") << 250 << -1 << 250 << 600 << -1 << 600;
    QTest::newRow("largest word") << 227 << -1 << 227 << 0xFFFF << -1 << 0xFFFF;
}

void JobPageTest::skillSetAndInnateSkills()
{
    QFETCH(int, storedSet);
    QFETCH(int, chosenSet);
    QFETCH(int, writtenSet);
    QFETCH(int, storedSkill);
    QFETCH(int, chosenSkill);
    QFETCH(int, writtenSkill);
    const int id = 40;
    TJobRecord job = PlainJob();
    job[0] = static_cast<uint8_t>(storedSet);
    job.SetU16(1, 300);
    job.SetU16(3, 256);
    job.SetU16(5, static_cast<uint16_t>(storedSkill));
    job.SetU16(7, 1);
    TOpenedExe f(ExeWithJob(id, job));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));

    const TListMaps& maps = w.Main->Maps();
    auto rowOrNone = [](const TListMap& map, int id) {
        return static_cast<size_t>(id) < map.IdToRow.size() ? map.IdToRow[static_cast<size_t>(id)] : -1;
    };
    QCOMPARE(w.Find<TComboList>("SelASkill")->Row(), rowOrNone(maps.SkillSets.Map, storedSet));
    QCOMPARE(w.Find<TComboList>("SelESkill1")->Row(), SkillRow(w, 300));
    QCOMPARE(w.Find<TComboList>("SelESkill2")->Row(), SkillRow(w, 256));
    QCOMPARE(w.Find<TComboList>("SelESkill3")->Row(), rowOrNone(maps.Skills.Map, storedSkill));
    QCOMPARE(w.Find<TComboList>("SelESkill4")->Row(), SkillRow(w, 1));
    QCOMPARE(w.Find<TComboList>("SelESkill3")->currentText().isEmpty(), rowOrNone(maps.Skills.Map, storedSkill) < 0);

    if (chosenSet >= 0)
        w.ChooseRow("SelASkill", SetRow(w, chosenSet));
    if (chosenSkill >= 0)
        w.ChooseRow("SelESkill3", SkillRow(w, chosenSkill));
    const auto before = f.FileBytes();
    w.Write();
    const auto after = f.FileBytes();
    TJobRecord expected = job;
    expected[0] = static_cast<uint8_t>(writtenSet);
    expected.SetU16(5, static_cast<uint16_t>(writtenSkill));
    QCOMPARE(RecordInFile(after, id), BytesOf(expected));
    QCOMPARE(DifferingBytesOutside(before, after, JobPos(id), JobSize), QStringList());

    // Once the job holds a short-form set, the page cannot change it.
    if (writtenSet >= 176 && writtenSet <= 223) {
        w.ChooseRow("SelASkill", SetRow(w, 7));
        w.Write();
        QCOMPARE(int(RecordInFile(f.FileBytes(), id)[0]), writtenSet);
    }
}

void JobPageTest::elementKindsAreExclusiveOnlyForTheUser()
{
    const int id = 12;
    TJobRecord job = PlainJob();
    job[42] = 0x80 | 0x01;  // absorbs fire and dark
    job[45] = 0x80 | 0x40;  // weak to fire and lightning
    job[43] = 0x40;         // nullifies lightning
    TOpenedExe f(ExeWithJob(id, job));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));
    auto* mres = w.Find<TCheckList>("SelMRes");
    QCOMPARE(mres->item(0)->text(), QString("炎吸收"));
    QCOMPARE(mres->item(1)->text(), QString("炎无效"));
    QCOMPARE(mres->item(7)->text(), QString("雷弱点"));
    QCOMPARE(mres->item(31)->text(), QString("暗弱点"));
    // Shown as stored: both kinds of fire and of lightning at once.
    QCOMPARE(TickedRows(mres), (QList<int>{0, 3, 5, 7, 28}));

    // Untouched, both kinds go back.
    w.Write();
    QCOMPARE(RecordInFile(f.FileBytes(), id), BytesOf(job));

    // The user's tick of fire-nullify leaves it alone in the fire group.
    w.ToggleRow("SelMRes", 1);
    QCOMPARE(TickedRows(mres), (QList<int>{1, 5, 7, 28}));
    // Clearing it leaves the fire group empty and touches nothing else.
    w.ToggleRow("SelMRes", 1);
    QCOMPARE(TickedRows(mres), (QList<int>{5, 7, 28}));
    // Ticking lightning-halve clears lightning's nullify and weak.
    w.ToggleRow("SelMRes", 6);
    QCOMPARE(TickedRows(mres), (QList<int>{6, 28}));
    w.Write();
    TJobRecord expected = job;
    expected[42] = 0x01;
    expected[43] = 0x00;
    expected[44] = 0x40;
    expected[45] = 0x00;
    QCOMPARE(RecordInFile(f.FileBytes(), id), BytesOf(expected));
}

void JobPageTest::writeChangesOnlyTheRecord_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("job 1") << 1;
    // The last record ends at 2569668; the learn table begins at 2569672.
    QTest::newRow("job 168") << 168;
}

void JobPageTest::writeChangesOnlyTheRecord()
{
    QFETCH(int, id);
    TJobRecord job = PlainJob();
    job[9] = 0x80;   // equipment bit 0: no row
    job[26] = 0x5A;  // not interpreted
    job[46] = 0xDE;  // bytes 46..48: not interpreted
    job[47] = 0xAD;
    job[48] = 0xBE;
    job[13] = 0xE7;  // the unshown bits of byte 13
    TOpenedExe f(ExeWithJob(id, job));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));
    const auto before = f.FileBytes();

    // Every kind of control, through the user's actions.
    w.ChooseRow("SelASkill", SetRow(w, 9));
    w.ChooseRow("SelESkill1", SkillRow(w, 300));
    w.ChooseRow("SelESkill4", SkillRow(w, 7));
    w.ToggleRow("SelEquip", 0);   // byte 9 mask 0x40
    w.ToggleRow("SelEquip", 32);  // byte 13 mask 0x08
    w.TypeValue("UDSPD", 66);
    w.TypeValue("UDMove", 6);
    w.Click("CheckRide");
    ShowListOf(w, "SelStatus2");
    w.ToggleRow("SelStatus2", 9);  // byte 33 mask 0x40
    w.ToggleRow("SelMRes", 31);    // dark weak: byte 45 mask 0x01
    w.Write();

    const auto after = f.FileBytes();
    TJobRecord expected = job;
    expected[0] = 9;
    expected.SetU16(1, 300);
    expected.SetU16(7, 7);
    expected[9] = 0xC0;
    expected[13] = 0x08;
    expected[18] = 66;
    expected[24] = 6;
    expected[25] = 0x83;
    expected[33] = 0x40;
    expected[45] = 0x01;
    QCOMPARE(RecordInFile(after, id), BytesOf(expected));
    QCOMPARE(DifferingBytesOutside(before, after, JobPos(id), JobSize), QStringList());
    QCOMPARE(w.Main->Data()->Jobs[static_cast<size_t>(id)], expected);
    // Write keeps the controls as the user left them.
    QCOMPARE(w.Find<TSpinner>("UDSPD")->Position(), 66);
}

void JobPageTest::restoreDiscardsEdits()
{
    const int id = 3;
    TJobRecord job = PlainJob();
    job[14] = 40;
    TOpenedExe f(ExeWithJob(id, job));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));
    auto* hpd = w.Find<TSpinner>("UDHPD");
    auto* equip = w.Find<TCheckList>("SelEquip");

    w.TypeValue("UDHPD", 99);
    w.ToggleRow("SelEquip", 5);
    w.Restore();
    QCOMPARE(hpd->Position(), 40);
    QVERIFY(!equip->Checked(5));

    w.TypeValue("UDHPD", 99);
    w.Write();
    w.TypeValue("UDHPD", 12);
    w.Restore();
    QCOMPARE(hpd->Position(), 99);
}

void JobPageTest::jumpsToTheLearnTable_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<bool>("jumps");
    QTest::addColumn<int>("visibleSlots");
    QTest::newRow("set 0: nothing") << 0 << false << 0;
    QTest::newRow("long form") << 5 << true << 22;
    QTest::newRow("short form") << 200 << true << 4;
    QTest::newRow("last set") << 226 << true << 22;
}

void JobPageTest::jumpsToTheLearnTable()
{
    QFETCH(int, set);
    QFETCH(bool, jumps);
    QFETCH(int, visibleSlots);
    const int id = 7;
    TJobRecord job = PlainJob();
    job[0] = static_cast<uint8_t>(set);
    fixtures::TExeImage exe = ExeWithJob(id, job);
    for (int other = 1; other <= 168; ++other)
        if (other != id)
            exe.SetByte(static_cast<uint32_t>(JobPos(other)), 1);
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));
    auto* learnList = w.Find<TListBox>("LearnList");
    w.Click("BtnToLearn");

    auto* pages = w.Find<QTabWidget>("Pages");
    if (!jumps) {
        QCOMPARE(pages->currentIndex(), int(PageJob));
        QCOMPARE(learnList->Row(), -1);
        return;
    }
    QCOMPARE(pages->currentIndex(), int(PageLearn));
    QCOMPARE(learnList->Row(), w.Main->Maps().LearnList.Map.IdToRow[static_cast<size_t>(set)]);
    QVERIFY(w.Find<QWidget>("LearnPanel")->isEnabled());
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
    int visible = 0;
    for (int n = 1; n <= 22; ++n)
        visible += w.Find<QWidget>(qPrintable(QString("SelLearn%1").arg(n)))->isVisible() ? 1 : 0;
    QCOMPARE(visible, visibleSlots);
    // The learn page lists the job, the only one whose record holds that set.
    QCOMPARE(w.Main->LearnPage()->OrgJobListIds(), std::vector<int>{id});
}

void JobPageTest::failedWriteKeepsTheLoadedRecord_data()
{
    QTest::addColumn<int>("fault");  // TFileFault, or another program holds the file
    QTest::newRow("file locked by another process") << int(TFailingWrites::LockedByAnotherProgram);
    QTest::newRow("open fails") << int(TFileFault::OpenFails);
    QTest::newRow("write fails") << int(TFileFault::WriteFails);
    QTest::newRow("short write") << int(TFileFault::ShortWrite);
}

void JobPageTest::failedWriteKeepsTheLoadedRecord()
{
    QFETCH(int, fault);
    const int id = 11;
    TJobRecord job = PlainJob();
    job[24] = 5;
    TOpenedExe f(ExeWithJob(id, job));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));
    w.TypeValue("UDMove", 9);
    const QString statusBefore = w.Main->StatusText();
    const auto before = f.FileBytes();

    {
        TFailingWrites failing(f.File(), fault);
        QVERIFY(failing.Armed());
        w.Write();
    }

    QCOMPARE(w.Prompts->Messages.size(), 1);
    const QString message = w.Prompts->Messages.first();
    QVERIFY2(message.startsWith("写入失败!") && message.contains(QString::fromStdString(f.File().string())),
             qPrintable(message));
    QCOMPARE(w.Prompts->Criticals, QStringList{message});  // an error, shown as one
    QCOMPARE(w.Main->StatusText(), statusBefore);
    // The loaded record is as it was; the controls keep the user's value.
    QCOMPARE(w.Main->Data()->Jobs[static_cast<size_t>(id)], job);
    QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), 9);
    const auto after = f.FileBytes();
    QCOMPARE(DifferingBytesOutside(before, after, JobPos(id), JobSize), QStringList());
    if (fault != int(TFileFault::ShortWrite))
        QCOMPARE(after, before);

    // Once the file can be written again, the same Write goes through.
    w.Write();
    QCOMPARE(w.Prompts->Messages.size(), 1);
    job[24] = 9;
    QCOMPARE(RecordInFile(f.FileBytes(), id), BytesOf(job));
    QCOMPARE(w.Main->Data()->Jobs[static_cast<size_t>(id)], job);
}

void JobPageTest::screenshots_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("zh-Hans") << int(TEdition::Simplified);
    QTest::newRow("zh-Hant") << int(TEdition::Traditional);
}

void JobPageTest::screenshots()
{
    QFETCH(int, edition);
    const int id = 1;
    TJobRecord job = PlainJob();
    job[0] = 5;
    job.SetU16(1, 300);
    job.SetU16(3, 17);
    job[9] = 0x55;
    job[11] = 0xA5;
    job[13] = 0x10;
    for (size_t i = 14; i < 24; ++i)
        job[i] = static_cast<uint8_t>(i * 9);
    job[25] = 0x84;
    job[28] = 0x5A;
    job[30] = 0x81;
    job[42] = 0x90;
    job[45] = 0x05;
    TOpenedExe f(ExeWithJob(id, job), static_cast<TEdition>(edition));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", JobRow(w, id));
    const QString path = SaveScreenshot(w.Main.get(), QString("page-job-") + QTest::currentDataTag());
    QCOMPARE(QImage(path).size(), w.Main->size());

    // Every control inside the panel and none on top of another.
    QCOMPARE(LayoutFaults(w.Find<QWidget>("JobPanel")), QStringList());
}

QTEST_MAIN(JobPageTest)
#include "tst_JobPage.moc"

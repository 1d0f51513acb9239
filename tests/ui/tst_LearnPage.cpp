// SPDX-License-Identifier: GPL-3.0-or-later
// The skill-learn page driven through its controls on synthetic executables:
// the long and short learn tables with their 9-bit skill ids, the list of
// jobs that use a set, the jumps to the job and JP pages, and a failed write.

#include "support/PageFixture.h"
#include "ui/Page.h"

#include "base/FileIO.h"
#include "ui/Controls.h"
#include "ui/pages/LearnPage.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Long tables: sets 0..175 in slots 0..175, sets 224..226 in slots 176..178,
// 25 bytes each from 2569672. Short tables: sets 176..223, 5 bytes each from
// 2574148.
bool IsShort(int set) { return set >= 176 && set <= 223; }
int64_t SetPos(int set)
{
    return IsShort(set) ? 2574148 + 5 * (set - 176) : 2569672 + 25 * (set <= 175 ? set : set - 48);
}
int64_t SetSize(int set) { return IsShort(set) ? 5 : 25; }

// Jobs: 49 bytes each from 2561388.
int64_t JobPos(int id) { return 2561388 + 49 * int64_t{id}; }
// JP records: 8 bytes each from 2551972.
int64_t JpPos(int skill) { return 2551972 + 8 * int64_t{skill}; }

void PutSet(fixtures::TExeImage& exe, int set, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        exe.SetByte(static_cast<uint32_t>(SetPos(set) + static_cast<int64_t>(i)), bytes[i]);
}

// Every job but the given ones uses set 1.
fixtures::TExeImage ExeWithJobSets(const std::vector<std::pair<int, int>>& jobSets)
{
    fixtures::TExeImage exe;
    for (int job = 0; job <= 168; ++job)
        exe.SetByte(static_cast<uint32_t>(JobPos(job)), 1);
    for (const auto& [job, set] : jobSets)
        exe.SetByte(static_cast<uint32_t>(JobPos(job)), static_cast<uint8_t>(set));
    return exe;
}

std::vector<uint8_t> Range(const std::vector<uint8_t>& file, int64_t pos, int64_t size)
{
    return {file.begin() + pos, file.begin() + pos + size};
}

int LearnRow(const TWindow& w, int set) { return w.Main->Maps().LearnList.Map.IdToRow[static_cast<size_t>(set)]; }
int SkillRow(const TWindow& w, int skill) { return w.Main->Maps().Skills.Map.IdToRow[static_cast<size_t>(skill)]; }
// A slot combo's name; the array lives to the end of the call it is written in.
QByteArray Slot(int n) { return QString("SelLearn%1").arg(n).toLatin1(); }

// The loaded copy of a set's record.
std::vector<uint8_t> CopyOf(const TWindow& w, int set)
{
    const TGameData& data = *w.Main->Data();
    if (IsShort(set)) {
        const auto& rec = data.MonsterSkillSets[static_cast<size_t>(set - 176)];
        return {rec.Bytes.begin(), rec.Bytes.end()};
    }
    const auto& rec = data.LearnSets[static_cast<size_t>(set <= 175 ? set : set - 48)];
    return {rec.Bytes.begin(), rec.Bytes.end()};
}

int VisibleSlots(TWindow& w)
{
    int visible = 0;
    for (int n = 1; n <= 22; ++n) {
        const bool combo = w.Find<QWidget>(qPrintable(QString("SelLearn%1").arg(n)))->isVisible();
        const bool button = w.Find<QWidget>(qPrintable(QString("BtnJP%1").arg(n)))->isVisible();
        if (combo != button)
            qWarning("slot %d: combo and button differ in visibility", n);
        visible += combo && button ? 1 : 0;
    }
    return visible;
}

}  // namespace

class LearnPageTest : public QObject {
    Q_OBJECT

private slots:
    void showsBothForms_data();
    void showsBothForms();
    void formFollowsTheSetShownLast();
    void writesNineBitIds_data();
    void writesNineBitIds();
    void slotsWithoutARowKeepTheirSkill();
    void listsTheJobsUsingTheSet();
    void orgJobListClickReShowsTheJobPageSelection();
    void jumpsToTheJob();
    void jumpsToTheJpRecord_data();
    void jumpsToTheJpRecord();
    void failedWriteKeepsTheLoadedRecord_data();
    void failedWriteKeepsTheLoadedRecord();
    void poachSlotsAreReadOnly_data();
    void poachSlotsAreReadOnly();
    void screenshots_data();
    void screenshots();
};

void LearnPageTest::showsBothForms_data()
{
    QTest::addColumn<int>("set");
    QTest::newRow("set 5") << 5;
    QTest::newRow("set 175, last of the first run") << 175;
    QTest::newRow("set 176, first short table") << 176;
    QTest::newRow("set 223, last short table") << 223;
    QTest::newRow("set 224, slot 176") << 224;
    QTest::newRow("set 226, last long table") << 226;
}

void LearnPageTest::showsBothForms()
{
    QFETCH(int, set);
    // Long: slots 0, 8 and 21 carry the ninth bit (byte 0 0x80, byte 1 0x80,
    // byte 2 0x04); byte 2's two low bits belong to no slot. Slot i's low
    // byte is 10 + i.
    // Short: slots 0 and 3 carry the ninth bit (0x80, 0x10); the low nibble
    // belongs to no slot.
    std::vector<uint8_t> bytes;
    std::vector<int> skills;
    if (IsShort(set)) {
        bytes = {0x9F, 44, 5, 6, 7};
        skills = {300, 5, 6, 263};
    } else {
        bytes = {0x80, 0x80, 0x07};
        for (int i = 0; i < 22; ++i) {
            bytes.push_back(static_cast<uint8_t>(10 + i));
            skills.push_back(10 + i + (i == 0 || i == 8 || i == 21 ? 256 : 0));
        }
    }
    fixtures::TExeImage exe;
    PutSet(exe, set, bytes);
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageLearn);
    w.Main->Page(PageLearn)->Select(-1);
    w.Restore();
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());
    w.ClickRow("LearnList", LearnRow(w, set));
    QVERIFY(w.Find<QWidget>("LearnPanel")->isEnabled());
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
    QCOMPARE(VisibleSlots(w), int(skills.size()));
    for (size_t i = 0; i < skills.size(); ++i)
        QCOMPARE(w.Find<TComboList>(Slot(int(i) + 1))->Row(), SkillRow(w, skills[i]));

    // An unchanged Write gives every id back and clears the spare bits.
    const auto before = f.FileBytes();
    w.Write();
    QVERIFY2(w.Main->StatusText().startsWith("写入完毕! 用时 "), qPrintable(w.Main->StatusText()));
    const auto after = f.FileBytes();
    std::vector<uint8_t> expected = bytes;
    if (IsShort(set))
        expected[0] = 0x90;
    else
        expected[2] = 0x04;
    QCOMPARE(Range(after, SetPos(set), SetSize(set)), expected);
    QCOMPARE(DifferingBytesOutside(before, after, SetPos(set), SetSize(set)), QStringList());
}

void LearnPageTest::formFollowsTheSetShownLast()
{
    TOpenedExe f{fixtures::TExeImage()};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, 200));
    QCOMPARE(VisibleSlots(w), 4);
    w.ClickRow("LearnList", LearnRow(w, 3));
    QCOMPARE(VisibleSlots(w), 22);
    w.ClickRow("LearnList", LearnRow(w, 176));
    QCOMPARE(VisibleSlots(w), 4);
    // Restore re-shows the same set in the same form.
    w.Restore();
    QCOMPARE(VisibleSlots(w), 4);
}

void LearnPageTest::writesNineBitIds_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("slot");   // the combo's number, 1..22
    QTest::addColumn<int>("skill");  // chosen by the user
    QTest::addColumn<int>("lowAt");  // the slot's byte in the record
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("highAt");  // the byte of its ninth bit
    QTest::addColumn<int>("high");

    QTest::newRow("long slot 0, skill 300") << 12 << 1 << 300 << 3 << 44 << 0 << 0x80;
    QTest::newRow("long slot 7, skill 255") << 12 << 8 << 255 << 10 << 255 << 0 << 0x00;
    QTest::newRow("long slot 8, skill 256") << 12 << 9 << 256 << 11 << 0 << 1 << 0x80;
    QTest::newRow("long slot 16, skill 500") << 225 << 17 << 500 << 19 << 244 << 2 << 0x80;
    QTest::newRow("long slot 21, skill 300") << 226 << 22 << 300 << 24 << 44 << 2 << 0x04;
    QTest::newRow("short slot 0, skill 300") << 176 << 1 << 300 << 1 << 44 << 0 << 0x80;
    QTest::newRow("short slot 3, skill 509") << 223 << 4 << 509 << 4 << 253 << 0 << 0x10;
    QTest::newRow("short slot 2, skill 99") << 190 << 3 << 99 << 3 << 99 << 0 << 0x00;
}

void LearnPageTest::writesNineBitIds()
{
    QFETCH(int, set);
    QFETCH(int, slot);
    QFETCH(int, skill);
    QFETCH(int, lowAt);
    QFETCH(int, low);
    QFETCH(int, highAt);
    QFETCH(int, high);
    // Every slot empty (skill 0).
    fixtures::TExeImage exe;
    PutSet(exe, set, std::vector<uint8_t>(static_cast<size_t>(SetSize(set)), 0));
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, set));
    const auto before = f.FileBytes();

    w.ChooseRow(Slot(slot), SkillRow(w, skill));
    w.Write();
    const auto after = f.FileBytes();
    std::vector<uint8_t> expected(static_cast<size_t>(SetSize(set)), 0);
    expected[static_cast<size_t>(lowAt)] = static_cast<uint8_t>(low);
    expected[static_cast<size_t>(highAt)] |= static_cast<uint8_t>(high);
    QCOMPARE(Range(after, SetPos(set), SetSize(set)), expected);
    QCOMPARE(DifferingBytesOutside(before, after, SetPos(set), SetSize(set)), QStringList());

    // Shown again from the copy, then changed to a skill below 256: the bit goes.
    w.Restore();
    QCOMPARE(w.Find<TComboList>(Slot(slot))->Row(), SkillRow(w, skill));
    w.ChooseRow(Slot(slot), SkillRow(w, 17));
    w.Write();
    expected[static_cast<size_t>(lowAt)] = 17;
    expected[static_cast<size_t>(highAt)] = 0;
    QCOMPARE(Range(f.FileBytes(), SetPos(set), SetSize(set)), expected);
}

void LearnPageTest::slotsWithoutARowKeepTheirSkill()
{
    // Slot 2 holds skill 40 (no name), slot 3 skill 510 and slot 4 skill 511
    // (beyond the names): their bits are byte 0 masks 0x10 and 0x08.
    const int set = 30;
    std::vector<uint8_t> bytes(25, 0);
    bytes[0] = 0x18;
    bytes[3 + 2] = 40;
    bytes[3 + 3] = 254;
    bytes[3 + 4] = 255;
    fixtures::TExeImage exe;
    PutSet(exe, set, bytes);
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, set));
    for (int n : {3, 4, 5}) {
        QCOMPARE(w.Find<TComboList>(Slot(n))->Row(), -1);
        QVERIFY(w.Find<TComboList>(Slot(n))->currentText().isEmpty());
    }
    w.ChooseRow(Slot(1), SkillRow(w, 2));
    w.Write();
    bytes[3] = 2;
    QCOMPARE(Range(f.FileBytes(), SetPos(set), 25), bytes);
    // A slot button whose combo has no row does nothing.
    w.Click("BtnJP3");
    QCOMPARE(w.Find<QTabWidget>("Pages")->currentIndex(), int(PageLearn));
}

void LearnPageTest::listsTheJobsUsingTheSet()
{
    // Jobs 3, 10 and 168 use set 9; job 57 too, but it has no name.
    TOpenedExe f(ExeWithJobSets({{3, 9}, {10, 9}, {57, 9}, {168, 9}}));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    const QStringList jobRows = w.Main->Rows().Jobs->stringList();
    const TListMap& jobMap = w.Main->Maps().JobList.Map;
    auto rowsOf = [&](std::initializer_list<int> jobs) {
        QStringList rows;
        for (int job : jobs)
            rows.append(jobRows.at(jobMap.IdToRow[static_cast<size_t>(job)]));
        return rows;
    };
    auto* orgJobs = w.Find<TListBox>("OrgJobList");
    auto shownRows = [&] {
        QStringList rows;
        for (int r = 0; r < orgJobs->RowCount(); ++r)
            rows.append(orgJobs->RowText(r));
        return rows;
    };
    QCOMPARE(orgJobs->RowCount(), 0);

    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, 9));
    QCOMPARE(shownRows(), rowsOf({3, 10, 168}));
    QCOMPARE(shownRows().first(), QString::fromStdString(FormatListEntry(3, w.Main->Names().JobNames[2])));
    QCOMPARE(w.Main->LearnPage()->OrgJobListIds(), (std::vector<int>{3, 10, 168}));

    // A set that no named job uses: the list is empty and BtnToJob does nothing.
    w.ClickRow("LearnList", LearnRow(w, 11));
    QCOMPARE(orgJobs->RowCount(), 0);
    w.Click("BtnToJob");
    QCOMPARE(w.Find<QTabWidget>("Pages")->currentIndex(), int(PageLearn));

    // Job 5 takes set 11 on the job page: the list follows only when rebuilt.
    w.ShowPage(PageJob);
    w.ClickRow("JobList", jobMap.IdToRow[5]);
    w.ChooseRow("SelASkill", w.Main->Maps().SkillSets.Map.IdToRow[11]);
    QCOMPARE(orgJobs->RowCount(), 0);  // rebuilt from the records, which still say set 1
    w.Write();
    QCOMPARE(orgJobs->RowCount(), 0);
    // The user's next change of the job's set combo rebuilds it ...
    w.ChooseRow("SelASkill", w.Main->Maps().SkillSets.Map.IdToRow[11]);
    QCOMPARE(shownRows(), rowsOf({5}));
    // ... and so does a click in LearnList.
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, 9));
    QCOMPARE(shownRows(), rowsOf({3, 10, 168}));
    w.ClickRow("LearnList", LearnRow(w, 11));
    QCOMPARE(w.Main->LearnPage()->OrgJobListIds(), std::vector<int>{5});
}

void LearnPageTest::orgJobListClickReShowsTheJobPageSelection()
{
    TOpenedExe f(ExeWithJobSets({{3, 9}, {10, 9}}));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    auto* write = w.Find<QPushButton>("BtnWrite");
    auto* restore = w.Find<QPushButton>("BtnRestore");
    auto* jobPanel = w.Find<QWidget>("JobPanel");
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, 9));
    QVERIFY(write->isEnabled());

    // No job chosen on the job page (the open chose its first): the click
    // disables Write and Restore.
    w.Main->Page(PageJob)->Select(-1);
    w.ClickRow("OrgJobList", 1);
    QVERIFY(!write->isEnabled());
    QVERIFY(!restore->isEnabled());
    QVERIFY(!jobPanel->isEnabledTo(w.Main.get()));

    // With job 3 chosen there, a click on job 10's row re-shows job 3.
    const TListMap& jobMap = w.Main->Maps().JobList.Map;
    w.ShowPage(PageJob);
    w.ClickRow("JobList", jobMap.IdToRow[3]);
    w.ShowPage(PageLearn);
    w.ClickRow("OrgJobList", 1);
    QVERIFY(write->isEnabled());
    QVERIFY(restore->isEnabled());
    QVERIFY(jobPanel->isEnabledTo(w.Main.get()));
    QCOMPARE(w.Find<TListBox>("JobList")->Row(), jobMap.IdToRow[3]);
    QCOMPARE(w.Find<QTabWidget>("Pages")->currentIndex(), int(PageLearn));
}

void LearnPageTest::jumpsToTheJob()
{
    fixtures::TExeImage exe = ExeWithJobSets({{3, 9}, {10, 9}});
    exe.SetByte(static_cast<uint32_t>(JobPos(10) + 24), 6);  // Move
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, 9));
    // Without a selected row nothing happens.
    w.Click("BtnToJob");
    QCOMPARE(w.Find<QTabWidget>("Pages")->currentIndex(), int(PageLearn));

    w.ClickRow("OrgJobList", 1);
    w.Click("BtnToJob");
    QCOMPARE(w.Find<QTabWidget>("Pages")->currentIndex(), int(PageJob));
    QCOMPARE(w.Find<TListBox>("JobList")->Row(), w.Main->Maps().JobList.Map.IdToRow[10]);
    QVERIFY(w.Find<QWidget>("JobPanel")->isEnabled());
    QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), 6);
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
}

void LearnPageTest::jumpsToTheJpRecord_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("skill");  // 0: no jump
    QTest::newRow("first slot") << 20 << 1 << 300;
    QTest::newRow("third column") << 20 << 22 << 41;
    QTest::newRow("skill 1") << 20 << 9 << 1;
    QTest::newRow("short form") << 180 << 4 << 509;
    QTest::newRow("empty skill") << 20 << 5 << 0;
}

void LearnPageTest::jumpsToTheJpRecord()
{
    QFETCH(int, set);
    QFETCH(int, slot);
    QFETCH(int, skill);
    fixtures::TExeImage exe;
    PutSet(exe, set, std::vector<uint8_t>(static_cast<size_t>(SetSize(set)), 0));
    exe.SetU16(static_cast<uint32_t>(JpPos(skill)), 1234);
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, set));
    if (skill != 0)
        w.ChooseRow(Slot(slot), SkillRow(w, skill));
    w.Click(qPrintable(QString("BtnJP%1").arg(slot)));

    auto* pages = w.Find<QTabWidget>("Pages");
    auto* jpList = w.Find<TListBox>("JpList");
    if (skill == 0) {
        QCOMPARE(pages->currentIndex(), int(PageLearn));
        QCOMPARE(jpList->Row(), -1);
        return;
    }
    QCOMPARE(pages->currentIndex(), int(PageJp));
    QCOMPARE(jpList->Row(), SkillRow(w, skill) - 1);
    QVERIFY(w.Find<QWidget>("JpPanel")->isEnabled());
    QCOMPARE(w.Find<TSpinner>("UDJp")->Position(), 1234);
}

void LearnPageTest::failedWriteKeepsTheLoadedRecord_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("fault");  // TFileFault, or another program holds the file
    QTest::newRow("long form, file locked") << 40 << int(TFailingWrites::LockedByAnotherProgram);
    QTest::newRow("long form, write fails") << 40 << int(TFileFault::WriteFails);
    QTest::newRow("short form, file locked") << 199 << int(TFailingWrites::LockedByAnotherProgram);
    QTest::newRow("short form, open fails") << 199 << int(TFileFault::OpenFails);
}

void LearnPageTest::failedWriteKeepsTheLoadedRecord()
{
    QFETCH(int, set);
    QFETCH(int, fault);
    fixtures::TExeImage exe;
    PutSet(exe, set, std::vector<uint8_t>(static_cast<size_t>(SetSize(set)), 0));
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, set));
    w.ChooseRow(Slot(2), SkillRow(w, 300));
    const auto before = f.FileBytes();
    const auto copyBefore = CopyOf(w, set);

    {
        TFailingWrites failing(f.File(), fault);
        QVERIFY(failing.Armed());
        w.Write();
    }

    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.first().startsWith("写入失败!"), qPrintable(w.Prompts->Messages.first()));
    QCOMPARE(f.FileBytes(), before);
    QCOMPARE(CopyOf(w, set), copyBefore);
    QCOMPARE(w.Find<TComboList>(Slot(2))->Row(), SkillRow(w, 300));
}

// The converted poach table (PoachItem2, 96 bytes from 2572832) fills set
// 7E's slots 8 to 22: they are shown read-only with a note, and a Write of
// the set leaves those bytes as they are.
void LearnPageTest::poachSlotsAreReadOnly_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("first");  // the first and last read-only slot; 0 for none
    QTest::addColumn<int>("last");
    QTest::newRow("set 7D") << 0x7D << 0 << 0;
    QTest::newRow("set 7E") << 0x7E << 8 << 22;
}

void LearnPageTest::poachSlotsAreReadOnly()
{
    QFETCH(int, set);
    QFETCH(int, first);
    QFETCH(int, last);
    constexpr int64_t PoachAt = 2572832, PoachBytes = 96;
    TOpenedExe f{fixtures::TExeImage()};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, set));
    for (int n = 1; n <= 22; ++n) {
        const bool theirs = n >= first && n <= last && first > 0;
        QCOMPARE(w.Find<QWidget>(Slot(n))->isEnabled(), !theirs);
        QCOMPARE(w.Find<QWidget>(qPrintable(QString("BtnJP%1").arg(n)))->isEnabled(), !theirs);
    }
    auto* note = w.Find<QLabel>("LearnPoachNote");
    QCOMPARE(note->isVisible(), first > 0);
    if (first > 0)
        QCOMPARE(note->text(), QString("第 %1–%2 格的字节存放密猎表（密猎2），在此只读").arg(first).arg(last));

    const std::vector<uint8_t> before = f.FileBytes();
    w.ChooseRow(Slot(1), SkillRow(w, 300));
    w.Write();
    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join('\n')));
    const std::vector<uint8_t> after = f.FileBytes();
    QCOMPARE(Range(after, PoachAt, PoachBytes), Range(before, PoachAt, PoachBytes));
    QCOMPARE(int(after[static_cast<size_t>(SetPos(set) + 3)]), 300 & 0xFF);
    QCOMPARE(DifferingBytesOutside(before, after, SetPos(set), SetSize(set)), QStringList());
    // Another set shows every slot editable again.
    w.ClickRow("LearnList", LearnRow(w, 5));
    QVERIFY(w.Find<QWidget>(Slot(22))->isEnabled());
    QVERIFY(!note->isVisible());
}

void LearnPageTest::screenshots_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("set");
    QTest::newRow("zh-Hans") << int(TEdition::Simplified) << 9;
    QTest::newRow("zh-Hant") << int(TEdition::Traditional) << 9;
    QTest::newRow("zh-Hans-short") << int(TEdition::Simplified) << 180;
    QTest::newRow("zh-Hant-short") << int(TEdition::Traditional) << 180;
    QTest::newRow("zh-Hans-poach") << int(TEdition::Simplified) << 0x7E;
    QTest::newRow("zh-Hant-poach") << int(TEdition::Traditional) << 0x7E;
}

void LearnPageTest::screenshots()
{
    QFETCH(int, edition);
    QFETCH(int, set);
    fixtures::TExeImage exe = ExeWithJobSets({{3, set}, {10, set}, {100, set}});
    std::vector<uint8_t> bytes(static_cast<size_t>(SetSize(set)), 0);
    for (size_t i = 1; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    PutSet(exe, set, bytes);
    TOpenedExe f(exe, static_cast<TEdition>(edition));
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageLearn);
    w.ClickRow("LearnList", LearnRow(w, set));
    const QString path = SaveScreenshot(w.Main.get(), QString("page-learn-") + QTest::currentDataTag());
    QCOMPARE(QImage(path).size(), w.Main->size());
    // Every control inside the panel and none on top of another.
    QCOMPARE(LayoutFaults(w.Find<QWidget>("LearnPanel")), QStringList());
}

QTEST_MAIN(LearnPageTest)
#include "tst_LearnPage.moc"

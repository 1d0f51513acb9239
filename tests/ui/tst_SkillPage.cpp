// SPDX-License-Identifier: GPL-3.0-or-later
// The skill page, through its controls, on synthetic executables: which panel
// each skill id range shows, what each panel shows, and the exact bytes that
// Write puts into the file.

#include "support/UiTest.h"
#include "ui/Page.h"

#include "base/FileIO.h"
#include "tests/fixtures/ExeBuilder.h"
#include "ui/Controls.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <fstream>

namespace {

// Executable offsets of the skill tables, as the file lays them out.
constexpr uint32_t SkillRecords = 2556068;  // 14 bytes a skill, ids 0..367
// The 368 records take 368 * 14 = 5152 bytes and end at 2561220, which is where the one-byte item
// use entries begin. Ids from 368 on have shorter entries, so the tests give their offsets as
// plain numbers.
constexpr int SkillRecordSize = 14;

// Object names as findChild knows them. VisiblePanels reports in this order, and a panel not
// listed here would go unnoticed by the visibility checks.
const QStringList PanelNames = {"SkillPanel",   "SkillIPanel",  "SkillTPanel", "SkillJPanel",
                                "SkillChPanel", "SkillCaPanel", "SkillPPanel"};

// Holds for ids 0 to 367 only. Skill 1 lies at 2556068 + 14 = 2556082.
uint32_t SkillRecordAt(int id) { return SkillRecords + static_cast<uint32_t>(SkillRecordSize * id); }

// Takes ints so that values such as 0xC0 can be listed without a narrowing error where char is
// signed; the cast keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

// Copies the bytes, so the result outlives the vector. There is no bounds check: offset + size
// must lie within the file.
QByteArray FileRange(const std::vector<uint8_t>& file, uint32_t offset, int size)
{
    return QByteArray(reinterpret_cast<const char*>(file.data() + offset), size);
}

// A synthetic executable with `bytes` placed at `offset`, written to dir.
std::filesystem::path ExeWith(const TTempDir& dir, uint32_t offset, const QByteArray& bytes)
{
    fixtures::TExeImage exe;
    // The cast to uint8_t turns a char that is negative on signed-char platforms back into its
    // byte value, such as 0xC0.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        exe.SetByte(offset + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
    // The name is fixed, so a second call with the same directory replaces the first file. A test
    // that needs two files needs two directories.
    const std::filesystem::path path = dir.Path("EBOOT.BIN");
    // Only warns, because the QtTest check macros return without a value and this function must
    // return a path. A test then goes on and fails at its own checks.
    if (TStatus s = exe.WriteTo(path); !s)
        qWarning("cannot write the fixture: %s", s.Reason().c_str());
    return path;
}

// Overwrites bytes of a file behind the window's back.
void PokeFile(const std::filesystem::path& path, uint32_t offset, const QByteArray& bytes)
{
    // Reads the whole file, replaces the bytes in memory and writes it all back, so the length
    // stays the same. The range must lie inside the file, since std::copy does not grow the
    // vector.
    std::vector<uint8_t> file = LoadFileBytes(path);
    std::copy(bytes.begin(), bytes.end(), file.begin() + offset);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// Map rows run one ahead of the list rows because the list leaves out skill 0: map row 1 is list
// row 0.
int SkillListRow(const TWindow& w, int skillId) { return w.Main->Maps().Skills.Map.IdToRow[skillId] - 1; }

// Opens the file, turns to the skill page and clicks the skill's row.
void ShowSkill(TWindow& w, const std::filesystem::path& file, int skillId)
{
    // The file is opened first, so the row is looked up in the maps as they stand after loading.
    // The page is turned to before the click because a panel on a hidden tab does not count as
    // visible.
    w.Open(file);
    w.ShowPage(PageSkill);
    w.ClickRow("SkillList", SkillListRow(w, skillId));
}

// isVisible is true only when the ancestors are visible too, so the skill page must be the current
// tab. Returning the whole list lets a test catch a second panel left on screen as well as a wrong
// one.
QStringList VisiblePanels(const TWindow& w)
{
    QStringList visible;
    for (const QString& name : PanelNames)
        if (w.Find<QWidget>(name.toLatin1().constData())->isVisible())
            visible.append(name);
    return visible;
}

// What a control shows, as one number: a spinner its position; SelItem and
// SelEffect the id of the selected row; SelThrow and SelSkillP the selected
// row; a check list its ticked rows (row r as bit r). -1 for no selection.
qlonglong Shown(const TWindow& w, const QString& control)
{
    // Kept in a variable so that the pointers from constData stay valid through the lookups below.
    const QByteArray name = control.toLatin1();
    if (control.startsWith("UD"))
        return w.Find<TSpinner>(name.constData())->Position();
    // A null result is normal here: it means that the control is a combo list, which is handled
    // further down. That is why findChild is called directly.
    if (auto* list = w.Main->findChild<TCheckList*>(control)) {
        // 64 bits are needed because SelSFlag has rows up to 36; the shift uses 1LL for the same
        // reason. Rows 29 and 36 ticked give (1LL << 29) | (1LL << 36).
        qlonglong rows = 0;
        for (int r = 0; r < list->count(); ++r)
            rows |= list->Checked(r) ? 1LL << r : 0;
        return rows;
    }
    const int row = w.Find<TComboList>(name.constData())->Row();
    // Must come before the map lookups, which would otherwise be indexed with a negative row.
    if (row < 0)
        return -1;
    // Items and effects are reported by id, so the expected values can be compared with the stored
    // bytes whatever order the rows have.
    if (control == "SelItem")
        return w.Main->Maps().Items.Map.RowToId[row];
    if (control == "SelEffect")
        return w.Main->Maps().Effects.Map.RowToId[row];
    return row;
}

// Carries out one edit as the user would: "UDX=value" types into a spinner,
// "SelX#row" chooses a row, "SelItem@id" / "SelEffect@id" chooses the row of
// an id, "List!row" toggles a check-list row.
void Edit(TWindow& w, const QString& edit)
{
    // The first separator found, in the order = # @ !, decides the kind of edit. Requiring a
    // position above 0 makes sure that a control name stands before it.
    if (const qsizetype at = edit.indexOf('='); at > 0) {
        w.TypeValue(edit.left(at).toLatin1().constData(), edit.mid(at + 1).toInt());
    } else if (const qsizetype hash = edit.indexOf('#'); hash > 0) {
        w.ChooseRow(edit.left(hash).toLatin1().constData(), edit.mid(hash + 1).toInt());
    } else if (const qsizetype id = edit.indexOf('@'); id > 0) {
        const QString combo = edit.left(id);
        // A name other than SelItem is looked up among the effects, so @ suits only these two
        // combos.
        const TListMap& map = combo == "SelItem" ? w.Main->Maps().Items.Map : w.Main->Maps().Effects.Map;
        // The id must have a row in the map; a test that is unsure of this checks IdToRow first.
        w.ChooseRow(combo.toLatin1().constData(), map.IdToRow[edit.mid(id + 1).toInt()]);
    } else if (const qsizetype bang = edit.indexOf('!'); bang > 0) {
        w.ToggleRow(edit.left(bang).toLatin1().constData(), edit.mid(bang + 1).toInt());
    } else {
        // QFAIL marks the test as failed but returns only from this helper, so the calling test
        // carries on with its next statement.
        QFAIL(qPrintable("unknown edit " + edit));
    }
}

// The differing bytes that lie outside [offset, offset + size).
QStringList ChangesOutside(const QStringList& changes, uint32_t offset, int size)
{
    QStringList outside;
    for (const QString& change : changes) {
        // A change is text that starts with the decimal file position, up to the first colon. The
        // end of the range is exclusive: for offset 2561248 and size 2, a change at 2561249 is
        // inside and one at 2561250 is outside.
        const uint32_t pos = change.section(':', 0, 0).toUInt();
        if (pos < offset || pos >= offset + static_cast<uint32_t>(size))
            outside.append(change);
    }
    return outside;
}

}  // namespace

// QtTest runs the private slots as tests and calls the slot with the suffix _data first to fill
// the table for the test of the same name. Each data row builds its own temporary directory and
// window, so rows share no file and no page state.
class SkillPageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row, so a planned file fault cannot reach the next one.
    void init() { ClearFileFaults(); }
    // Runs even when a check has failed and left the test early, which is when a planned fault
    // could still be pending.
    void cleanup() { ClearFileFaults(); }

    void showsThePanelOfEachRange_data();
    void showsThePanelOfEachRange();
    void hidesPanelsWithoutASkill();
    void writesTheEditedEntry_data();
    void writesTheEditedEntry();
    void writesBackWhatItShows_data();
    void writesBackWhatItShows();
    void writesFlagsAndKeepsUncoveredBits_data();
    void writesFlagsAndKeepsUncoveredBits();
    void writesNothingForAnItemWithoutRow();
    void refusesAnItemTheEntryCannotHold_data();
    void refusesAnItemTheEntryCannotHold();
    void jumpsFromTheJpPage();
    void restoreDiscardsEdits();
    void failedWriteKeepsTheLoadedRecord();
    void writesToTheFileOpenedLast();
    void screenshots_data();
    void screenshots();
};

// Takes the first and last id of each range, so a range limit that is off by one brings up the
// neighbour's panel: 367 and 368, 381 and 382, 393 and 394, 405 and 406, 413 and 414, 421 and 422.
// The offsets are literal, so they check the page's own address arithmetic independently.
void SkillPageTest::showsThePanelOfEachRange_data()
{
    QTest::addColumn<int>("skillId");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QList<qlonglong>>("shown");

    // Bytes 3 and 4 hold only the bits that no flag shows; byte 7 = 0x81 is
    // fire and dark, flags 29 and 36.
    const QByteArray record = Bytes({0x11, 0x22, 0x33, 0xC0, 0x20, 0, 0, 0x81, 0x5A, 0x44, 0x55, 5, 0x60, 0x77});
    // The controls map to bytes 0, 1, 2, 9, 10, 11, 12 and 13, and SelSFlag to bytes 3 to 7.
    // Distinct values make a swap of two fields visible. Byte 8, here 0x5A, has no control.
    QTest::newRow("1 full") << 1 << "SkillPanel" << uint(SkillRecordAt(1)) << record
                            << QStringList{"UDRange",   "UDArea",  "UDVert", "UDAim",   "UDPower",
                                           "SelEffect", "UDSpeed", "UDMpU",  "SelSFlag"}
                            << QList<qlonglong>{0x11, 0x22, 0x33, 0x44, 0x55, 5, 0x60, 0x77, (1LL << 29) | (1LL << 36)};
    // The last full record: 2556068 + 367 * 14 = 2561206. The byte after it belongs to skill 368.
    QTest::newRow("367 full") << 367 << "SkillPanel" << uint(2561206) << record << QStringList{"UDRange", "UDMpU"}
                              << QList<qlonglong>{0x11, 0x77};
    QTest::newRow("368 item use") << 368 << "SkillIPanel" << uint(2561220) << Bytes({240}) << QStringList{"SelItem"}
                                  << QList<qlonglong>{240};
    QTest::newRow("381 item use") << 381 << "SkillIPanel" << uint(2561233) << Bytes({253}) << QStringList{"SelItem"}
                                  << QList<qlonglong>{253};
    // A throw entry stores the row plus one, so byte 1 is row 0 and byte 36 is row 35. The table
    // starts at 2561236, two bytes past the end of the item use entries, so it cannot be reached
    // by counting on from them.
    QTest::newRow("382 throw") << 382 << "SkillTPanel" << uint(2561236) << Bytes({1}) << QStringList{"SelThrow"}
                               << QList<qlonglong>{0};
    QTest::newRow("393 throw") << 393 << "SkillTPanel" << uint(2561247) << Bytes({36}) << QStringList{"SelThrow"}
                               << QList<qlonglong>{35};
    // Jump entries are two bytes long, horizontal first: skill 405 is at 2561248 + 11 * 2 =
    // 2561270.
    QTest::newRow("394 jump") << 394 << "SkillJPanel" << uint(2561248) << Bytes({3, 5})
                              << QStringList{"UDJHorz", "UDJVert"} << QList<qlonglong>{3, 5};
    QTest::newRow("405 jump") << 405 << "SkillJPanel" << uint(2561270) << Bytes({8, 0})
                              << QStringList{"UDJHorz", "UDJVert"} << QList<qlonglong>{8, 0};
    // Also two bytes per entry, speed first and bonus second.
    QTest::newRow("406 charge") << 406 << "SkillChPanel" << uint(2561272) << Bytes({50, 10})
                                << QStringList{"UDChSpeed", "UDChBonus"} << QList<qlonglong>{50, 10};
    QTest::newRow("413 charge") << 413 << "SkillChPanel" << uint(2561286) << Bytes({100, 99})
                                << QStringList{"UDChSpeed", "UDChBonus"} << QList<qlonglong>{100, 99};
    // 0x90: CT and height; 0x01: three.
    QTest::newRow("414 arithmetic") << 414 << "SkillCaPanel" << uint(2561288) << Bytes({0x90})
                                    << QStringList{"CheckCalc"} << QList<qlonglong>{0b1001};
    // Row 0 is the highest bit of the byte, so the lowest bit is row 7, which Shown reports as 1
    // << 7.
    QTest::newRow("421 arithmetic") << 421 << "SkillCaPanel" << uint(2561295) << Bytes({0x01})
                                    << QStringList{"CheckCalc"} << QList<qlonglong>{0b10000000};
    // Unlike throw, the passive byte is the row itself, with no shift by one.
    QTest::newRow("422 passive") << 422 << "SkillPPanel" << uint(2561296) << Bytes({0}) << QStringList{"SelSkillP"}
                                 << QList<qlonglong>{0};
    QTest::newRow("509 passive") << 509 << "SkillPPanel" << uint(2561383) << Bytes({87}) << QStringList{"SelSkillP"}
                                 << QList<qlonglong>{87};
}

void SkillPageTest::showsThePanelOfEachRange()
{
    QFETCH(int, skillId);
    QFETCH(QString, panel);
    QFETCH(uint, offset);
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, controls);
    QFETCH(QList<qlonglong>, shown);

    TTempDir dir;
    TWindow w;
    // The neighbours of the entry hold the fixture's pattern, which differs
    // from the stored values: an entry read one place off shows.
    ShowSkill(w, ExeWith(dir, offset, stored), skillId);

    // Comparing with a one-element list proves that the right panel is shown and the other six are
    // hidden.
    QCOMPARE(VisiblePanels(w), QStringList{panel});
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
    QVERIFY(w.Find<QPushButton>("BtnRestore")->isEnabled());
    // Guards the loop, which indexes both lists with the same counter.
    QCOMPARE(controls.size(), shown.size());
    for (qsizetype i = 0; i < controls.size(); ++i)
        QCOMPARE(Shown(w, controls[i]), shown[i]);
}

// Goes through three states on one window: no file opened, a file loaded with its first row shown,
// and a file loaded with no skill selected. Panels and buttons have to follow in each.
void SkillPageTest::hidesPanelsWithoutASkill()
{
    TTempDir dir;
    TWindow w;
    w.ShowPage(PageSkill);
    QVERIFY(VisiblePanels(w).isEmpty());
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());

    // Loaded: the first row is shown; without a row nothing is.
    w.Open(ExeWith(dir, SkillRecordAt(1), Bytes({0x2B})));
    w.ShowPage(PageSkill);
    QCOMPARE(w.Find<TListBox>("SkillList")->Row(), 0);
    QCOMPARE(VisiblePanels(w), QStringList{"SkillPanel"});
    // Drops the current skill while the file stays loaded; Restore then has to redraw the page
    // with nothing to show.
    w.Main->Page(PageSkill)->Select(-1);
    w.Restore();
    QVERIFY(VisiblePanels(w).isEmpty());
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());
    QVERIFY(!w.Find<QPushButton>("BtnRestore")->isEnabled());

    // The first row is skill 1: skill 0 stands for none and is not listed.
    w.ClickRow("SkillList", 0);
    QCOMPARE(VisiblePanels(w), QStringList{"SkillPanel"});
    QCOMPARE(Shown(w, "UDRange"), 0x2B);
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
}

void SkillPageTest::writesTheEditedEntry_data()
{
    QTest::addColumn<int>("skillId");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QByteArray>("written");

    // Bytes 3, 4 and 8 are not edited and must come out as stored: 0xC0, 0x20 and 0x5A. The values
    // 200, 255 and 250 lie above 127 and would come out wrong if they were handled as signed.
    QTest::newRow("full record: spinners and effect")
        << 1 << uint(SkillRecordAt(1)) << Bytes({1, 2, 3, 0xC0, 0x20, 0, 0, 0, 0x5A, 9, 10, 11, 12, 13})
        << QStringList{"UDRange=200", "UDArea=1",    "UDVert=255", "UDAim=99",
                       "UDPower=7",   "UDSpeed=100", "UDMpU=250",  "SelEffect@121"}
        << Bytes({200, 1, 255, 0xC0, 0x20, 0, 0, 0, 0x5A, 99, 7, 121, 100, 250});
    QTest::newRow("item use, first entry")
        << 368 << uint(2561220) << Bytes({240}) << QStringList{"SelItem@253"} << Bytes({253});
    // Id 0 is a real choice in the item list and is written as byte 0.
    QTest::newRow("item use, last entry, no item")
        << 381 << uint(2561233) << Bytes({240}) << QStringList{"SelItem@0"} << Bytes({0});
    // Row 35 is written as 36, the reverse of what the display rows check.
    QTest::newRow("throw, last kind") << 382 << uint(2561236) << Bytes({5}) << QStringList{"SelThrow#35"}
                                      << Bytes({36});
    // Starts from 0, which belongs to no kind, and moves to the first kind, byte 1.
    QTest::newRow("throw, first kind") << 393 << uint(2561247) << Bytes({0}) << QStringList{"SelThrow#0"} << Bytes({1});
    QTest::newRow("jump 8 and 8") << 394 << uint(2561248) << Bytes({3, 5}) << QStringList{"UDJHorz=8", "UDJVert=8"}
                                  << Bytes({0x08, 0x08});
    QTest::newRow("jump, last entry") << 405 << uint(2561270) << Bytes({0, 0}) << QStringList{"UDJHorz=3", "UDJVert=5"}
                                      << Bytes({0x03, 0x05});
    QTest::newRow("charge") << 406 << uint(2561272) << Bytes({10, 5}) << QStringList{"UDChSpeed=100", "UDChBonus=100"}
                            << Bytes({100, 100});
    QTest::newRow("charge, last entry") << 413 << uint(2561286) << Bytes({0, 1})
                                        << QStringList{"UDChSpeed=1", "UDChBonus=2"} << Bytes({1, 2});
    QTest::newRow("arithmetic, set CT and height")
        << 414 << uint(2561288) << Bytes({0}) << QStringList{"CheckCalc!0", "CheckCalc!3"} << Bytes({0x90});
    // Toggling flips a bit, so starting from 0xFF clears bits 7 to 1 for rows 0 to 6 and leaves
    // 0x01.
    QTest::newRow("arithmetic, clear all but three")
        << 421 << uint(2561295) << Bytes({0xFF})
        << QStringList{"CheckCalc!0", "CheckCalc!1", "CheckCalc!2", "CheckCalc!3",
                       "CheckCalc!4", "CheckCalc!5", "CheckCalc!6"}
        << Bytes({0x01});
    QTest::newRow("passive, last value") << 422 << uint(2561296) << Bytes({0}) << QStringList{"SelSkillP#87"}
                                         << Bytes({87});
    // The stored 90 lies above the last row, 87. Choosing row 21 replaces it, which shows that a
    // blank row can be chosen and written like the others.
    QTest::newRow("passive, blank row") << 509 << uint(2561383) << Bytes({90}) << QStringList{"SelSkillP#21"}
                                        << Bytes({21});
}

void SkillPageTest::writesTheEditedEntry()
{
    QFETCH(int, skillId);
    QFETCH(uint, offset);
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, edits);
    QFETCH(QByteArray, written);

    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, offset, stored);
    ShowSkill(w, file, skillId);
    // Taken after the window has opened the file, so the later comparison contains only what Write
    // changed.
    const std::vector<uint8_t> before = LoadFileBytes(file);
    for (const QString& edit : edits)
        Edit(w, edit);
    w.Write();

    // A prompt would mean that Write refused or failed. Its text is put into the failure output,
    // since the byte checks alone would not explain the cause.
    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join('\n')));
    QVERIFY(w.Main->StatusText().startsWith("写入完毕! 用时 "));
    const std::vector<uint8_t> after = LoadFileBytes(file);
    QCOMPARE(FileRange(after, offset, int(written.size())), written);
    // The entry itself was checked just above; this catches a write that spills into neighbouring
    // entries or touches the file elsewhere.
    QCOMPARE(ChangesOutside(DifferingBytes(before, after), offset, int(written.size())), QStringList());
    // The controls keep what the user set.
    w.Restore();
    // Restore fills the controls from the loaded record, so a spinner that still shows the edit
    // proves that Write updated that record too. Edits made with the other separators are covered
    // by the byte check only.
    for (const QString& edit : edits)
        if (const qsizetype at = edit.indexOf('='); at > 0)
            QCOMPARE(Shown(w, edit.left(at)), edit.mid(at + 1).toLongLong());
}

// Uses stored values at or beyond the edge of what the controls can offer, such as a jump of 9 and
// 12 or an effect with no row. A Write without edits must not clamp them or replace them with a
// default.
void SkillPageTest::writesBackWhatItShows_data()
{
    QTest::addColumn<int>("skillId");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("written");

    const QByteArray record = Bytes({1, 2, 3, 0xC5, 0x3A, 0x11, 0x22, 0x33, 0x5A, 9, 10, 11, 12, 13});
    QByteArray speed150 = record;
    // Byte 12 is the speed and byte 11, changed in the two copies below, is the effect. The rest
    // of the record stays the same, so a failure points to that one field.
    speed150[12] = char(150);
    QByteArray unnamedEffect = record;
    unnamedEffect[11] = char(29);
    QByteArray effectBeyondTable = record;
    effectBeyondTable[11] = char(200);

    QTest::newRow("speed 150 kept") << 2 << uint(SkillRecordAt(2)) << speed150 << speed150;
    QTest::newRow("effect without a row") << 3 << uint(SkillRecordAt(3)) << unnamedEffect << unnamedEffect;
    QTest::newRow("effect beyond the names") << 4 << uint(SkillRecordAt(4)) << effectBeyondTable << effectBeyondTable;
    QTest::newRow("charge bonus 0 kept") << 407 << uint(2561274) << Bytes({20, 0}) << Bytes({20, 0});
    QTest::newRow("charge speed 150 kept") << 408 << uint(2561276) << Bytes({150, 5}) << Bytes({150, 5});
    QTest::newRow("jump above 8 kept") << 395 << uint(2561250) << Bytes({9, 12}) << Bytes({9, 12});
    // With a stored row plus one, 0 has no row. It must stay 0 and not become 1, the first kind.
    QTest::newRow("throw 0 stays 0") << 383 << uint(2561237) << Bytes({0}) << Bytes({0});
    QTest::newRow("throw above the kinds kept") << 384 << uint(2561238) << Bytes({37}) << Bytes({37});
    QTest::newRow("passive 88 kept") << 423 << uint(2561297) << Bytes({88}) << Bytes({88});
    QTest::newRow("passive 90 kept") << 424 << uint(2561298) << Bytes({90}) << Bytes({90});
    QTest::newRow("arithmetic as stored") << 415 << uint(2561289) << Bytes({0xA5}) << Bytes({0xA5});
}

void SkillPageTest::writesBackWhatItShows()
{
    QFETCH(int, skillId);
    QFETCH(uint, offset);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, written);

    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, offset, stored);
    ShowSkill(w, file, skillId);
    const std::vector<uint8_t> before = LoadFileBytes(file);
    // The write itself shows that Write really wrote the entry from the
    // controls; where the bytes come out as they were, nothing is written.
    std::vector<TFileEvent> trace;
    // The trace goes into a local vector, so recording is switched off right after Write. This
    // also keeps the file reads of the checks below out of it.
    TraceFileOps(&trace);
    w.Write();
    TraceFileOps(nullptr);

    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join('\n')));
    QStringList writes;
    // Journal operations are filtered out because only writes of entry bytes count here. Each is
    // turned into position:hex, so bytes 20 and 0 at 2561274 would read 2561274:1400.
    for (const TFileEvent& event : WithoutJournalOps(trace))
        if (event.Kind == TFileEvent::Write)
            writes.append(
                QString("%1:%2").arg(event.Pos).arg(QByteArray(reinterpret_cast<const char*>(event.Bytes.data()),
                                                               static_cast<qsizetype>(event.Bytes.size()))
                                                        .toHex()));
    // Equal file contents could also come from rewriting the same bytes. The trace tells the two
    // apart: unchanged bytes allow no write at all, changed bytes exactly one, covering the whole
    // entry.
    QCOMPARE(writes,
             written == stored ? QStringList() : QStringList{QString("%1:%2").arg(offset).arg(written.toHex())});
    const std::vector<uint8_t> after = LoadFileBytes(file);
    QCOMPARE(FileRange(after, offset, int(written.size())), written);
    QCOMPARE(ChangesOutside(DifferingBytes(before, after), offset, int(written.size())), QStringList());
}

// The 37 flags run from the highest bit of byte 3 that a flag covers down to the lowest bit of
// byte 7: rows 0 to 5 in byte 3, 6 to 12 in byte 4, 13 to 20 in byte 5, 21 to 28 in byte 6 and 29
// to 36 in byte 7. Bits 0xC0 of byte 3 and 0x20 of byte 4 belong to no row.
void SkillPageTest::writesFlagsAndKeepsUncoveredBits_data()
{
    QTest::addColumn<QByteArray>("stored");  // bytes 3 to 8 of the record
    QTest::addColumn<QList<int>>("toggled");
    QTest::addColumn<QByteArray>("written");

    QList<int> all;
    for (int r = 0; r < 37; ++r)
        all.append(r);
    // Only the bits without a row survive: 0xC0 and 0x20. The sixth byte is byte 8 of the record,
    // which has no flags and keeps its 0x5A.
    QTest::newRow("all cleared") << Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5A}) << all
                                 << Bytes({0xC0, 0x20, 0x00, 0x00, 0x00, 0x5A});
    // The reverse case: the bits without a row were 0 and stay 0, which gives 0x3F and 0xDF
    // instead of 0xFF.
    QTest::newRow("all set") << Bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0xA5}) << all
                             << Bytes({0x3F, 0xDF, 0xFF, 0xFF, 0xFF, 0xA5});
    // Rows 0, 7, 8, 13, 28, 29 and 36: the first and last flag of each byte.
    QTest::newRow("single flags set") << Bytes({0xC0, 0x20, 0x00, 0x00, 0x00, 0x00})
                                      << QList<int>{0, 7, 8, 13, 28, 29, 36}
                                      << Bytes({0xE0, 0x70, 0x80, 0x01, 0x81, 0x00});
    // Row 5 is bit 0 of byte 3, so 0x3F becomes 0x3E. Rows 6 and 12 are 0x80 and 0x01 of byte 4,
    // so 0xDF becomes 0x5E. Rows 20, 21 and 30 clear 0x01, 0x80 and 0x40 in the next three bytes.
    QTest::newRow("single flags cleared")
        << Bytes({0x3F, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF}) << QList<int>{5, 6, 12, 20, 21, 30}
        << Bytes({0x3E, 0x5E, 0xFE, 0x7F, 0xBF, 0xFF});
    QTest::newRow("nothing toggled") << Bytes({0xC5, 0x6A, 0x12, 0x34, 0x81, 0x77}) << QList<int>{}
                                     << Bytes({0xC5, 0x6A, 0x12, 0x34, 0x81, 0x77});
}

void SkillPageTest::writesFlagsAndKeepsUncoveredBits()
{
    QFETCH(QByteArray, stored);
    QFETCH(QList<int>, toggled);
    QFETCH(QByteArray, written);

    constexpr int SkillId = 10;
    // Three bytes before and five after the six stored ones make up the 14-byte record. Their
    // values are distinct, so a flag write that is shifted by a byte shows.
    const QByteArray head = Bytes({4, 5, 6});
    const QByteArray tail = Bytes({0x19, 0x1A, 0x1B, 0x1C, 0x1D});
    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, SkillRecordAt(SkillId), head + stored + tail);
    ShowSkill(w, file, SkillId);
    for (int row : toggled)
        w.ToggleRow("SelSFlag", row);
    w.Write();

    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join('\n')));
    // Compares the whole record, so the fields around the flags must come through unchanged as
    // well.
    QCOMPARE(FileRange(LoadFileBytes(file), SkillRecordAt(SkillId), SkillRecordSize), head + written + tail);
}

void SkillPageTest::writesNothingForAnItemWithoutRow()
{
    // Item 254 has no name, so no row: the entry is left as the file holds it.
    constexpr uint32_t Entry = 2561221;  // skill 369
    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, Entry, Bytes({254}));
    ShowSkill(w, file, 369);
    QCOMPARE(Shown(w, "SelItem"), -1);
    // The file now differs from the loaded 254. Without this, writing 254 back would leave the
    // same bytes and could not be told from writing nothing.
    PokeFile(file, Entry, Bytes({0x42}));
    const std::vector<uint8_t> before = LoadFileBytes(file);
    w.Write();

    QVERIFY(w.Prompts->Messages.isEmpty());
    QCOMPARE(DifferingBytes(before, LoadFileBytes(file)), QStringList());
}

void SkillPageTest::refusesAnItemTheEntryCannotHold_data()
{
    QTest::addColumn<int>("item");
    // 256 is the first id that does not fit in one byte. Cut to eight bits it would be written as
    // 0, and 313 as 57, both different items.
    QTest::newRow("256") << 256;
    QTest::newRow("313, the last listed") << 313;
}

void SkillPageTest::refusesAnItemTheEntryCannotHold()
{
    QFETCH(int, item);

    constexpr uint32_t Entry = 2561222;  // skill 370
    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, Entry, Bytes({241}));
    ShowSkill(w, file, 370);
    const QString statusBefore = w.Main->StatusText();
    const std::vector<uint8_t> before = LoadFileBytes(file);
    // Makes sure that the item can be chosen at all; otherwise the refusal would not be what is
    // tested.
    QVERIFY(w.Main->Maps().Items.Map.IdToRow[item] >= 0);
    Edit(w, QString("SelItem@%1").arg(item));
    w.Write();

    // The refusal comes as one message of its own, without the write failure text and with the
    // status line left as it was, because no write was begun.
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages[0].contains("物品使用技能只能指定00到FF号物品"), qPrintable(w.Prompts->Messages[0]));
    QVERIFY(!w.Prompts->Messages[0].contains("写入失败"));
    QCOMPARE(w.Main->StatusText(), statusBefore);
    QCOMPARE(DifferingBytes(before, LoadFileBytes(file)), QStringList());
    // The user's choice stays on screen; the loaded entry is unchanged.
    QCOMPARE(Shown(w, "SelItem"), qlonglong(item));
    // The loaded record still holds 241, which shows that the refused choice was not stored in
    // memory either.
    w.Restore();
    QCOMPARE(Shown(w, "SelItem"), qlonglong(241));
}

void SkillPageTest::jumpsFromTheJpPage()
{
    TTempDir dir;
    TWindow w;
    // Skill 400 is the seventh jump entry: 2561248 + 6 * 2 = 2561260.
    const std::filesystem::path file = ExeWith(dir, 2561260, Bytes({6, 2}));  // skill 400
    w.Open(file);
    w.ShowPage(PageJp);
    const int row = SkillListRow(w, 400);
    // JumpTo takes the skill id, not a list row. Starting from another page makes the tab change,
    // the row selection and the panel all part of the check.
    w.Main->JumpTo(PageSkill, 400);

    QCOMPARE(w.Find<QTabWidget>("Pages")->currentIndex(), int(PageSkill));
    QCOMPARE(w.Find<TListBox>("SkillList")->Row(), row);
    QCOMPARE(VisiblePanels(w), QStringList{"SkillJPanel"});
    QCOMPARE(Shown(w, "UDJHorz"), 6);
    QCOMPARE(Shown(w, "UDJVert"), 2);
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
}

void SkillPageTest::restoreDiscardsEdits()
{
    constexpr int SkillId = 20;
    // Byte 3 is 0xC4: 0xC0 has no row and 0x04 is row 3. Byte 5 is 0x80, row 13. The edit below
    // unticks row 13, so Restore has to tick it again.
    const QByteArray record = Bytes({7, 1, 2, 0xC4, 0x20, 0x80, 0, 0, 0, 50, 3, 5, 40, 8});
    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, SkillRecordAt(SkillId), record);
    ShowSkill(w, file, SkillId);
    Edit(w, "UDRange=77");
    Edit(w, "SelSFlag!13");
    Edit(w, "SelEffect@121");
    w.Restore();

    QCOMPARE(Shown(w, "UDRange"), 7);
    QCOMPARE(Shown(w, "SelEffect"), 5);
    QCOMPARE(Shown(w, "SelSFlag"), (1LL << 3) | (1LL << 13));
    // The display could be right while an edit is still held somewhere; writing now and finding no
    // changed byte rules that out.
    const std::vector<uint8_t> before = LoadFileBytes(file);
    w.Write();
    QCOMPARE(DifferingBytes(before, LoadFileBytes(file)), QStringList());
}

void SkillPageTest::failedWriteKeepsTheLoadedRecord()
{
    constexpr int SkillId = 30;
    const QByteArray record = Bytes({7, 1, 2, 0xC0, 0x20, 0, 0, 0, 0, 50, 3, 5, 40, 8});
    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, SkillRecordAt(SkillId), record);
    ShowSkill(w, file, SkillId);
    const std::vector<uint8_t> before = LoadFileBytes(file);
    Edit(w, "UDRange=77");
    Edit(w, "SelSFlag!0");
    // Planned after the window has loaded the file and the edits are made, so that it is Write
    // that meets the failing open.
    PlanFileFault(TFileFault::OpenFails);
    w.Write();

    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages[0].startsWith("写入失败!"), qPrintable(w.Prompts->Messages[0]));
    // The open failed before a byte could be written, so the file must be identical to the earlier
    // copy.
    QCOMPARE(DifferingBytes(before, LoadFileBytes(file)), QStringList());
    // The controls keep the user's values...
    QCOMPARE(Shown(w, "UDRange"), 77);
    QCOMPARE(Shown(w, "SelSFlag"), 1LL);
    // ...and the loaded record is as it was.
    const TSkill* loaded = GetSkill(w.Main->Data(), SkillId);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(loaded->Bytes.data()), SkillRecordSize), record);
    w.Restore();
    QCOMPARE(Shown(w, "UDRange"), 7);
    QCOMPARE(Shown(w, "SelSFlag"), 0LL);
}

void SkillPageTest::writesToTheFileOpenedLast()
{
    // The same skill in two files, with different bytes that no control shows.
    constexpr int SkillId = 50;
    const QByteArray inFirst = Bytes({1, 1, 1, 0xC0, 0x20, 0, 0, 0, 0x11, 1, 1, 1, 1, 1});
    const QByteArray inSecond = Bytes({2, 2, 2, 0x00, 0x00, 0, 0, 0, 0x22, 2, 2, 2, 2, 2});
    // Two directories, because ExeWith gives its file the same name in both calls.
    TTempDir first, second;
    TWindow w;
    const std::filesystem::path firstFile = ExeWith(first, SkillRecordAt(SkillId), inFirst);
    const std::filesystem::path secondFile = ExeWith(second, SkillRecordAt(SkillId), inSecond);
    ShowSkill(w, firstFile, SkillId);
    const std::vector<uint8_t> firstBefore = LoadFileBytes(firstFile);
    // No row is clicked after this, so the selected skill must be shown again from the new file:
    // range 2 instead of 1.
    w.Open(secondFile);
    QCOMPARE(Shown(w, "UDRange"), 2);
    Edit(w, "SelSFlag!0");
    w.Write();

    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join('\n')));
    // Flag row 0 sets 0x20 in byte 3. Had the bits without a control come from the first file,
    // byte 3 would be 0xE0, byte 4 0x20 and byte 8 0x11.
    QCOMPARE(FileRange(LoadFileBytes(secondFile), SkillRecordAt(SkillId), SkillRecordSize),
             Bytes({2, 2, 2, 0x20, 0x00, 0, 0, 0, 0x22, 2, 2, 2, 2, 2}));
    QCOMPARE(DifferingBytes(firstBefore, LoadFileBytes(firstFile)), QStringList());
}

void SkillPageTest::screenshots_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("skillId");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<QByteArray>("stored");

    const QByteArray record = Bytes({4, 2, 1, 0xE6, 0x93, 0x2C, 0x51, 0x81, 0, 120, 6, 5, 25, 16});
    // One skill for each of the seven panels in both editions makes 14 rows.
    for (TEdition edition : {TEdition::Simplified, TEdition::Traditional}) {
        const char* tag = edition == TEdition::Simplified ? "zh-Hans" : "zh-Hant";
        // The edition travels through the table as an int and is cast back when the window is
        // built.
        const int e = int(edition);
        QTest::addRow("%s-SkillPanel", tag) << e << 10 << uint(SkillRecordAt(10)) << record;
        QTest::addRow("%s-SkillIPanel", tag) << e << 368 << uint(2561220) << Bytes({240});
        QTest::addRow("%s-SkillTPanel", tag) << e << 382 << uint(2561236) << Bytes({34});
        QTest::addRow("%s-SkillJPanel", tag) << e << 394 << uint(2561248) << Bytes({3, 2});
        QTest::addRow("%s-SkillChPanel", tag) << e << 406 << uint(2561272) << Bytes({10, 5});
        QTest::addRow("%s-SkillCaPanel", tag) << e << 414 << uint(2561288) << Bytes({0x90});
        QTest::addRow("%s-SkillPPanel", tag) << e << 422 << uint(2561296) << Bytes({3});
    }
}

void SkillPageTest::screenshots()
{
    QFETCH(int, edition);
    QFETCH(int, skillId);
    QFETCH(uint, offset);
    QFETCH(QByteArray, stored);

    TTempDir dir;
    TWindow w(static_cast<TEdition>(edition));
    ShowSkill(w, ExeWith(dir, offset, stored), skillId);
    // Checked before the picture is taken, so that a page with no panel, or with two on top of
    // each other, is not saved as a good one.
    QCOMPARE(VisiblePanels(w).size(), 1);
    // The data tag holds edition and panel, which gives each row a file of its own.
    const QString path = SaveScreenshot(w.Main.get(), QString("SkillPage-") + QTest::currentDataTag());
    QVERIFY(QFileInfo::exists(path));
    // Covers the whole sheet, not just the visible panel. The list is compared with an empty one
    // so that a failure prints the faults found.
    QCOMPARE(LayoutFaults(w.Find<QWidget>("SheetSkill")), QStringList());
}

// Supplies main and runs the slots. As the Q_OBJECT class is defined in a .cpp file, its moc
// output is included below, after the class is complete.
QTEST_MAIN(SkillPageTest)
#include "tst_SkillPage.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The special page, through its controls, on synthetic executables: what it
// shows after an open, and exactly which bytes Write changes.

#include "support/UiTest.h"

#include "base/FileIO.h"
#include "tests/fixtures/ExeBuilder.h"
#include "ui/Controls.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <fstream>

namespace {

// Executable offsets of the special settings.
constexpr uint32_t JobLevelJp = 2575644;  // 8 little-endian words
// The tests treat this as a single byte: 255 is the largest count they store, and no poke touches
// the byte after it.
constexpr uint32_t DkKillCount = 2191044;
// A zero here shows CheckY1 ticked; any other value shows it unticked. Unticking writes 0xA1.
constexpr uint32_t ExpFlag1 = 853292;
// Same rule as ExpFlag1 for CheckY2, but its off byte is 0xA4, so the two switches cannot share
// one off value.
constexpr uint32_t ExpFlag2 = 853280;
// The eight bytes of the Brave/Faith switch; the first one decides its state.
constexpr std::array<uint32_t, 8> BraveFaith = {1328496, 1328512, 1328520, 1328524, 1328924, 1328936, 1329600, 1330040};
// The length must be given: the pattern starts with a zero byte, and without the 8 QByteArray
// would stop there and be empty. Byte i belongs at BraveFaith[i].
const QByteArray BraveFaithOn("\x00\x00\x70\x00\x70\x70\x00\x70", 8);
// Differs from BraveFaithOn in all eight places, so a full switch from one pattern to the other
// changes eight bytes in the file.
const QByteArray BraveFaithOff("\x06\x06\x55\x10\x55\x5F\x06\x5F", 8);

// One file position and the byte to put there.
struct TPoke {
    // Counted from the start of the file, so the same number indexes the vector that LoadFileBytes
    // returns.
    uint32_t Offset;
    uint8_t Value;
};

// Writes a fixture into dir and returns its path. The defaults go in first and the pokes over
// them, so a case names only the bytes it cares about. dir must outlive the use of the file.
std::filesystem::path ExeWith(const TTempDir& dir, const std::vector<TPoke>& pokes)
{
    fixtures::TExeImage exe;
    // JP within the spinners' range, so that only what a case changes is written.
    for (uint32_t n = 0; n < 8; ++n)
        exe.SetU16(JobLevelJp + 2 * n, static_cast<uint16_t>(1000 + n));
    // Applied in order after the default JP words, so a poke replaces a default, and the last poke
    // for an offset stands.
    for (const TPoke& p : pokes)
        exe.SetByte(p.Offset, p.Value);
    const std::filesystem::path path = dir.Path("EBOOT.BIN");
    // A failed write is only logged and the path is returned anyway; the test then fails at its
    // own checks. QVERIFY cannot be used here because it returns without a value.
    if (TStatus s = exe.WriteTo(path); !s)
        qWarning("cannot write the fixture: %s", s.Reason().c_str());
    return path;
}

// Turns words into byte pokes, Lv1 first. A list shorter than eight leaves the remaining levels at
// the 1000 + n that ExeWith sets.
std::vector<TPoke> JobLevelPokes(const QList<int>& words)
{
    std::vector<TPoke> pokes;
    for (qsizetype n = 0; n < words.size(); ++n) {
        const uint32_t at = JobLevelJp + 2 * static_cast<uint32_t>(n);
        // Low byte first: 4660 is 0x1234, so 0x34 goes to the even position and 0x12 to the one
        // after it. Words must lie in 0 to 65535, since the casts keep only eight bits each.
        pokes.push_back({at, static_cast<uint8_t>(words[n] & 0xFF)});
        pokes.push_back({at + 1, static_cast<uint8_t>(words[n] >> 8)});
    }
    return pokes;
}

// Pairs bytes[i] with BraveFaith[i], so the argument needs at least eight bytes in the order of
// the two patterns above.
std::vector<TPoke> BraveFaithPokes(const QByteArray& bytes)
{
    std::vector<TPoke> pokes;
    for (size_t i = 0; i < BraveFaith.size(); ++i)
        pokes.push_back({BraveFaith[i], static_cast<uint8_t>(bytes[static_cast<qsizetype>(i)])});
    return pokes;
}

// The reverse of BraveFaithPokes: collects the scattered bytes in the same order, so the result
// compares directly with a pattern. The file must reach past the highest offset, 1330040.
QByteArray BraveFaithBytes(const std::vector<uint8_t>& file)
{
    QByteArray bytes;
    for (uint32_t at : BraveFaith)
        bytes.append(static_cast<char>(file[at]));
    return bytes;
}

// Reads the spinners' positions, Lv1 to Lv8, not the text in their edits; showsTheLoadedValues
// checks the text separately.
QList<int> JobLevelsShown(const TWindow& w)
{
    QList<int> shown;
    for (int n = 1; n <= 8; ++n)
        shown.append(w.Find<TSpinner>(qPrintable(QString("UDJL%1").arg(n)))->Position());
    return shown;
}

// Ticks of CheckBF, CheckY1 and CheckY2.
QList<bool> SwitchesShown(const TWindow& w)
{
    return {w.Find<QCheckBox>("CheckBF")->isChecked(), w.Find<QCheckBox>("CheckY1")->isChecked(),
            w.Find<QCheckBox>("CheckY2")->isChecked()};
}

// Loads the file first and shows the page second. The reverse order, with the page already visible
// during a load, is covered by showsZerosWithoutData.
void OpenSpecial(TWindow& w, const std::filesystem::path& file)
{
    w.Open(file);
    w.ShowPage(PageSpecial);
}

}  // namespace

// Each slot builds its own file and window, so cases do not depend on each other. The writing
// tests share one pattern: open, snapshot the file's bytes, work the controls, press Write, then
// compare the file with the snapshot.
class SpecialPageTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around every data row, not just once per slot, so each row
    // starts with no planned fault.
    void init() { ClearFileFaults(); }
    // Runs even when a check has failed and left the test early, so a fault that was planned but
    // never reached cannot hit the next case.
    void cleanup() { ClearFileFaults(); }

    void showsTheLoadedValues_data();
    void showsTheLoadedValues();
    void showsZerosWithoutData();
    void writesTheBraveFaithPattern_data();
    void writesTheBraveFaithPattern();
    void writesTheExperienceSwitches_data();
    void writesTheExperienceSwitches();
    void writesJobLevelJp_data();
    void writesJobLevelJp();
    void writesNothingWhenNothingChanged();
    void writesAllOrNothing();
    void restoreShowsTheLoadedValues();
    void screenshots_data();
    void screenshots();
};

void SpecialPageTest::showsTheLoadedValues_data()
{
    QTest::addColumn<QList<int>>("jobLevels");  // stored words
    QTest::addColumn<QByteArray>("deciding");   // bytes at BraveFaith[0], ExpFlag1, ExpFlag2
    QTest::addColumn<int>("kills");
    QTest::addColumn<QList<int>>("shownLevels");
    QTest::addColumn<QList<bool>>("shownSwitches");

    QTest::newRow("all on") << QList<int>{100, 200, 300, 400, 500, 600, 700, 800} << QByteArray(3, '\0') << 12
                            << QList<int>{100, 200, 300, 400, 500, 600, 700, 800} << QList<bool>{true, true, true};
    // The words sit on the edges: 255 and 256 either side of a byte boundary, 9998 and 9999 at the
    // top of the range, and 4660 (0x1234), which would show as 13330 if its bytes were swapped.
    QTest::newRow("off patterns") << QList<int>{0, 1, 255, 256, 4660, 9998, 9999, 0} << QByteArray("\x06\xA1\xA4", 3)
                                  << 255 << QList<int>{0, 1, 255, 256, 4660, 9998, 9999, 0}
                                  << QList<bool>{false, false, false};
    // Any byte but 0 is off; JP above the spinners' range shows as stored.
    QTest::newRow("above range, odd bytes")
        << QList<int>{10000, 65535, 0x2710, 1, 2, 3, 4, 0x8000} << QByteArray("\x01\x07\x00", 3) << 0
        << QList<int>{10000, 65535, 0x2710, 1, 2, 3, 4, 0x8000} << QList<bool>{false, false, true};
}

// Only the first of the eight Brave/Faith bytes is poked; the other seven keep what the image
// holds, so the tick can be checked against the deciding byte alone.
void SpecialPageTest::showsTheLoadedValues()
{
    QFETCH(QList<int>, jobLevels);
    QFETCH(QByteArray, deciding);
    QFETCH(int, kills);
    QFETCH(QList<int>, shownLevels);
    QFETCH(QList<bool>, shownSwitches);

    std::vector<TPoke> pokes = JobLevelPokes(jobLevels);
    pokes.push_back({BraveFaith[0], static_cast<uint8_t>(deciding[0])});
    pokes.push_back({ExpFlag1, static_cast<uint8_t>(deciding[1])});
    pokes.push_back({ExpFlag2, static_cast<uint8_t>(deciding[2])});
    pokes.push_back({DkKillCount, static_cast<uint8_t>(kills)});
    TTempDir dir;
    TWindow w;
    OpenSpecial(w, ExeWith(dir, pokes));

    QCOMPARE(JobLevelsShown(w), shownLevels);
    QCOMPARE(SwitchesShown(w), shownSwitches);
    QCOMPARE(w.Find<TSpinner>("UDDkKill")->Position(), kills);
    QCOMPARE(w.Find<TSpinner>("UDDkKill")->findChild<QLineEdit*>("EditDKKill")->text(), QString::number(kills));
    // No thousands separator in the edits.
    QCOMPARE(w.Find<TSpinner>("UDJL6")->findChild<QLineEdit*>("EditJL6")->text(), QString::number(shownLevels[5]));
    // With a file loaded both buttons are live; showsZerosWithoutData checks that Write is
    // disabled without one.
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
    QVERIFY(w.Find<QPushButton>("BtnRestore")->isEnabled());
}

// Covers two ways of having no data: a window where nothing was opened, and one whose second load
// failed after a good first one.
void SpecialPageTest::showsZerosWithoutData()
{
    TTempDir dir;
    TWindow w;
    w.ShowPage(PageSpecial);
    QCOMPARE(JobLevelsShown(w), QList<int>(8, 0));
    QCOMPARE(SwitchesShown(w), (QList<bool>{false, false, false}));
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());

    // A file with values everywhere, then a load that fails: the page
    // forgets the values of the released file.
    std::vector<TPoke> pokes = JobLevelPokes({5, 6, 7, 8, 9, 10, 11, 12});
    // All three switches are loaded as on and every number is nonzero, so any control that kept
    // its old value after the failed load would be noticed.
    pokes.push_back({BraveFaith[0], 0});
    pokes.push_back({ExpFlag1, 0});
    pokes.push_back({ExpFlag2, 0});
    pokes.push_back({DkKillCount, 40});
    const std::filesystem::path file = ExeWith(dir, pokes);
    OpenSpecial(w, file);
    QCOMPARE(JobLevelsShown(w), (QList<int>{5, 6, 7, 8, 9, 10, 11, 12}));
    QCOMPARE(SwitchesShown(w), (QList<bool>{true, true, true}));

    PlanFileFault(TFileFault::ReadFails);  // the probe opens; the load cannot read
    w.Open(file);
    // The failed load does not fall back to the data of the first open, although it was the same
    // file.
    QVERIFY(w.Main->Data() == nullptr);
    QCOMPARE(JobLevelsShown(w), QList<int>(8, 0));
    QCOMPARE(SwitchesShown(w), (QList<bool>{false, false, false}));
    QCOMPARE(w.Find<TSpinner>("UDDkKill")->Position(), 0);
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());
}

void SpecialPageTest::writesTheBraveFaithPattern_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QByteArray>("written");

    // Becomes a mixture that matches neither pattern: the on value in the first byte and off
    // values in the other seven.
    QByteArray decidingOnly = BraveFaithOff;
    decidingOnly[0] = 0;
    QTest::newRow("switched on") << BraveFaithOff << true << BraveFaithOn;
    QTest::newRow("switched off") << BraveFaithOn << false << BraveFaithOff;
    // Only the first byte decides: such a file loads as on...
    QTest::newRow("deciding byte only, switched off") << decidingOnly << false << BraveFaithOff;
    // ...and staying on writes nothing.
    QTest::newRow("deciding byte only, left on") << decidingOnly << true << decidingOnly;
    QTest::newRow("left off") << BraveFaithOff << false << BraveFaithOff;
}

// Checks the eight bytes against the expected pattern, then the whole file, so a write outside
// those eight positions fails as well.
void SpecialPageTest::writesTheBraveFaithPattern()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, tick);
    QFETCH(QByteArray, written);

    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, BraveFaithPokes(stored));
    OpenSpecial(w, file);
    const std::vector<uint8_t> before = LoadFileBytes(file);
    // A click toggles, so it is sent only when the box is not yet in the wanted state. The "left"
    // rows therefore press Write without touching the box.
    if (w.Find<QCheckBox>("CheckBF")->isChecked() != tick)
        w.Click("CheckBF");
    w.Write();

    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join('\n')));
    const std::vector<uint8_t> after = LoadFileBytes(file);
    QCOMPARE(BraveFaithBytes(after), written);
    QStringList expected;
    for (size_t i = 0; i < BraveFaith.size(); ++i) {
        const auto was = static_cast<uint8_t>(stored[qsizetype(i)]), now = static_cast<uint8_t>(written[qsizetype(i)]);
        // Bytes that already hold the right value must not be listed as changes. For "deciding
        // byte only, switched off" just one entry remains, "1328496:00->06".
        if (was != now)
            expected.append(
                QString("%1:%2->%3").arg(BraveFaith[i]).arg(was, 2, 16, QChar('0')).arg(now, 2, 16, QChar('0')));
    }
    // Both lists are sorted as text, so the comparison does not depend on the order in which the
    // differences are reported.
    expected.sort();
    QStringList changes = DifferingBytes(before, after);
    changes.sort();
    QCOMPARE(changes, expected);
}

void SpecialPageTest::writesTheExperienceSwitches_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("written");

    QTest::newRow("Y1 on") << "CheckY1" << uint(ExpFlag1) << 0xA1 << true << 0x00;
    QTest::newRow("Y1 off") << "CheckY1" << uint(ExpFlag1) << 0x00 << false << 0xA1;
    QTest::newRow("Y2 on") << "CheckY2" << uint(ExpFlag2) << 0xA4 << true << 0x00;
    QTest::newRow("Y2 off") << "CheckY2" << uint(ExpFlag2) << 0x00 << false << 0xA4;
    // An odd off byte stays while the box stays unticked.
    QTest::newRow("Y1 odd byte left off") << "CheckY1" << uint(ExpFlag1) << 0x07 << false << 0x07;
    QTest::newRow("Y1 odd byte on") << "CheckY1" << uint(ExpFlag1) << 0x07 << true << 0x00;
}

void SpecialPageTest::writesTheExperienceSwitches()
{
    QFETCH(QString, box);
    QFETCH(uint, offset);
    QFETCH(int, stored);
    QFETCH(bool, tick);
    QFETCH(int, written);

    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, {{offset, static_cast<uint8_t>(stored)}});
    OpenSpecial(w, file);
    const std::vector<uint8_t> before = LoadFileBytes(file);
    if (w.Find<QCheckBox>(qPrintable(box))->isChecked() != tick)
        w.Click(qPrintable(box));
    w.Write();

    const std::vector<uint8_t> after = LoadFileBytes(file);
    QCOMPARE(int(after[offset]), written);
    // At most one entry, in the form DifferingBytes uses: "Y1 on" expects "853292:a1->00", with
    // lower-case hex padded to two digits. A row that stores and expects the same byte expects no
    // difference at all.
    const QStringList expected =
        stored == written
            ? QStringList()
            : QStringList{
                  QString("%1:%2->%3").arg(offset).arg(stored, 2, 16, QChar('0')).arg(written, 2, 16, QChar('0'))};
    QCOMPARE(DifferingBytes(before, after), expected);
}

void SpecialPageTest::writesJobLevelJp_data()
{
    QTest::addColumn<int>("level");  // 1 to 8
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("typed");  // -1: nothing typed
    QTest::addColumn<QByteArray>("written");

    // The written column holds the two bytes as they lie in the file, low byte first: 9999 is
    // 0x270F, so 0F 27.
    QTest::newRow("Lv8 to 9999") << 8 << 2000 << 9999 << QByteArray("\x0F\x27", 2);
    QTest::newRow("Lv1 to 0") << 1 << 100 << 0 << QByteArray("\x00\x00", 2);
    // Going from 255 (FF 00) to 256 (00 01) changes both bytes, so a write of only one of them
    // would be caught.
    QTest::newRow("Lv4 to 256") << 4 << 255 << 256 << QByteArray("\x00\x01", 2);
    // Shown as stored and kept; a keystroke that goes above the range is
    // refused, as in any spin box (10000 typed leaves 1000).
    QTest::newRow("Lv3 above range") << 3 << 12345 << -1 << QByteArray("\x39\x30", 2);
    QTest::newRow("Lv3 above range, 10000 typed") << 3 << 12345 << 10000 << QByteArray("\xE8\x03", 2);
    QTest::newRow("Lv3 above range, 500 typed") << 3 << 12345 << 500 << QByteArray("\xF4\x01", 2);
}

void SpecialPageTest::writesJobLevelJp()
{
    QFETCH(int, level);
    QFETCH(int, stored);
    QFETCH(int, typed);
    QFETCH(QByteArray, written);

    // The other seven levels hold small values within the range, so a change to any of them can
    // only come from Write touching a word that was not edited.
    QList<int> levels = {10, 20, 30, 40, 50, 60, 70, 80};
    levels[level - 1] = stored;
    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, JobLevelPokes(levels));
    OpenSpecial(w, file);
    const std::vector<uint8_t> before = LoadFileBytes(file);
    // Zero is a real value to type ("Lv1 to 0"), which is why a negative number marks the rows
    // without typing.
    if (typed >= 0)
        w.TypeValue(qPrintable(QString("UDJL%1").arg(level)), typed);
    w.Write();

    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join('\n')));
    const std::vector<uint8_t> after = LoadFileBytes(file);
    // Levels count from 1 and words from 0: Lv8 lies 14 bytes after JobLevelJp.
    const uint32_t at = JobLevelJp + 2 * static_cast<uint32_t>(level - 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(after.data() + at), 2), written);
    for (const QString& change : DifferingBytes(before, after)) {
        const uint32_t pos = change.section(':', 0, 0).toUInt();
        // Either byte may change, but neither has to: Lv1 from 100 to 0 turns 64 00 into 00 00,
        // and only the low byte appears in the list.
        QVERIFY2(pos == at || pos == at + 1, qPrintable(change));
    }
}

// Stores a mix of on and off switches, so neither state may cause a write merely because Write was
// pressed. A comparison of file contents would miss a write of identical bytes, hence the trace.
void SpecialPageTest::writesNothingWhenNothingChanged()
{
    std::vector<TPoke> pokes = JobLevelPokes({1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<TPoke> braveFaith = BraveFaithPokes(BraveFaithOn);
    pokes.insert(pokes.end(), braveFaith.begin(), braveFaith.end());
    pokes.push_back({ExpFlag1, 0xA1});
    pokes.push_back({ExpFlag2, 0x00});
    pokes.push_back({DkKillCount, 9});
    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, pokes);
    OpenSpecial(w, file);

    // What Write puts down, byte by byte.
    std::vector<TFileEvent> trace;
    // Started after the open, so the trace holds only what Write does.
    TraceFileOps(&trace);
    w.Write();
    // Must come before the first check: a failing check returns at once, and tracing would go on
    // into a vector that no longer exists.
    TraceFileOps(nullptr);

    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join('\n')));
    QStringList written;
    for (const TFileEvent& event : WithoutJournalOps(trace))
        if (event.Kind == TFileEvent::Write)
            written.append(
                QString("%1:%2").arg(event.Pos).arg(QByteArray(reinterpret_cast<const char*>(event.Bytes.data()),
                                                               static_cast<qsizetype>(event.Bytes.size()))
                                                        .toHex()));
    QCOMPARE(written, QStringList());
    // Not even an empty transaction may be recorded for a Write without changes.
    QCOMPARE(w.Main->Document()->TransactionCount(), uint64_t{0});
}

void SpecialPageTest::writesAllOrNothing()
{
    std::vector<TPoke> pokes = JobLevelPokes({1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<TPoke> braveFaith = BraveFaithPokes(BraveFaithOff);
    pokes.insert(pokes.end(), braveFaith.begin(), braveFaith.end());
    pokes.push_back({ExpFlag1, 0xA1});
    pokes.push_back({ExpFlag2, 0xA4});
    pokes.push_back({DkKillCount, 9});
    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, pokes);
    OpenSpecial(w, file);
    // Four edits of different kinds are pending together: a word, two switches and a byte. CheckY2
    // is left alone, so its byte must still be 0xA4 at the end.
    w.TypeValue("UDJL2", 222);
    w.Click("CheckBF");
    w.Click("CheckY1");
    w.TypeValue("UDDkKill", 33);
    // Read before the fault is planned, so that this snapshot is not among the opens being
    // counted.
    const std::vector<uint8_t> before = LoadFileBytes(file);

    // One change: the two switches read their bytes from the file (opens 0
    // and 1); the commit's open of the file fails, and nothing is written.
    PlanFileFault(TFileFault::OpenFails, 2);
    w.Write();

    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages[0].startsWith("写入失败!"), qPrintable(w.Prompts->Messages[0]));
    QCOMPARE(DifferingBytes(before, LoadFileBytes(file)), QStringList());
    // The controls still show what the user set.
    QCOMPARE(JobLevelsShown(w), (QList<int>{1, 222, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(SwitchesShown(w), (QList<bool>{true, true, false}));
    QCOMPARE(w.Find<TSpinner>("UDDkKill")->Position(), 33);

    // Pressed again, all of it goes through.
    w.Write();
    // Still the one message from the failed attempt: the second Write reported nothing.
    QCOMPARE(w.Prompts->Messages.size(), 1);
    const std::vector<uint8_t> after = LoadFileBytes(file);
    // Lv2 is the second word, at JobLevelJp + 2. Its value 222 fits in the low byte, which held 2
    // before.
    QCOMPARE(int(after[JobLevelJp + 2]), 222);
    QCOMPARE(BraveFaithBytes(after), BraveFaithOn);
    QCOMPARE(int(after[ExpFlag1]), 0x00);
    QCOMPARE(int(after[ExpFlag2]), 0xA4);
    QCOMPARE(int(after[DkKillCount]), 33);
}

// Restore goes back to the last loaded or written state. The first half restores after edits that
// were never written, the second after a Write.
void SpecialPageTest::restoreShowsTheLoadedValues()
{
    std::vector<TPoke> pokes = JobLevelPokes({11, 22, 33, 44, 55, 66, 77, 88});
    pokes.push_back({ExpFlag2, 0x00});
    pokes.push_back({DkKillCount, 5});
    TTempDir dir;
    TWindow w;
    const std::filesystem::path file = ExeWith(dir, pokes);
    OpenSpecial(w, file);
    w.TypeValue("UDJL1", 999);
    // The stored byte is 0, so the box starts ticked and this click unticks it; Restore has to
    // tick it again.
    w.Click("CheckY2");
    w.TypeValue("UDDkKill", 200);
    w.Restore();

    QCOMPARE(JobLevelsShown(w), (QList<int>{11, 22, 33, 44, 55, 66, 77, 88}));
    QCOMPARE(w.Find<QCheckBox>("CheckY2")->isChecked(), true);
    QCOMPARE(w.Find<TSpinner>("UDDkKill")->Position(), 5);

    // After a Write, Restore shows what was written.
    w.TypeValue("UDJL1", 999);
    w.Write();
    // 1 differs from both the loaded 11 and the written 999, so the check below tells which of the
    // three values Restore brought back.
    w.TypeValue("UDJL1", 1);
    w.Restore();
    QCOMPARE(w.Find<TSpinner>("UDJL1")->Position(), 999);
}

void SpecialPageTest::screenshots_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("zh-Hans") << int(TEdition::Simplified);
    QTest::newRow("zh-Hant") << int(TEdition::Traditional);
}

void SpecialPageTest::screenshots()
{
    QFETCH(int, edition);

    // The last word, 9999, is the top of the spinners' range and the count below is 255, so the
    // layout is checked with the widest numbers those fields hold in normal use.
    std::vector<TPoke> pokes = JobLevelPokes({100, 200, 350, 550, 800, 1150, 1550, 9999});
    pokes.push_back({BraveFaith[0], 0});
    pokes.push_back({ExpFlag1, 0});
    pokes.push_back({DkKillCount, 255});
    TTempDir dir;
    TWindow w(static_cast<TEdition>(edition));
    OpenSpecial(w, ExeWith(dir, pokes));
    QCOMPARE(w.Find<TSpinner>("UDJL8")->Position(), 9999);
    // The row's tag goes into the file name, which keeps the pictures of the two editions apart.
    const QString path = SaveScreenshot(w.Main.get(), QString("SpecialPage-") + QTest::currentDataTag());
    QVERIFY(QFileInfo::exists(path));
    // Comparing with an empty list, instead of checking for emptiness, makes a failure print a
    // difference between the lists.
    QCOMPARE(LayoutFaults(w.Find<QWidget>("SheetSpecial")), QStringList());
}

// Supplies main with a QApplication, which widgets need. The class is declared in a .cpp file, so
// its generated moc code has to be included after it.
QTEST_MAIN(SpecialPageTest)
#include "tst_SpecialPage.moc"

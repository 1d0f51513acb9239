// SPDX-License-Identifier: GPL-3.0-or-later
// What the window does when the file fails it, and a soak of random edits
// through every page. In every case the program says what happened, the copy
// in memory equals the file, and no byte outside the unit being written
// changes.

#include "support/PageFixture.h"
#include "support/UiTest.h"

#include "base/FileIO.h"
#include "document/Document.h"
#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/IsoBuilder.h"
#include "ui/Controls.h"
#include "ui/Page.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <fstream>
#include <random>

namespace {

// The file as the copy says it must be: the original bytes with every area
// of the copy laid over them at its place, and the switch bytes as the flags
// say (deciding bytes only: the others follow their switch when it is set).
std::vector<uint8_t> ExpectedFile(std::vector<uint8_t> original, const TGameData& data)
{
    for (const TAreaInfo& info : OffsetMap()) {
        std::span<const uint8_t> bytes = AreaBytes(data, info.Area);
        size_t from = 0;
        for (const TAreaPiece& piece : info.Pieces) {
            const size_t n = size_t{piece.Units} * info.UnitSize;
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), n,
                        original.begin() + data.BaseOffset + piece.ExeOffset);
            from += n;
        }
    }
    return original;
}

// Every area of the copy equals a fresh load of the file.
QStringList CopyDiffersFromFile(const TGameData& data)
{
    QStringList differing;
    // Read only: the comparison writes nothing.
    TOpenRequest request;
    request.Path = data.FileName;
    request.BaseOffset = data.BaseOffset;
    request.Access = TFileStore::TAccess::ReadOnly;
    const std::unique_ptr<TDocument> document = TDocument::Open(request, nullptr);
    if (!document)
        return {"the file no longer loads"};
    const TGameData* fresh = &document->Data();
    for (const TAreaInfo& info : OffsetMap())
        if (!std::ranges::equal(AreaBytes(*fresh, info.Area), AreaBytes(data, info.Area)))
            differing.append(QString::fromUtf8(info.Name.data(), static_cast<qsizetype>(info.Name.size())));
    if (fresh->BraveFaithFlag != data.BraveFaithFlag || fresh->ExpFlag1 != data.ExpFlag1 ||
        fresh->ExpFlag2 != data.ExpFlag2)
        differing.append("switches");
    return differing;
}

QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

class ReliabilityTest : public QObject {
    Q_OBJECT

private slots:
    void failedWritesKeepCopyAndFileEqual_data();
    void failedWritesKeepCopyAndFileEqual();
    void fileGoneBeforeWrite_data();
    void fileGoneBeforeWrite();
    void truncatedImagesAreRefused_data();
    void truncatedImagesAreRefused();
    void fileChangedUnderneathIsNotOverwritten_data();
    void fileChangedUnderneathIsNotOverwritten();
    void writeReportsItsTime();
    void openingAnotherFileShowsItsRecords();
    void soakOfRandomEditsOnEveryPage();
};

// A job write that the file layer or another program makes fail.
void ReliabilityTest::failedWritesKeepCopyAndFileEqual_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("putBackFails");    // writing the old bytes back fails too
    QTest::addColumn<bool>("newBytesOnDisk");  // the write reached the disk though it was reported failed
    QTest::newRow("locked by another program") << int(TFailingWrites::LockedByAnotherProgram) << false << false;
    QTest::newRow("open fails") << int(TFileFault::OpenFails) << false << false;
    QTest::newRow("write fails") << int(TFileFault::WriteFails) << false << false;
    QTest::newRow("short write") << int(TFileFault::ShortWrite) << false << false;
    // The record is written, but the disk does not confirm it: it is taken
    // back (its old bytes written and made durable), or, when that fails
    // too, left to the next open.
    QTest::newRow("sync fails") << int(TFileFault::SyncFails) << false << false;
    QTest::newRow("sync fails, old bytes not put back") << int(TFileFault::SyncFails) << true << true;
}

void ReliabilityTest::failedWritesKeepCopyAndFileEqual()
{
    QFETCH(int, fault);
    QFETCH(bool, putBackFails);
    QFETCH(bool, newBytesOnDisk);
    TOpenedExe f{fixtures::TExeImage()};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", 3);
    const int job = w.Main->Maps().JobList.Map.IdOf(3);
    const TJobRecord before = w.Main->Data()->Jobs[static_cast<size_t>(job)];
    const std::vector<uint8_t> fileBefore = f.FileBytes();
    w.Find<TSpinner>("UDMove")->setValue(before[TJobRecord::Move] == 9 ? 10 : 9);
    const int shownMove = w.Find<TSpinner>("UDMove")->Position();
    const QString status = w.Main->StatusText();
    {
        TFailingWrites failing(f.File(), fault);
        QVERIFY(failing.Armed());
        if (putBackFails)
            PlanFileFault(TFileFault::WriteFails, 2);  // the journal's write, the record's, then the old bytes'
        w.Write();
    }
    QCOMPARE(w.Prompts->Messages.size(), 1);
    const QString message = w.Prompts->Messages.first();
    QVERIFY2(message.startsWith("写入失败!") && message.contains(Path(f.File())), qPrintable(message));
    QCOMPARE(w.Main->StatusText(), status);
    // The control keeps what the user set.
    QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), shownMove);
    QCOMPARE(CopyDiffersFromFile(*w.Main->Data()), QStringList());
    const TJobRecord after = w.Main->Data()->Jobs[static_cast<size_t>(job)];
    if (newBytesOnDisk) {
        QCOMPARE(int(after[TJobRecord::Move]), shownMove);
        const int64_t at = AreaInfo(TArea::Jobs).UnitOffset(job);
        QCOMPARE(DifferingBytesOutside(fileBefore, f.FileBytes(), at, TJobRecord::Size), QStringList());
    } else {
        QCOMPARE(after, before);
        QCOMPARE(DifferingBytes(fileBefore, f.FileBytes()), QStringList());
    }
    // Once the file is free again, the same Write goes through.
    w.Prompts->Messages.clear();
    w.Write();
    QVERIFY(w.Prompts->Messages.isEmpty());
    QCOMPARE(int(w.Main->Data()->Jobs[static_cast<size_t>(job)][TJobRecord::Move]), shownMove);
    QCOMPARE(CopyDiffersFromFile(*w.Main->Data()), QStringList());
}

// The file deleted, or moved away, after it was opened: Write says so and
// creates no new file.
void ReliabilityTest::fileGoneBeforeWrite_data()
{
    QTest::addColumn<bool>("moved");
    QTest::newRow("deleted") << false;
    QTest::newRow("moved away") << true;
}

void ReliabilityTest::fileGoneBeforeWrite()
{
    QFETCH(bool, moved);
    TOpenedExe f{fixtures::TExeImage()};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageSpecial);
    const std::vector<uint8_t> before = f.FileBytes();
    const std::filesystem::path elsewhere = f.Dir.Path("moved.bin");
    if (moved)
        std::filesystem::rename(f.File(), elsewhere);
    else
        std::filesystem::remove(f.File());
    w.Find<TSpinner>("UDDkKill")->setValue(7);
    w.Write();
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.first().startsWith("写入失败!"), qPrintable(w.Prompts->Messages.first()));
    QVERIFY(!std::filesystem::exists(f.File()));
    QVERIFY(!w.Main->StatusText().startsWith("写入完毕!"));
    QCOMPARE(GetDkKillCount(w.Main->Data()), int(before[2191044]));
    if (moved)
        QCOMPARE(LoadFileBytes(elsewhere), before);
}

// Images cut short inside the executable, inside a directory block and inside
// the path table: the window says it cannot use them and writes nothing.
void ReliabilityTest::truncatedImagesAreRefused_data()
{
    QTest::addColumn<int>("cutAt");  // 0 inside the executable, 1 inside a directory block, 2 inside the path table
    QTest::addColumn<QString>("message");
    QTest::newRow("inside the executable") << 0 << "无法载入文件!";
    QTest::newRow("inside a directory block") << 1 << "无法定位ISO数据!";
    QTest::newRow("inside the path table") << 2 << "无法定位ISO数据!";
}

void ReliabilityTest::truncatedImagesAreRefused()
{
    QFETCH(int, cutAt);
    QFETCH(QString, message);
    TTempDir dir;
    const std::filesystem::path image = dir.Path("cut.iso");
    fixtures::TExeImage exe;
    const std::vector<uint8_t> exeBytes(exe.Bytes().begin(), exe.Bytes().end());

    TIsoBuilder iso;
    const int game = iso.AddDir(TIsoBuilder::Root, "PSP_GAME");
    const int sys = iso.AddDir(game, "SYSDIR");
    iso.AddFile(sys, "EBOOT.BIN", ExecutableSize, {0x11});
    TIsoMap map;
    QVERIFY(iso.Write(image, &map));
    uint64_t cut = 0;
    if (cutAt == 0)
        cut = map.Position(map.Nodes[3].Extent) + 100000;
    else if (cutAt == 1)
        cut = map.Nodes[sys].SelfPosition + 40;  // inside SYSDIR's block, before EBOOT.BIN's record
    else
        cut = map.Position(map.PathTableBlock) + map.PathTableSize / 2;
    std::filesystem::resize_file(image, cut);
    const std::vector<uint8_t> before = LoadFileBytes(image);

    TWindow w;
    w.Open(image);
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.first().startsWith(message), qPrintable(w.Prompts->Messages.first()));
    QVERIFY(!w.Main->Data());
    QVERIFY(!w.Find<QTabWidget>("Pages")->isEnabled());
    QCOMPARE(LoadFileBytes(image), before);
}

// The file changed under the window after it was loaded: cut short by
// another program, or the shown record rewritten. Write refuses, writes
// nothing, and offers to open the file again; Yes shows what it holds now.
void ReliabilityTest::fileChangedUnderneathIsNotOverwritten_data()
{
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("reopen");
    QTest::newRow("cut short, left alone") << true << "文件打开后大小已改变" << false;
    QTest::newRow("record rewritten, opened again") << false << "文件中的数据已被其他程序修改" << true;
}

void ReliabilityTest::fileChangedUnderneathIsNotOverwritten()
{
    QFETCH(bool, cutShort);
    QFETCH(QString, reason);
    QFETCH(bool, reopen);
    // JP values the page shows as they are, so that Write's only write is the kill count.
    fixtures::TExeImage exe;
    for (int level = 0; level < 8; ++level)
        exe.SetUnit(TArea::JobLevelJp, level, std::array<uint8_t, 2>{100, 0});
    TOpenedExe f{exe};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageSpecial);
    w.Find<TSpinner>("UDDkKill")->setValue(7);

    constexpr int64_t KillCountAt = 2191044;
    if (cutShort) {
        std::filesystem::resize_file(f.File(), 1000000);
    } else {
        std::vector<uint8_t> bytes = f.FileBytes();
        bytes[KillCountAt] = 0x42;  // another program's change
        std::ofstream(f.File(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::vector<uint8_t> before = f.FileBytes();
    w.Prompts->Answers = {reopen};
    w.Write();

    QCOMPARE(w.Prompts->Questions, 1);
    const QString message = w.Prompts->Messages.value(0);
    QVERIFY2(message.startsWith("写入失败!\n文件: " + Path(f.File()) + "\n原因: " + reason), qPrintable(message));
    QVERIFY2(message.endsWith("\n\n是否重新打开该文件？"), qPrintable(message));
    QCOMPARE(DifferingBytes(before, f.FileBytes()).join(" "), QString());  // not a byte written
    QCOMPARE(f.FileBytes().size(), before.size());                         // the size as the other program left it
    if (!reopen) {
        QVERIFY(w.Main->Data());
        QVERIFY(!w.Main->StatusText().startsWith("写入完毕!"));
        return;
    }
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY(w.Main->Data());
    QCOMPARE(GetDkKillCount(w.Main->Data()), 0x42);
    QCOMPARE(w.Find<TSpinner>("UDDkKill")->Position(), 0x42);
}

// The completion text carries the measured whole milliseconds plus five, new
// on every Write.
void ReliabilityTest::writeReportsItsTime()
{
    TOpenedExe f{fixtures::TExeImage()};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(PageSpecial);
    const QRegularExpression completion("^写入完毕! 用时 (\\d+)ms$");
    for (int round = 0; round < 2; ++round) {
        w.Main->findChild<QLabel*>("StatusText")->clear();
        QElapsedTimer around;
        around.start();
        w.Write();
        const qint64 bound = around.elapsed();
        const QRegularExpressionMatch match = completion.match(w.Main->StatusText());
        QVERIFY2(match.hasMatch(), qPrintable(w.Main->StatusText()));
        const qint64 figure = match.captured(1).toLongLong();
        QVERIFY(figure >= 5);
        QVERIFY2(figure <= bound + 5, qPrintable(QString("%1 > %2 + 5").arg(figure).arg(bound)));
    }
    QVERIFY(w.Prompts->Messages.isEmpty());
}

// After another file is opened, each page shows its selected record from
// the new file, so Write never carries one file's values into another.
void ReliabilityTest::openingAnotherFileShowsItsRecords()
{
    fixtures::TExeImage first;
    fixtures::TExeImage second;
    TJobRecord job = *reinterpret_cast<const TJobRecord*>(first.Unit(TArea::Jobs, 1).data());
    job[TJobRecord::Move] = 3;
    first.SetUnit(TArea::Jobs, 1, job.Span());
    job[TJobRecord::Move] = 6;
    second.SetUnit(TArea::Jobs, 1, job.Span());
    TOpenedExe f{first};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", 0);
    QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), 3);

    const std::filesystem::path other = f.Dir.Path("other.bin");
    QVERIFY(second.WriteTo(other));
    w.Open(other);
    QVERIFY(w.Main->Data());
    QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), 6);
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
    w.Write();
    QVERIFY(w.Prompts->Messages.isEmpty());
    // The second file's Move went back into the second file.
    QCOMPARE(int(LoadFileBytes(other)[AreaInfo(TArea::Jobs).UnitOffset(1) + TJobRecord::Move]), 6);
    QCOMPARE(int(w.Main->Data()->Jobs[1][TJobRecord::Move]), 6);
}

// Random edits on random pages, each written: the file ends equal to the copy
// laid over the original, and the copy equals a fresh load.
void ReliabilityTest::soakOfRandomEditsOnEveryPage()
{
    fixtures::TExeImage exe;
    TOpenedExe f{exe};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    const std::vector<uint8_t> original = f.FileBytes();
    std::mt19937 random(1214);
    const char* lists[PageCount] = {"JobList",  "LearnList", "JpList",   "SkillList",
                                    "ItemList", "ItemSList", "HuntList", nullptr};
    int writes = 0, refusals = 0;
    constexpr int Rounds = 400;
    for (int round = 0; round < Rounds; ++round) {
        const int page = static_cast<int>(random() % PageCount);
        w.ShowPage(page);
        TPage* sheet = w.Main->Page(page);
        if (lists[page]) {
            auto* list = w.Find<TListBox>(lists[page]);
            w.ClickRow(lists[page], static_cast<int>(random() % list->RowCount()));
        }
        // A few of the page's controls changed as a user would.
        const auto spinners = sheet->findChildren<TSpinner*>();
        const auto checkLists = sheet->findChildren<TCheckList*>();
        const auto combos = sheet->findChildren<TComboList*>();
        const auto boxes = sheet->findChildren<QCheckBox*>();
        for (int edit = 0; edit < 4; ++edit) {
            switch (random() % 4) {
            case 0:
                if (!spinners.isEmpty()) {
                    TSpinner* s = spinners[static_cast<qsizetype>(random() % spinners.size())];
                    if (s->isVisibleTo(sheet) && s->isEnabled())
                        s->setValue(s->minimum() + static_cast<int>(random() % (s->maximum() - s->minimum() + 1)));
                }
                break;
            case 1:
                if (!checkLists.isEmpty()) {
                    TCheckList* c = checkLists[static_cast<qsizetype>(random() % checkLists.size())];
                    if (c->isVisibleTo(sheet) && c->isEnabled())
                        w.ToggleRow(qPrintable(c->objectName()), static_cast<int>(random() % c->count()));
                }
                break;
            case 2:
                if (!combos.isEmpty()) {
                    TComboList* c = combos[static_cast<qsizetype>(random() % combos.size())];
                    if (c->isVisibleTo(sheet) && c->isEnabled() && c->count() > 0)
                        w.ChooseRow(qPrintable(c->objectName()), static_cast<int>(random() % c->count()));
                }
                break;
            default:
                if (!boxes.isEmpty()) {
                    QCheckBox* b = boxes[static_cast<qsizetype>(random() % boxes.size())];
                    if (b->isVisibleTo(sheet) && b->isEnabled())
                        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
                }
                break;
            }
        }
        w.ShowPage(page);  // a jump may have moved elsewhere
        if (!w.Find<QPushButton>("BtnWrite")->isEnabled())
            continue;
        w.Write();
        ++writes;
        if (!w.Prompts->Messages.isEmpty()) {
            // The only message a healthy file may give: a choice the entry cannot hold.
            QVERIFY2(w.Prompts->Messages.first().startsWith("未写入!"), qPrintable(w.Prompts->Messages.first()));
            ++refusals;
            w.Prompts->Messages.clear();
        }
    }
    qInfo("%d writes through the window, %d refused choices", writes, refusals);
    QVERIFY(writes > Rounds / 2);
    const TGameData& data = *w.Main->Data();
    QCOMPARE(CopyDiffersFromFile(data), QStringList());
    // Outside the tables only the switch patterns may have changed.
    QStringList outside = DifferingBytes(ExpectedFile(original, data), f.FileBytes());
    const QList<int64_t> switchBytes = {1328496, 1328512, 1328520, 1328524, 1328924,
                                        1328936, 1329600, 1330040, 853292,  853280};
    outside.removeIf([&](const QString& line) { return switchBytes.contains(line.section(':', 0, 0).toLongLong()); });
    QCOMPARE(outside, QStringList());
}

QTEST_MAIN(ReliabilityTest)
#include "tst_Reliability.moc"

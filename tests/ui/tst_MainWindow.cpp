// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up state, the open command with every outcome, the
// enabling rules, the filled lists of both editions, the About box.

#include "support/PageFixture.h"

#include "base/FileIO.h"
#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/IsoTools.h"
#include "ui/Controls.h"
#include "ui/Page.h"
#include "ui/Paths.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <fstream>
#include <optional>

namespace {

// A job record with recognisable bytes.
TJobRecord SampleJob(uint8_t seed)
{
    TJobRecord job;
    for (size_t i = 0; i < job.Bytes.size(); ++i)
        job[i] = static_cast<uint8_t>(seed + i);
    return job;
}

fixtures::TExeImage SampleExe(uint8_t seed)
{
    fixtures::TExeImage exe;
    exe.SetUnit(TArea::Jobs, 1, SampleJob(seed).Span());
    return exe;
}

std::vector<uint8_t> BytesOf(const fixtures::TExeImage& exe) { return {exe.Bytes().begin(), exe.Bytes().end()}; }

QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsEmptyAndDisabled_data();
    void startsEmptyAndDisabled();
    void fillsEveryListOnce_data();
    void fillsEveryListOnce();
    void opensBareExecutableByItsSize_data();
    void opensBareExecutableByItsSize();
    void opensImagesMadeByRealTools_data();
    void opensImagesMadeByRealTools();
    void asksBeforeEditingBootBin();
    void refusesWhatItCannotUse_data();
    void refusesWhatItCannotUse();
    void keepsLoadedFileWhenTheNewOneCannotBeRead();
    void reportsALoadThatFails();
    void showsTheAboutBox();
    void explainsFailedLoadsInTheEditionsLanguage_data();
    void explainsFailedLoadsInTheEditionsLanguage();
    void writesFromTheKeyboard_data();
    void writesFromTheKeyboard();
    void reachesTheAboutBoxThroughTheMenuBar();
    void keepsCjkPathsWithSpacesIntact();
    void opensAFileFromTheCommandLineOrDropped();
    void remembersTheFilesOpenedLast();
    void findsRowsByIdAndName_data();
    void findsRowsByIdAndName();
    void usesTheUsersNameFiles_data();
    void usesTheUsersNameFiles();
    void renamesARowEverywhereAndKeepsIt_data();
    void renamesARowEverywhereAndKeepsIt();
    void renamesThroughF2AndTheContextMenuOnEveryNamedList_data();
    void renamesThroughF2AndTheContextMenuOnEveryNamedList();
    void renameKeepsAUsersFileThatIsNotInUse_data();
    void renameKeepsAUsersFileThatIsNotInUse();
    void userNamesFolderIsTheCommandLinesDefault();
    void copiesNameFilesInAndOut();
    void buildsPagesWhenFirstNeeded();
    void screenshots_data();
    void screenshots();
};

void MainWindowTest::startsEmptyAndDisabled_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("tabs");
    QTest::newRow("Simplified") << int(TEdition::Simplified) << QString("Morvane (PSP) 静态修改器 v1.2")
                                << QStringList{"职业能力", "技能习得表",     "技能JP需求", "技能数据",
                                               "物品数据", "物品附加数据表", "密猎数据",   "特殊修改"};
    QTest::newRow("Traditional") << int(TEdition::Traditional) << QString("Morvane (PSP) 靜態修改器 v1.2")
                                 << QStringList{"職業能力", "技能習得表",     "技能JP需求", "技能數據",
                                                "物品數據", "物品附加數據表", "密獵數據",   "特殊修改"};
}

void MainWindowTest::startsEmptyAndDisabled()
{
    QFETCH(int, edition);
    QFETCH(QString, caption);
    QFETCH(QStringList, tabs);
    TWindow w(static_cast<TEdition>(edition));

    QCOMPARE(w.Main->windowTitle(), caption);
    QCOMPARE(w.Main->centralWidget()->height() + w.Find<QStatusBar>("StatusBar")->height(), 401);
    QCOMPARE(w.Main->centralWidget()->width(), 701);

    auto* pages = w.Find<QTabWidget>("Pages");
    QVERIFY(pages);
    QVERIFY(!pages->isEnabled());
    QCOMPARE(pages->currentIndex(), int(PageJob));
    const char* sheets[] = {"SheetJob",  "SheetLearn",  "SheetJp",   "SheetSkill",
                            "SheetItem", "SheetItemSt", "SheetHunt", "SheetSpecial"};
    QCOMPARE(pages->count(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(pages->widget(i)->objectName(), QString(sheets[i]));
        QCOMPARE(pages->tabText(i), tabs[i]);
    }
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());
    QVERIFY(!w.Find<QPushButton>("BtnRestore")->isEnabled());
    QCOMPARE(w.Find<QPushButton>("BtnWrite")->geometry(), QRect(544, 0, 75, 17));
    QCOMPARE(w.Find<QPushButton>("BtnRestore")->geometry(), QRect(624, 0, 75, 17));
    QVERIFY(w.Main->StatusText().isEmpty());

    auto* open = w.Main->findChild<QAction*>("O1");
    QVERIFY(open);
    QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QVERIFY(w.Main->findChild<QAction*>("X1"));
    QVERIFY(w.Main->findChild<QAction*>("A1"));
}

void MainWindowTest::fillsEveryListOnce_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("firstJob");
    QTest::addColumn<QString>("firstItemRow");
    QTest::addColumn<QString>("item300");
    QTest::newRow("Simplified") << int(TEdition::Simplified) << "01 职业"
                                << "01 武器"
                                << "12C 防具";
    QTest::newRow("Traditional") << int(TEdition::Traditional) << "01 職業"
                                 << "01 武器"
                                 << "12C 防具";
}

void MainWindowTest::fillsEveryListOnce()
{
    QFETCH(int, edition);
    QFETCH(QString, firstJob);
    QFETCH(QString, firstItemRow);
    QFETCH(QString, item300);
    TWindow w(static_cast<TEdition>(edition));
    const TRowModels& rows = w.Main->Rows();
    const std::pair<QStringListModel*, int> counts[] = {
        {rows.Jobs, 154},    {rows.SkillSets, 158}, {rows.Skills, 507}, {rows.SkillsWithoutEmpty, 506},
        {rows.Effects, 118}, {rows.LearnSets, 157}, {rows.Items, 294},  {rows.ItemsWithoutNone, 293},
    };
    for (const auto& [model, count] : counts)
        QCOMPARE(model->rowCount(), count);

    QCOMPARE(rows.Jobs->stringList().first(), firstJob);
    QCOMPARE(rows.ItemsWithoutNone->stringList().first(), firstItemRow);
    const int row300 = w.Main->Maps().Items.Map.IdToRow[300];
    QCOMPARE(rows.Items->stringList().at(row300), item300);
    // A list without the first row is shifted by one against its map.
    QCOMPARE(rows.SkillsWithoutEmpty->stringList().first(), rows.Skills->stringList().at(1));

    // Controls that show the same rows share one model.
    for (const char* name : {"SelESkill1", "SelESkill4", "SelLearn1", "SelLearn22"}) {
        auto* combo = w.Find<TComboList>(name);
        QVERIFY(combo);
        QCOMPARE(combo->Rows(), static_cast<QAbstractItemModel*>(rows.Skills));
    }
}

void MainWindowTest::opensBareExecutableByItsSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("usual name") << "EBOOT.BIN";
    QTest::newRow("misleading extension") << "notes.txt";
    QTest::newRow("image extension") << "game.iso";
    QTest::newRow("no extension") << "executable";
}

void MainWindowTest::opensBareExecutableByItsSize()
{
    QFETCH(QString, name);
    TTempDir dir;
    const std::filesystem::path file = dir.Path(name.toStdString());
    QVERIFY(SampleExe(40).WriteTo(file));

    TWindow w;
    w.Open(file);
    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join("|")));
    QVERIFY(w.Main->Data());
    QCOMPARE(w.Main->Data()->BaseOffset, int64_t{0});
    QCOMPARE(w.Main->Data()->Jobs[1], SampleJob(40));
    QVERIFY(w.Find<QTabWidget>("Pages")->isEnabled());
    QCOMPARE(w.Main->StatusText(), "已打开文件 " + Path(file));
}

void MainWindowTest::opensImagesMadeByRealTools_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<bool>("versionSuffix");  // ";1" after the names, the tools' default
    QTest::newRow("xorriso") << int(TMasterTool::Xorriso) << false;
    QTest::newRow("genisoimage") << int(TMasterTool::Genisoimage) << false;
    QTest::newRow("xorriso defaults") << int(TMasterTool::Xorriso) << true;
    QTest::newRow("genisoimage defaults") << int(TMasterTool::Genisoimage) << true;
}

void MainWindowTest::opensImagesMadeByRealTools()
{
    if (!ToolsRunHere)
        QSKIP(ToolsSkipReason);
    QFETCH(int, tool);
    QFETCH(bool, versionSuffix);
    TTempDir dir;
    const std::filesystem::path tree = dir.Path("tree");
    QVERIFY(MakeUmdLikeTree(tree));
    // The real executable in place of the sparse one; BOOT.BIN gets other bytes.
    QVERIFY(SampleExe(70).WriteTo(tree / "PSP_GAME/SYSDIR/EBOOT.BIN"));
    QVERIFY(SampleExe(90).WriteTo(tree / "PSP_GAME/SYSDIR/BOOT.BIN"));
    const std::filesystem::path image = dir.Path("Game.Iso");
    const TStatus mastered = MasterImage(static_cast<TMasterTool>(tool), tree, image, {.VersionSuffix = versionSuffix});
    QVERIFY2(mastered, mastered.Reason().c_str());

    TWindow w;
    w.Open(image);
    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join("|")));
    QVERIFY(w.Main->Data());
    QVERIFY(w.Main->Data()->BaseOffset > 0);
    QCOMPARE(w.Main->Data()->BaseOffset % 2048, int64_t{0});
    // EBOOT.BIN, not BOOT.BIN, and no question asked.
    QCOMPARE(w.Main->Data()->Jobs[1], SampleJob(70));
    QCOMPARE(w.Prompts->Questions, 0);
    QCOMPARE(w.Main->StatusText(), "已打开文件 " + Path(image));
}

void MainWindowTest::asksBeforeEditingBootBin()
{
    TTempDir dir;
    const std::filesystem::path image = dir.Path("boot.iso");
    TUmdImageOptions options;
    options.WithEboot = false;
    TUmdImageMap map;
    QVERIFY(WriteUmdLikeImage(image, BytesOf(SampleExe(55)), options, &map));
    const QString question = "没有找到合适的EBOOT.BIN，但是找到合适的BOOT.BIN，是否就BOOT.BIN数据进行修改？";

    TWindow w;
    // A file loaded before: answering No leaves the window without data and
    // with its old status text.
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(1).WriteTo(bare));
    w.Open(bare);
    QVERIFY(w.Main->Data());
    const QString before = w.Main->StatusText();

    w.Prompts->Answers = {false};
    w.Open(image);
    QCOMPARE(w.Prompts->Messages, QStringList{question});
    QVERIFY(!w.Main->Data());
    QVERIFY(!w.Find<QTabWidget>("Pages")->isEnabled());
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());
    // Nothing is loaded, so no file is named as opened.
    QVERIFY(!before.isEmpty());
    QCOMPARE(w.Main->StatusText(), QString());

    w.Prompts->Messages.clear();
    w.Prompts->Answers = {true};
    w.Open(image);
    QCOMPARE(w.Prompts->Messages, QStringList{question});
    QVERIFY(w.Main->Data());
    QCOMPARE(w.Main->Data()->BaseOffset, static_cast<int64_t>(map.BootOffset()));
    QCOMPARE(w.Main->Data()->Jobs[1], SampleJob(55));
}

void MainWindowTest::refusesWhatItCannotUse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");  // 0 wrong size, 1 image without the executable, 3 not an image, 4 empty
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("edition");
    const int simplified = int(TEdition::Simplified);
    // The second line says why: the size, against the executable's.
    const QString wrongSize =
        "无法识别的文件!\n大小为 3662308 字节，不是游戏主程序（正好 3660260 字节），也不是扩展名为 ISO 的光盘映像";
    QTest::newRow("no dot") << "readme" << 0 << wrongSize << simplified;
    QTest::newRow("further extension") << "game.iso.bak" << 0 << wrongSize << simplified;
    // An empty file is neither, whatever its name.
    const QString empty = "无法识别的文件!\n大小为 0 字节，不是游戏主程序也不是光盘映像";
    QTest::newRow("empty executable") << "EBOOT.BIN" << 4 << empty << simplified;
    QTest::newRow("empty image") << "game.iso" << 4 << empty << simplified;
    QTest::newRow("empty, Traditional") << "game.iso" << 4
                                        << "無法識別的文件!\n大小為 0 位元組，不是遊戲主程式也不是光碟映像"
                                        << int(TEdition::Traditional);
    QTest::newRow("wrong size, Traditional")
        << "readme" << 0
        << "無法識別的文件!\n大小為 3662308 位元組，不是遊戲主程式（正好 3660260 位元組），也不是副檔名為 ISO 的光碟映像"
        << int(TEdition::Traditional);
    // The second line says what was looked for.
    QTest::newRow("executable one byte too long")
        << "long.iso" << 1 << "无法定位ISO数据!\n映像中没有大小为 3660260 字节、名为 EBOOT.BIN 或 BOOT.BIN 的文件。"
        << simplified;
    QTest::newRow("executable one byte too long, Traditional")
        << "long.iso" << 1 << "無法定位ISO數據!\n映像中沒有大小為 3660260 位元組、名為 EBOOT.BIN 或 BOOT.BIN 的檔案。"
        << int(TEdition::Traditional);
    QTest::newRow("not an image") << "junk.iso" << 3 << "无法定位ISO数据!" << simplified;
}

void MainWindowTest::refusesWhatItCannotUse()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(int, edition);
    TTempDir dir;
    const std::filesystem::path file = dir.Path(name.toStdString());
    if (kind == 0) {
        QVERIFY(fixtures::TExeImage().WriteWrapped(file, 2048, 0));  // not the executable's size
    } else if (kind == 1) {
        TIsoBuilder iso;
        const int game = iso.AddDir(TIsoBuilder::Root, "PSP_GAME");
        const int sys = iso.AddDir(game, "SYSDIR");
        iso.AddFile(sys, "EBOOT.BIN", ExecutableSize + 1);
        QVERIFY(iso.Write(file));
    } else if (kind == 4) {
        std::ofstream(file, std::ios::binary).flush();
    } else {
        std::vector<uint8_t> junk(40000, 0x5A);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(junk.data()), junk.size());
    }

    TWindow w(static_cast<TEdition>(edition));
    const std::filesystem::path bare = dir.Path("loaded.bin");
    QVERIFY(SampleExe(1).WriteTo(bare));
    w.Open(bare);
    w.ShowPage(PageSpecial);
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
    const QString before = w.Main->StatusText();

    w.Open(file);
    QCOMPARE(w.Prompts->Messages.size(), 1);
    if (kind == 3) {
        // An unreadable image also says why, under the message.
        QCOMPARE(w.Prompts->Messages.first(),
                 message + "\n" + QCoreApplication::translate("ReasonText", "光盘映像的格式有误"));
    } else {
        QCOMPARE(w.Prompts->Messages.first(), message);
    }
    // The old data was released when the new file passed the first check,
    // and the status bar no longer names it.
    QVERIFY(!w.Main->Data());
    QVERIFY(!w.Find<QTabWidget>("Pages")->isEnabled());
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());
    QVERIFY(!w.Find<QPushButton>("BtnRestore")->isEnabled());
    QVERIFY(!before.isEmpty());
    QCOMPARE(w.Main->StatusText(), QString());
}

void MainWindowTest::keepsLoadedFileWhenTheNewOneCannotBeRead()
{
    TTempDir dir;
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(9).WriteTo(bare));
    const std::filesystem::path locked = dir.Path("locked.iso");
    QVERIFY(SampleExe(10).WriteTo(locked));

    TWindow w;
    w.Open(bare);
    QVERIFY(w.Main->Data());
    const QString before = w.Main->StatusText();

    // Cancelling the dialog changes nothing.
    w.Prompts->FilesToOpen = {QString()};
    w.Main->O1Click();
    QVERIFY(w.Prompts->Messages.isEmpty());
    QVERIFY(w.Main->Data());

    // A missing file, and a file another program holds for writing.
    TFailingWrites holder(locked, TFailingWrites::LockedByAnotherProgram);
    QVERIFY(holder.Armed());
    for (const std::filesystem::path& file : {dir.Path("missing.iso"), locked}) {
        w.Prompts->Messages.clear();
        w.Open(file);
        // The program's first words for a failed open, then the file, why, and what to do.
        QCOMPARE(w.Prompts->Messages.size(), 1);
        QVERIFY2(w.Prompts->Messages.first().startsWith("无法打开文件!\n" + Path(file) + "\n"),
                 qPrintable(w.Prompts->Messages.first()));
        QVERIFY(w.Prompts->Messages.first().contains("\n\n请"));
        QVERIFY(w.Main->Data());
        QCOMPARE(w.Main->Data()->Jobs[1], SampleJob(9));
        QVERIFY(w.Find<QTabWidget>("Pages")->isEnabled());
        QCOMPARE(w.Main->StatusText(), before);
    }
}

void MainWindowTest::reportsALoadThatFails()
{
    TTempDir dir;
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(9).WriteTo(bare));
    // An image whose directory names an executable that runs past its end.
    const std::filesystem::path image = dir.Path("cut.iso");
    {
        TUmdImageMap map;
        QVERIFY(WriteUmdLikeImage(image, BytesOf(SampleExe(12)), {}, &map));
        std::filesystem::resize_file(image, map.EbootOffset() + 1000);
    }
    const auto imageBefore = LoadFileBytes(image);

    TWindow w;
    w.Open(image);
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.first().startsWith("无法载入文件!\n" + Path(image) + "\n"),
             qPrintable(w.Prompts->Messages.first()));
    QVERIFY(!w.Main->Data());
    QVERIFY(!w.Find<QTabWidget>("Pages")->isEnabled());
    QVERIFY(!w.Main->StatusText().startsWith("已打开文件"));
    QCOMPARE(LoadFileBytes(image), imageBefore);  // nothing written, nothing extended

    // Another program holding the file: the message says what to do.
    w.Prompts->Messages.clear();
    {
        TFailingWrites held(bare, TFailingWrites::LockedByAnotherProgram);
        QVERIFY(held.Armed());
        w.Open(bare);
    }
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY(w.Prompts->Messages.first().startsWith("无法打开文件!\n" + Path(bare) + "\n文件正被其他程序使用"));
    QVERIFY2(w.Prompts->Messages.first().endsWith("\n\n请关闭正在使用该文件的程序后再打开。"),
             qPrintable(w.Prompts->Messages.first()));
    QVERIFY(!w.Main->Data());
    QVERIFY(!w.Main->StatusText().startsWith("已打开文件"));

    // The file layer refusing the read-write open (as for a write-protected
    // file): the probe's open is the first, the load's the second. The file
    // opens for viewing.
    PlanFileFault(TFileFault::OpenFails, 1);
    w.Open(bare);
    ClearFileFaults();
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY(w.Main->Document() && w.Main->Document()->ReadOnly());
    QCOMPARE(w.Main->StatusText(), "已打开文件 " + Path(bare) + "（只读：没有写入该文件的权限）");
    QVERIFY(w.Main->windowTitle().startsWith("EBOOT.BIN [只读] - "));
}

void MainWindowTest::showsTheAboutBox()
{
    TWindow w;
    w.Main->A1Click();
    QCOMPARE(w.Prompts->Messages.size(), 1);
    const QString text = w.Prompts->Messages.first();
    QVERIFY(text.startsWith(w.Main->windowTitle() + "\r\n\r\n" + QString(17, ' ')));
    QVERIFY(text.endsWith("\r\n"));
    QVERIFY(text.size() > w.Main->windowTitle().size() + 4 + 17 + 2);  // a credit line
}

// A load that fails after the old data was released: the message gives the
// reason in the edition's own words and the status bar names no file.
void MainWindowTest::explainsFailedLoadsInTheEditionsLanguage_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("failure");  // 0 too short, 1 held by another program, 2 disk full on the conversion
    QTest::addColumn<QString>("reason");
    const int simplified = static_cast<int>(TEdition::Simplified),
              traditional = static_cast<int>(TEdition::Traditional);
    QTest::newRow("too short") << simplified << 0 << "文件太短，不含完整的可执行文件";
#ifdef _WIN32
    // There the reason names who usually holds a file.
    const QString held =
        "文件正被其他程序使用（通常是杀毒软件正在扫描、云同步正在上传，或该映像已装载为虚拟光驱：请弹出它）";
    const QString heldTraditional =
        "檔案正被其他程式使用（通常是防毒軟體正在掃描、雲端同步正在上傳，或該映像已掛載為虛擬光碟機：請將它退出）";
#else
    const QString held = "文件正被其他程序使用";
    const QString heldTraditional = "檔案正被其他程式使用";
#endif
    QTest::newRow("held by another program") << simplified << 1 << held;
    QTest::newRow("disk full") << simplified << 2 << "磁盘空间不足";
    QTest::newRow("too short, Traditional") << traditional << 0 << "檔案太短，不含完整的可執行檔";
    QTest::newRow("held by another program, Traditional") << traditional << 1 << heldTraditional;
    QTest::newRow("disk full, Traditional") << traditional << 2 << "磁碟空間不足";
}

void MainWindowTest::explainsFailedLoadsInTheEditionsLanguage()
{
    QFETCH(int, edition);
    QFETCH(int, failure);
    QFETCH(QString, reason);
    TTempDir dir;
    const std::filesystem::path good = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(1).WriteTo(good));
    std::filesystem::path second = dir.Path("second.iso");
    if (failure == 0) {
        // An image whose directory names an executable that runs past its end.
        TUmdImageMap map;
        QVERIFY(WriteUmdLikeImage(second, BytesOf(SampleExe(12)), {}, &map));
        std::filesystem::resize_file(second, map.EbootOffset() + 1000);
    } else {
        second = dir.Path("second.bin");
        fixtures::TExeImage exe = SampleExe(2);
        if (failure == 2)
            exe.MakeUnconverted(std::array<uint16_t, 48>{});
        QVERIFY(exe.WriteTo(second));
    }

    TWindow w(static_cast<TEdition>(edition));
    w.Open(good);
    QVERIFY(w.Main->Data());
    QVERIFY(!w.Main->StatusText().isEmpty());

    w.Prompts->Messages.clear();
    // The load's open, or the conversion's first write, fails.
    std::optional<TFailingWrites> held;
    if (failure == 1)
        held.emplace(second, TFailingWrites::LockedByAnotherProgram);
    if (failure == 2)
        PlanFileFault(TFileFault::WriteFails);
    w.Open(second);
    held.reset();
    ClearFileFaults();
    QCOMPARE(w.Prompts->Messages.size(), 1);
    const QString message = w.Prompts->Messages.first();
    // The reason ends the message, or the line before what to do next.
    QVERIFY2(message.endsWith("\n" + reason) || message.contains("\n" + reason + "\n\n"), qPrintable(message));
    QVERIFY2(message.contains("\n" + Path(second) + "\n"), qPrintable(message));
    // A file that cannot even be looked at leaves the one open before open.
    QCOMPARE(w.Main->Data() != nullptr, failure == 1);
    QCOMPARE(w.Main->StatusText().isEmpty(), failure != 1);
}

// Alt+A (the Write button's mnemonic, shared with the About menu) and Ctrl+S
// write the shown record; with nothing to write they do nothing.
void MainWindowTest::writesFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Alt+A") << int(Qt::Key_A) << int(Qt::AltModifier);
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier);
}

void MainWindowTest::writesFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TTempDir dir;
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(1).WriteTo(bare));
    TWindow w;
    QApplication::setActiveWindow(w.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
    w.Open(bare);
    const auto before = LoadFileBytes(bare);
    // No record shown: Write is disabled and the keys change nothing.
    w.Main->Page(PageJob)->Select(-1);
    w.Restore();
    const QString opened = w.Main->StatusText();
    QTest::keyClick(w.Main.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.Main->StatusText(), opened);
    QVERIFY(w.Prompts->Messages.isEmpty());

    w.ClickRow("JobList", 0);  // job 1
    w.TypeValue("UDMove", 9);
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : w.Main.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY2(w.Main->StatusText().startsWith("写入完毕! 用时 "), qPrintable(w.Main->StatusText()));
    const QStringList changed = DifferingBytes(before, LoadFileBytes(bare));
    QVERIFY2(changed.contains(QString("%1:19->09").arg(AreaInfo(TArea::Jobs).UnitOffset(1) + TJobRecord::Move)),
             qPrintable(changed.join(' ')));
    QVERIFY(w.Prompts->Messages.isEmpty());  // the About box did not open
}

void MainWindowTest::reachesTheAboutBoxThroughTheMenuBar()
{
    TWindow w;
    QApplication::setActiveWindow(w.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
    QTest::keyClick(w.Main.get(), Qt::Key_F10);
    QTRY_VERIFY(w.Find<QMenuBar>("MainMenu")->activeAction() != nullptr);
    // Right through the menus to the About item.
    QWidget* target = nullptr;
    for (int step = 0; step < 4 && w.Find<QMenuBar>("MainMenu")->activeAction()->objectName() != "A1"; ++step) {
        target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
        QTest::keyClick(target ? target : w.Main.get(), Qt::Key_Right);
    }
    QTRY_COMPARE(w.Find<QMenuBar>("MainMenu")->activeAction()->objectName(), QString("A1"));
    target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    QTest::keyClick(target ? target : w.Main.get(), Qt::Key_Return);
    QTRY_COMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY(w.Prompts->Messages.first().startsWith(w.Main->windowTitle()));
}

// Paths travel between the window and the core without loss: a folder and a
// file named in CJK characters with spaces open, and the status bar and a
// failed write's message show the path exactly as given.
void MainWindowTest::keepsCjkPathsWithSpacesIntact()
{
    TTempDir dir;
    const QString folder = QString::fromStdString(dir.Path("").string()) + QString::fromUtf8("游戏 数据 文件夹");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QString::fromUtf8("/原版 可执行.bin");
    QVERIFY(SampleExe(4).WriteTo(ToCorePath(file)));

    TWindow w;
    w.Prompts->FilesToOpen = {file};
    w.Main->O1Click();
    QVERIFY(w.Prompts->Messages.isEmpty());
    QVERIFY(w.Main->Data());
    QCOMPARE(w.Main->StatusText(), "已打开文件 " + file);

    w.ClickRow("JobList", 0);
    PlanFileFault(TFileFault::WriteFails);
    w.Write();
    ClearFileFaults();
    QCOMPARE(w.Prompts->Messages, QStringList{"写入失败!\n文件: " + file + "\n原因: 磁盘空间不足"});
}

void MainWindowTest::opensAFileFromTheCommandLineOrDropped()
{
    TTempDir dir;
    const std::filesystem::path first = dir.Path("first.bin");
    const std::filesystem::path second = dir.Path("second.bin");
    QVERIFY(SampleExe(21).WriteTo(first));
    QVERIFY(SampleExe(22).WriteTo(second));

    TWindow w;
    w.Main->OpenArguments({"quarnel"});  // no file: nothing happens
    QVERIFY(!w.Main->Data());
    w.Main->OpenArguments({"quarnel", Path(first)});
    QVERIFY(w.Main->Data());
    QCOMPARE(w.Main->Data()->Jobs[1], SampleJob(21));
    QCOMPARE(w.Main->StatusText(), "已打开文件 " + Path(first));

    // Dropped onto the window: a single local file is taken, anything else not.
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at = w.Main->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Main.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Main.get(), &dropped);
        return true;
    };
    QVERIFY(!drop({QUrl("https://example.invalid/x.iso")}));
    QVERIFY(!drop({QUrl::fromLocalFile(Path(first)), QUrl::fromLocalFile(Path(second))}));
    QCOMPARE(w.Main->Data()->Jobs[1], SampleJob(21));
    QVERIFY(drop({QUrl::fromLocalFile(Path(second))}));
    QCOMPARE(w.Main->Data()->Jobs[1], SampleJob(22));
    QVERIFY(w.Prompts->Messages.isEmpty());
}

// The last eight files opened are listed newest first, kept across runs; a
// listed file that is gone leaves the list with a message.
void MainWindowTest::remembersTheFilesOpenedLast()
{
    QSettings().remove("RecentFiles");
    TTempDir dir;
    std::vector<QString> files;
    for (int i = 0; i < 10; ++i) {
        const std::filesystem::path file = dir.Path("exe" + std::to_string(i) + ".bin");
        QVERIFY(SampleExe(static_cast<uint8_t>(30 + i)).WriteTo(file));
        files.push_back(Path(file));
    }
    auto listed = [](TWindow& w) {
        QStringList texts;
        for (QAction* action : w.Find<QMenu>("RecentMenu")->actions())
            texts.append(action->text());
        return texts;
    };
    {
        TWindow w;
        QVERIFY(listed(w).isEmpty());
        QVERIFY(!w.Find<QMenu>("RecentMenu")->isEnabled());
        for (const QString& file : files)
            w.Main->OpenFile(file);
        w.Main->OpenFile(files[4]);  // opened again: back to the top
    }
    TWindow w;  // the next run
    QStringList expected;
    for (int i : {4, 9, 8, 7, 6, 5, 3, 2})
        expected.append(QString("&%1 %2").arg(expected.size() + 1).arg(files[static_cast<size_t>(i)]));
    QCOMPARE(listed(w), expected);

    w.Find<QMenu>("RecentMenu")->actions().at(1)->trigger();
    QCOMPARE(w.Main->Data()->Jobs[1], SampleJob(39));
    QCOMPARE(listed(w).first(), "&1 " + files[9]);

    QVERIFY(QFile::remove(files[7]));
    QAction* gone = w.Find<QMenu>("RecentMenu")->actions().at(3);  // files 9, 4, 8, 7
    QVERIFY(gone->text().endsWith(files[7]));
    gone->trigger();
    QCOMPARE(w.Prompts->Messages, QStringList{"文件已不存在，已从最近打开的列表中删除:\n" + files[7]});
    QCOMPARE(w.Main->Data()->Jobs[1], SampleJob(39));  // the loaded file stays
    QCOMPARE(listed(w).size(), 7);
    QVERIFY(!listed(w).join('\n').contains(files[7]));
}

void MainWindowTest::findsRowsByIdAndName_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("shield");  // the name of the shields in the edition
    QTest::newRow("Simplified") << static_cast<int>(TEdition::Simplified) << "盾";
    QTest::newRow("Traditional") << static_cast<int>(TEdition::Traditional) << "盾";
}

// Ctrl+F over a list keeps the rows whose id starts with the text or whose
// name contains it; Enter shows the first, Esc closes and keeps it; a jump to
// a hidden row shows every row again.
void MainWindowTest::findsRowsByIdAndName()
{
    QFETCH(int, edition);
    QFETCH(QString, shield);
    TTempDir dir;
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(9).WriteTo(bare));
    TWindow w(static_cast<TEdition>(edition));
    QApplication::setActiveWindow(w.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
    w.Open(bare);
    w.ShowPage(PageItem);
    auto* list = w.Find<TListBox>("ItemList");
    auto shown = [list] {
        QStringList rows;
        for (int row = 0; row < list->RowCount(); ++row)
            if (!list->isRowHidden(row))
                rows.append(list->RowText(row).section(' ', 0, 0));
        return rows;
    };
    const int allRows = list->RowCount();

    QTest::keyClick(w.Main.get(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit* box = list->FindBox();
    QVERIFY(box && box->isVisible());
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClicks(box, "8");  // ids 80..8F; "08" starts with 0
    QStringList expected;
    for (int id = 0x80; id <= 0x8F; ++id)
        expected.append(QString::number(id, 16).toUpper());
    QCOMPARE(shown(), expected);
    QVERIFY(!SaveScreenshot(w.Main.get(), QString("find-box-") + QTest::currentDataTag()).isEmpty());

    box->clear();
    box->insert(shield);  // by name (typed through the input method): the shields, 80..8F and 120..123
    for (int row = 0; row < list->RowCount(); ++row)
        QCOMPARE(!list->isRowHidden(row), list->RowText(row).section(' ', 1).contains(shield));
    QVERIFY(shown().contains("80") && shown().contains("120") && !shown().contains("08"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(list->Row(), w.Main->Maps().Items.Map.TrimmedRowOf(0x80));
    QVERIFY(w.Find<QWidget>("ItemSPanel")->isVisible());  // the shield is shown
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!box->isVisible());
    QCOMPARE(shown().size(), allRows);
    QCOMPARE(list->Row(), w.Main->Maps().Items.Map.TrimmedRowOf(0x80));

    // A jump while the filter hides the target row.
    w.Main->FindInList();
    QTest::keyClicks(list->FindBox(), "zzz");
    QVERIFY(shown().isEmpty());
    w.Main->JumpTo(PageItem, 5);
    QVERIFY(!list->FindOpen());
    QCOMPARE(list->Row(), w.Main->Maps().Items.Map.TrimmedRowOf(5));
    QVERIFY(w.Find<QWidget>("ItemWPanel")->isVisible());
}

namespace {

// The window's own folder of name files for an edition, emptied.
QString FreshNamesFolder(TEdition edition)
{
    TScriptedPrompts prompts;
    const QString folder = TMain(edition, &prompts).UserNamesFolder();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

void WriteNames(const QString& path, TNameTable lines)
{
    std::ofstream out(std::filesystem::path(path.toStdString()), std::ios::binary);
    for (const std::string& line : lines)
        out << line << '\n';
}

QStringList ComboTexts(QComboBox* combo, int count)
{
    if (auto* list = qobject_cast<TComboList*>(combo))
        list->AttachRows();
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(combo->itemText(i));
    return texts;
}

}  // namespace

void MainWindowTest::usesTheUsersNameFiles_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("zh-Hans") << int(TEdition::Simplified);
    QTest::newRow("zh-Hant") << int(TEdition::Traditional);
}

// A name file in the user's folder replaces the built-in table in every list
// and combo of that table; a bad one is reported with its line and the
// built-in names stay.
void MainWindowTest::usesTheUsersNameFiles()
{
    QFETCH(int, edition);
    const TEdition ed = static_cast<TEdition>(edition);
    const QString folder = FreshNamesFolder(ed);
    TNameTable skills = NameTables(ed).SkillNames;
    skills[1] = "自定义技能";
    WriteNames(folder + "/SkillNames.txt", skills);
    TNameTable jobs = NameTables(ed).JobNames;
    jobs[2] = std::string(41, 'x');  // too long: line 3
    WriteNames(folder + "/JobNames.txt", jobs);

    TWindow w(ed);
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.first().contains("JobNames.txt") && w.Prompts->Messages.first().contains(" 3 "),
             qPrintable(w.Prompts->Messages.first()));
    QCOMPARE(w.Main->Names().JobNames, NameTables(ed).JobNames);
    QCOMPARE(w.Find<TListBox>("JpList")->RowText(0), QString("01 自定义技能"));
    QCOMPARE(w.Find<TListBox>("SkillList")->RowText(0), QString("01 自定义技能"));
    QCOMPARE(ComboTexts(w.Find<QComboBox>("SelESkill1"), 2).last(), QString("01 自定义技能"));
    QCOMPARE(ComboTexts(w.Find<QComboBox>("SelLearn22"), 2).last(), QString("01 自定义技能"));
    QCOMPARE(w.Find<TListBox>("JobList")->RowCount(), 154);  // the rows of the built-in table
    QDir(folder).removeRecursively();
}

void MainWindowTest::renamesARowEverywhereAndKeepsIt_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("zh-Hans") << int(TEdition::Simplified);
    QTest::newRow("zh-Hant") << int(TEdition::Traditional);
}

// F2 renames the selected row: every list and combo of that table shows the
// new name at once, and the next run still does.
void MainWindowTest::renamesARowEverywhereAndKeepsIt()
{
    QFETCH(int, edition);
    const TEdition ed = static_cast<TEdition>(edition);
    const QString folder = FreshNamesFolder(ed);
    TTempDir dir;
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(9).WriteTo(bare));
    const QString itemRow = "80 " + QString::fromStdString(NameTables(ed).ItemNames[0x80]);
    {
        TWindow w(ed);
        QApplication::setActiveWindow(w.Main.get());
        QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
        w.Open(bare);
        w.ShowPage(PageItem);
        auto* list = w.Find<TListBox>("ItemList");
        const int row = w.Main->Maps().Items.Map.TrimmedRowOf(0x80);
        w.ClickRow("ItemList", row);
        QCOMPARE(list->RowText(row), itemRow);

        w.Prompts->TextsToEnter = {QString()};  // cancelled: nothing changes
        QTest::keyClick(list, Qt::Key_F2);
        QCOMPARE(list->RowText(row), itemRow);
        w.Prompts->TextsToEnter = {"  秘银之盾  "};
        QTest::keyClick(list, Qt::Key_F2);
        QCOMPARE(w.Prompts->Messages.size(), 2);
        QVERIFY(w.Prompts->Messages.last().startsWith("80"));
        QCOMPARE(list->RowText(row), QString("80 秘银之盾"));
        QCOMPARE(list->Row(), row);  // still selected
        const int comboRow = w.Main->Maps().Items.Map.RowOf(0x80);
        QCOMPARE(ComboTexts(w.Find<QComboBox>("SelItem"), comboRow + 1).last(), QString("80 秘银之盾"));
        QCOMPARE(ComboTexts(w.Find<QComboBox>("SelHunt1"), comboRow).last(), QString("80 秘银之盾"));
        QVERIFY(!SaveScreenshot(w.Main.get(), QString("renamed-") + QTest::currentDataTag()).isEmpty());

        w.Prompts->TextsToEnter = {QString(41, QChar(0x540D))};
        QTest::keyClick(list, Qt::Key_F2);
        QCOMPARE(list->RowText(row), QString("80 秘银之盾"));  // refused: too long
    }
    TWindow again(ed);
    QVERIFY(again.Prompts->Messages.isEmpty());
    QCOMPARE(again.Main->Names().ItemNames[0x80], std::string("秘银之盾"));
    QCOMPARE(again.Find<TListBox>("ItemList")->RowText(again.Main->Maps().Items.Map.TrimmedRowOf(0x80)),
             QString("80 秘银之盾"));

    // The rename prompt as the user sees it.
    QInputDialog prompt;
    prompt.setLabelText(QCoreApplication::translate("TMain", "%1 的新名称:").arg("80"));
    prompt.setTextValue("秘银之盾");
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QVERIFY(!SaveScreenshot(&prompt, QString("rename-prompt-") + QTest::currentDataTag()).isEmpty());
    QDir(folder).removeRecursively();
}

namespace {

// The lines of a name file.
TNameTable ReadNames(const QString& path)
{
    std::ifstream in(std::filesystem::path(path.toStdString()), std::ios::binary);
    TNameTable lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Opens the context menu of a list over a row and chooses its only command.
void RenameThroughContextMenu(TListBox* list, int row)
{
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->findChild<QAction*>("RenameRow")) {
            qWarning("no context menu with RenameRow");
            if (menu)
                menu->close();
            return;
        }
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
}

}  // namespace

void MainWindowTest::renamesThroughF2AndTheContextMenuOnEveryNamedList_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("file");  // the name file that takes the name
    QTest::addColumn<bool>("menu");     // through the context menu, else F2
    const struct {
        int Page;
        const char* List;
        const char* File;
    } lists[] = {{PageJob, "JobList", "JobNames.txt"},    {PageLearn, "LearnList", "SkillSetNames.txt"},
                 {PageJp, "JpList", "SkillNames.txt"},    {PageSkill, "SkillList", "SkillNames.txt"},
                 {PageItem, "ItemList", "ItemNames.txt"}, {PageHunt, "HuntList", "HuntNames.txt"}};
    for (const auto& l : lists)
        for (bool menu : {false, true})
            QTest::newRow(qPrintable(QString("%1, %2").arg(l.List, menu ? "context menu" : "F2")))
                << l.Page << l.List << l.File << menu;
}

// The row renamed is the one under the pointer (context menu) or the
// selected one (F2); its name goes into the file of the list's own table,
// at the row's id, and no other name file is made.
void MainWindowTest::renamesThroughF2AndTheContextMenuOnEveryNamedList()
{
    QFETCH(int, page);
    QFETCH(QString, list);
    QFETCH(QString, file);
    QFETCH(bool, menu);
    const QString folder = FreshNamesFolder(TEdition::Simplified);
    TTempDir dir;
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(9).WriteTo(bare));
    TWindow w;
    QApplication::setActiveWindow(w.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
    w.Open(bare);
    w.ShowPage(page);
    auto* box = w.Find<TListBox>(qPrintable(list));
    const int row = 3;
    w.ClickRow(qPrintable(list), menu ? 1 : row);
    const QString before = box->RowText(row);
    // The id before the name: as the list shows it.
    const QString idText = before.section(' ', 0, 0);
    w.Prompts->TextsToEnter = {"改名测试"};
    if (menu)
        RenameThroughContextMenu(box, row);
    else
        QTest::keyClick(box, Qt::Key_F2);
    QCOMPARE(w.Prompts->TextsToEnter.size(), 0);
    QCOMPARE(box->Row(), row);
    QCOMPARE(box->RowText(row), page == PageHunt ? QString("改名测试") : idText + " 改名测试");
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{file});
    const TNameTable saved = ReadNames(folder + "/" + file);
    const auto at = std::find(saved.begin(), saved.end(), std::string("改名测试"));
    QVERIFY(at != saved.end());
    // Line k names id k (the job file: id k + 1); the hunt list shows no ids.
    const int line = static_cast<int>(at - saved.begin());
    if (page == PageHunt)
        QCOMPARE(line, row);
    else
        QCOMPARE(line + (page == PageJob ? 1 : 0), idText.toInt(nullptr, 16));
    QDir(folder).removeRecursively();
}

void MainWindowTest::renameKeepsAUsersFileThatIsNotInUse_data()
{
    QTest::addColumn<int>("fault");  // 0 a line short (refused at start), 1 changed after the start
    QTest::newRow("refused at start") << 0;
    QTest::newRow("changed since the start") << 1;
}

// A rename while the user's file of the table is not the one in effect
// keeps that file under another name, says which, and saves the names in
// effect with the new one.
void MainWindowTest::renameKeepsAUsersFileThatIsNotInUse()
{
    QFETCH(int, fault);
    const QString folder = FreshNamesFolder(TEdition::Simplified);
    const QString path = folder + "/JobNames.txt";
    TNameTable users = NameTables(TEdition::Simplified).JobNames;
    users[0] = "我的职业";
    if (fault == 0) {
        users.resize(100);
        WriteNames(path, users);
    }
    TTempDir dir;
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(9).WriteTo(bare));
    TWindow w;
    QCOMPARE(w.Prompts->Messages.size(), fault == 0 ? 1 : 0);
    if (fault == 1)
        WriteNames(path, users);
    const std::vector<uint8_t> usersFile = LoadFileBytes(path.toStdString());
    QApplication::setActiveWindow(w.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
    w.Open(bare);
    w.Prompts->Messages.clear();
    w.ShowPage(PageJob);
    w.ClickRow("JobList", 1);
    const int id = w.Main->Maps().JobList.Map.IdOf(1);
    w.Prompts->TextsToEnter = {"新名字"};
    QTest::keyClick(w.Find<TListBox>("JobList"), Qt::Key_F2);

    QCOMPARE(LoadFileBytes((path + ".bak").toStdString()), usersFile);
    const QString message = w.Prompts->Messages.last();
    QVERIFY2(message.contains(QDir::toNativeSeparators(path + ".bak")), qPrintable(message));
    // Why the file is not in use.
    QVERIFY2(message.contains(fault == 0 ? "JobNames.txt: 行数应为 168，实为 100" : "与本程序启动时载入的名称不同"),
             qPrintable(message));
    TNameTable expected = NameTables(TEdition::Simplified).JobNames;
    expected[static_cast<size_t>(id - 1)] = "新名字";
    QCOMPARE(ReadNames(path), expected);

    // The table export writes the names in effect, the user's new one too.
    const QString exported = QString::fromStdString(dir.Path("tables").string());
    QVERIFY(QDir().mkpath(exported));
    w.Prompts->FoldersToChoose = {exported};
    QAction* exportTables = w.Main->findChild<QAction*>("ExportTables");
    QVERIFY(exportTables);
    exportTables->trigger();
    QFile jobs(exported + "/jobs.csv");
    QVERIFY(jobs.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(jobs.readAll()).contains(QString("\r\n%1 新名字,").arg(id, 2, 16, QChar('0')).toUpper()));
    QDir(folder).removeRecursively();
}

// quarnel-tables finds the user's name files where the window does, without
// Qt: the same folder for the same environment.
void MainWindowTest::userNamesFolderIsTheCommandLinesDefault()
{
    TTempDir dir;
    TWindow w;
    const QString organization = QCoreApplication::organizationName(),
                  application = QCoreApplication::applicationName();
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    QCoreApplication::setOrganizationName(OrganizationName);
    QCoreApplication::setApplicationName(ApplicationName);
    QStandardPaths::setTestModeEnabled(false);
    QStringList windows, ours;
    for (const QByteArray& home : {QByteArray(), QByteArray(dir.Path("data").string().c_str())}) {
        if (home.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", home);
        windows.append(QDir::cleanPath(w.Main->UserNamesFolder()));
        ours.append(QDir::cleanPath(QString::fromStdString(DefaultUserNamesFolder(TEdition::Simplified).string())));
    }
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    if (dataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome);
    QCOMPARE(windows, ours);
#ifndef _WIN32  // Windows keeps them under %APPDATA%, whatever XDG_DATA_HOME says
    QVERIFY(windows.last().startsWith(QString::fromStdString(dir.Path("data").string())));
#endif
}

void MainWindowTest::copiesNameFilesInAndOut()
{
    const QString folder = FreshNamesFolder(TEdition::Simplified);
    TTempDir dir;
    const QString shared = QString::fromStdString(dir.Path("shared").string());
    QVERIFY(QDir().mkpath(shared));
    TWindow w;
    w.Prompts->FoldersToChoose = {shared};
    w.Main->ExportNames();
    for (const TNameFile& file : NameFiles())
        QVERIFY(QFileInfo::exists(shared + "/" + QString::fromUtf8(file.FileName.data(), file.FileName.size())));

    TNameTable hunts = NameTables(TEdition::Simplified).HuntNames;
    hunts[0] = "第一种怪物";
    WriteNames(shared + "/HuntNames.txt", hunts);
    WriteNames(shared + "/EffectNames.txt", {"only one line"});
    w.Prompts->Messages.clear();
    w.Prompts->FoldersToChoose = {shared};
    w.Main->ImportNames();
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.first().contains("EffectNames.txt"), qPrintable(w.Prompts->Messages.first()));
    QCOMPARE(w.Main->Names().HuntNames[0], std::string("第一种怪物"));
    QCOMPARE(w.Main->Names().EffectNames, NameTables(TEdition::Simplified).EffectNames);
    QCOMPARE(w.Find<TListBox>("HuntList")->RowText(0), QString("第一种怪物"));
    QVERIFY(QFileInfo::exists(folder + "/HuntNames.txt"));
    QVERIFY(!QFileInfo::exists(folder + "/EffectNames.txt"));
    QDir(folder).removeRecursively();
}

// Only the first page is built with the window; the others build when they
// are first shown or needed, and then look and work as if built at once.
void MainWindowTest::buildsPagesWhenFirstNeeded()
{
    TTempDir dir;
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(9).WriteTo(bare));
    TWindow w;
    auto* pages = w.Main->findChild<QTabWidget*>("Pages");
    auto built = [&](int index) { return static_cast<TPage*>(pages->widget(index))->IsBuilt(); };
    QVERIFY(built(PageJob));
    for (int i = PageLearn; i < PageCount; ++i)
        QVERIFY2(!built(i), qPrintable(pages->widget(i)->objectName()));

    w.Open(bare);
    QVERIFY(built(PageSpecial));  // it shows the values of every opened file
    QVERIFY(!built(PageLearn));

    // Shown by the user: the page is laid out and filled as if it had been
    // built with the window.
    w.ShowPage(PageLearn);
    QVERIFY(built(PageLearn));
    auto* learnList = pages->widget(PageLearn)->findChild<TListBox*>("LearnList");
    QVERIFY(learnList && learnList->isVisible());
    QCOMPARE(learnList->RowCount(), 157);
    QCOMPARE(LayoutFaults(pages->widget(PageLearn)), QStringList());
    w.ClickRow("LearnList", 0);
    QVERIFY(pages->widget(PageLearn)->findChild<QWidget*>("LearnPanel")->isEnabled());
    QCOMPARE(pages->widget(PageLearn)->findChild<TComboList*>("SelLearn1")->count(), 507);
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());

    // Needed by a jump: the JP page builds, selects and shows the slot's skill.
    QVERIFY(!built(PageJp));
    auto* slot = pages->widget(PageLearn)->findChild<TComboList*>("SelLearn1");
    QVERIFY(slot->Row() > 0);
    QTest::mouseClick(pages->widget(PageLearn)->findChild<QAbstractButton*>("BtnJP1"), Qt::LeftButton);
    QCOMPARE(pages->currentIndex(), int(PageJp));
    QVERIFY(built(PageJp));
    QCOMPARE(pages->widget(PageJp)->findChild<TListBox*>("JpList")->Row(), slot->Row() - 1);
    QCOMPARE(LayoutFaults(pages->widget(PageJp)), QStringList());
    SaveScreenshot(w.Main.get(), "window-built-later");
}

void MainWindowTest::screenshots_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("zh-Hans") << int(TEdition::Simplified);
    QTest::newRow("zh-Hant") << int(TEdition::Traditional);
}

void MainWindowTest::screenshots()
{
    QFETCH(int, edition);
    TTempDir dir;
    const std::filesystem::path bare = dir.Path("EBOOT.BIN");
    QVERIFY(SampleExe(9).WriteTo(bare));
    TWindow w(static_cast<TEdition>(edition));
    const QString suffix = QTest::currentDataTag();
    QVERIFY(!SaveScreenshot(w.Main.get(), "window-start-" + suffix).isEmpty());
    w.Open(bare);
    QVERIFY(w.Main->Data());
    const QString path = SaveScreenshot(w.Main.get(), "window-open-" + suffix);
    QVERIFY(QImage(path).size() == w.Main->size());
}

QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"

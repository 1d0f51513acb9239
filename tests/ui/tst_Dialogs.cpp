// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs that say what they do: the patch export's question and suggested
// names, the open dialog's filters and title, a rename that is too long,
// the find box closed from its list, the close command and the cleared form,
// a stored id without a row, and the real message boxes and file dialogs
// (plain text, the folder used last).

#include "ItemFixture.h"
#include "support/PageFixture.h"

#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/PatchWriter.h"
#include "ui/ApplyDialog.h"
#include "ui/CompareDialog.h"
#include "ui/Controls.h"
#include "ui/Page.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <fstream>
#include <functional>

namespace {

constexpr int64_t JobMoveAt = 2561388 + 49 * 1 + 24;  // job 1 (JobList row 0), its Move

QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::vector<uint8_t> BytesOf(const fixtures::TExeImage& exe) { return {exe.Bytes().begin(), exe.Bytes().end()}; }

// Runs `look` on the modal dialog the next call opens, then closes it.
void OnNextDialog(std::function<void(QWidget*)> look)
{
    QTimer::singleShot(0, [look] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            qWarning("no dialog opened");
            return;
        }
        look(dialog);
        if (!dialog->isVisible())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            box->close();
        else if (auto* files = qobject_cast<QDialog*>(dialog))
            files->reject();
    });
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void patchExportAsksWhatItCoversFirst_data();
    void patchExportAsksWhatItCoversFirst();
    void openDialogFiltersGameFiles();
    void compareDialogKeepsBesideTheWindow();
    void tooLongRenameAsksAgain();
    void escapeInTheListClosesTheFindBox();
    void closeCommandClearsTheForm();
    void idWithoutARowShowsItsNumber();
    void questionsInTheEditionsWords_data();
    void questionsInTheEditionsWords();
    void messageBoxesShowPathsAsTheyAre();
    void fileDialogsStartInTheFolderUsedLast();
    void fileDialogsInTheEditionsWords_data();
    void fileDialogsInTheEditionsWords();
    void errorsShowTheWarningOrCriticalIcon();
};

void DialogsTest::patchExportAsksWhatItCoversFirst_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<int>("choice");         // -1 cancels; none asked for a bare executable
    QTest::addColumn<QString>("suggested");  // the name in the file's folder; empty: no save dialog
    QTest::newRow("executable") << false << -2 << "EBOOT.BIN.xdelta";
    QTest::newRow("image, whole") << true << 0 << "game.iso.xdelta";
    QTest::newRow("image, executable only") << true << 1 << "EBOOT.BIN.xdelta";
    QTest::newRow("image, cancelled") << true << -1 << "";
}

void DialogsTest::patchExportAsksWhatItCoversFirst()
{
    QFETCH(bool, image);
    QFETCH(int, choice);
    QFETCH(QString, suggested);
    TTempDir dir;
    const std::filesystem::path file = dir.Path(image ? "game.iso" : "EBOOT.BIN");
    const fixtures::TExeImage exe;
    QVERIFY(image ? bool(WriteUmdLikeImage(file, BytesOf(exe))) : bool(exe.WriteTo(file)));
    TWindow w;
    w.Open(file);
    QVERIFY(w.Main->Document());
    if (choice >= -1)
        w.Prompts->Choices = {choice};
    const std::filesystem::path out = dir.Path("out.xdelta");
    w.Prompts->FilesToSave = {Path(out)};
    w.Trigger("ExportPatchAction");

    QCOMPARE(w.Prompts->ChoicesOffered.size(), image ? 1 : 0);
    if (image)
        QCOMPARE(w.Prompts->ChoicesOffered.first(), (QStringList{"整个光盘映像", "仅可执行文件"}));
    if (suggested.isEmpty()) {
        QVERIFY(w.Prompts->SaveSuggestions.isEmpty());
        QVERIFY(!std::filesystem::exists(out));
        return;
    }
    QCOMPARE(w.Prompts->SaveSuggestions, QStringList{Path(dir.Path(suggested.toStdString()))});
    QCOMPARE(w.Prompts->Titles.last(), QString("导出补丁"));
    QVERIFY(w.Prompts->Filters.last().contains("(*.xdelta)"));
    // The patch is of what was chosen: the document's own patch of that scope.
    const std::vector<uint8_t> patch = LoadFileBytes(out);
    QVERIFY(patch.size() > 4);
    const std::filesystem::path expected = dir.Path("expected.xdelta");
    const TPatchScope scope = image && choice == 1 ? TPatchScope::Executable : TPatchScope::WholeFile;
    QVERIFY(w.Main->Document()->ExportPatch(expected, scope, false));
    QVERIFY(patch == LoadFileBytes(expected));
    const TPatchScope other = scope == TPatchScope::Executable ? TPatchScope::WholeFile : TPatchScope::Executable;
    const std::filesystem::path otherPatch = dir.Path("other.xdelta");
    QVERIFY(w.Main->Document()->ExportPatch(otherPatch, other, false));
    QCOMPARE(patch == LoadFileBytes(otherPatch), !image);  // a bare executable is both
}

void DialogsTest::openDialogFiltersGameFiles()
{
    TWindow w;
    w.Prompts->FilesToOpen = {QString()};
    w.Main->O1Click();
    QCOMPARE(w.Prompts->Titles, QStringList{"打开光盘映像或可执行文件"});
    const QStringList filters = w.Prompts->Filters.first().split(";;");
    QCOMPARE(filters.size(), 4);
    // The dialog starts with the first: every file, so that an executable
    // renamed to anything shows (it opens by its size).
    QVERIFY2(filters[0].endsWith("(*)"), qPrintable(filters[0]));
    QVERIFY(filters[1].contains("*.iso") && filters[1].contains("EBOOT.BIN"));
    QVERIFY(filters[2].contains("*.iso") && !filters[2].contains("EBOOT.BIN"));
    QVERIFY(filters[3].contains("EBOOT.BIN") && filters[3].contains("*.BIN") && !filters[3].contains("*.iso"));
    // The real dialog selects the first filter at start.
    QFileDialog dialog;
    dialog.setNameFilter(w.Prompts->Filters.first());
    QCOMPARE(dialog.selectedNameFilter(), filters[0]);
}

// The name entered stays in the box, with why it cannot be taken; the next
// answer is taken.
// The comparison shows the other file's path whole (underscores included),
// and a jump to a record brings the window forward with the comparison
// beside it instead of over it.
void DialogsTest::compareDialogKeepsBesideTheWindow()
{
    TItemFile file;
    TWindow window;
    QVERIFY(file.OpenIn(window));
    fixtures::TExeImage other;
    other.SetU16(ItemOffsets::Record(5) + ItemOffsets::RecordPrice, 4321);
    const std::filesystem::path otherPath = file.Dir.Path("my_game_copy_1.bin");
    QVERIFY(other.WriteTo(otherPath));
    window.Prompts->FilesToOpen << QString::fromStdString(otherPath.string());
    window.Trigger("CompareFiles");
    auto* dialog = window.Main->findChild<TCompareDialog*>("CompareDialog");
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    auto* caption = dialog->findChild<QLabel*>("CompareCaption");
    QVERIFY(caption->text().contains("my_game_copy_1.bin"));
    QCOMPARE(caption->textFormat(), Qt::PlainText);
    // Drawn: the picture differs from the same text with blanks for the
    // underscores (a label that cuts them off draws both alike).
    const QImage shown = caption->grab().toImage();
    const QString text = caption->text();
    caption->setText(QString(text).replace('_', ' '));
    const QImage blanks = caption->grab().toImage();
    caption->setText(text);
    QVERIFY(shown.size() == blanks.size());
    QVERIFY2(shown != blanks, "the underscores of the path are not drawn");
    QVERIFY(!SaveScreenshot(dialog, "compare-underscores").isEmpty());

    // Over the window, then a double-click on the row.
    TMain& main = *window.Main;
    main.move(0, 0);
    dialog->resize(320, 140);
    dialog->move(main.pos() + QPoint(40, 40));
    QTRY_VERIFY(dialog->frameGeometry().intersects(main.frameGeometry()));
    QTableWidget* table = dialog->Table();
    QCOMPARE(table->rowCount(), 1);
    const QRect cell = table->visualRect(table->model()->index(0, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(window.Find<QTabWidget>("Pages")->currentIndex(), int(PageItem));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&main));
    QTRY_VERIFY(!dialog->frameGeometry().intersects(main.frameGeometry()));
    QVERIFY(main.screen()->availableGeometry().contains(dialog->frameGeometry()));
    QVERIFY(dialog->isVisible());

    // Too large for the room beside the window (a laptop's screen): made
    // smaller, into the largest room, rather than left over the record.
    const QRect free = main.screen()->availableGeometry();
    dialog->resize(free.size() - main.frameGeometry().size() + QSize(40, 40));
    dialog->move(main.pos() + QPoint(40, 40));
    QTRY_VERIFY(dialog->frameGeometry().intersects(main.frameGeometry()));
    const QSize large = dialog->frameGeometry().size();
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_VERIFY(!dialog->frameGeometry().intersects(main.frameGeometry()));
    QVERIFY(free.contains(dialog->frameGeometry()));
    QVERIFY(dialog->frameGeometry().width() < large.width() || dialog->frameGeometry().height() < large.height());
    QVERIFY(!SaveScreenshot(dialog, "compare-shrunk-beside").isEmpty());
}

void DialogsTest::tooLongRenameAsksAgain()
{
    TOpenedExe f{fixtures::TExeImage()};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    QDir(w.Main->UserNamesFolder()).removeRecursively();
    w.ClickRow("JobList", 0);
    const QString tooLong(200, QChar(0x540D));
    w.Prompts->TextsToEnter = {tooLong, "短名"};
    QTest::keyClick(w.Find<TListBox>("JobList"), Qt::Key_F2);
    QCOMPARE(w.Prompts->TextsToEnter.size(), 0);
    QCOMPARE(w.Prompts->Messages.size(), 2);  // the two labels of the one rename
    QVERIFY2(w.Prompts->Messages[1].startsWith("名称不能超过 "), qPrintable(w.Prompts->Messages[1]));
    QVERIFY(w.Find<TListBox>("JobList")->RowText(0).endsWith(" 短名"));
    QDir(w.Main->UserNamesFolder()).removeRecursively();
}

void DialogsTest::escapeInTheListClosesTheFindBox()
{
    TOpenedExe f{fixtures::TExeImage()};
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    auto* list = w.Find<TListBox>("JobList");
    w.ClickRow("JobList", 2);
    list->OpenFind();
    QTest::keyClicks(list->FindBox(), list->RowText(2).section(' ', 0, 0));
    QTest::keyClick(list->FindBox(), Qt::Key_Down);  // into the list
    QVERIFY(list->hasFocus());
    QVERIFY(list->FindOpen());
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!list->FindOpen());
    QCOMPARE(list->Row(), 2);
}

// 文件 → 关闭 (and the close after 全部还原) leaves nothing of the file on
// the pages: no row, no value.
void DialogsTest::closeCommandClearsTheForm()
{
    fixtures::TExeImage exe;
    exe.SetByte(JobMoveAt, 40);
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", 0);
    QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), 40);
    QVERIFY2(w.Main->windowTitle().startsWith("EBOOT.BIN - "), qPrintable(w.Main->windowTitle()));
    w.Trigger("C1");
    QVERIFY(!w.Main->Document());
    QCOMPARE(w.Find<TListBox>("JobList")->Row(), -1);
    QVERIFY(w.Find<TSpinner>("UDMove")->Position() != 40);
    QVERIFY(!w.Main->windowTitle().contains("EBOOT.BIN"));
    QVERIFY(!w.Find<QWidget>("Pages")->isEnabled());
}

// An id no row stands for shows as its number and is written back as it is.
void DialogsTest::idWithoutARowShowsItsNumber()
{
    fixtures::TExeImage exe;
    exe.SetByte(JobMoveAt - 24 + 13, 0);  // no bits a job's write clears by rule
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    // The pattern leaves ids without rows somewhere on the job page: find a
    // combo that shows none.
    w.ClickRow("JobList", 0);
    TComboList* shown = nullptr;
    for (TComboList* combo : w.Main->Page(PageJob)->findChildren<TComboList*>())
        if (combo->Row() < 0 && !combo->placeholderText().isEmpty())
            shown = combo;
    QVERIFY(shown);
    bool hex = false;
    shown->placeholderText().toInt(&hex, 16);
    QVERIFY2(hex, qPrintable(shown->placeholderText()));
    const std::vector<uint8_t> before = f.FileBytes();
    w.TypeValue("UDMove", 33);
    w.Write();
    const QStringList changed = DifferingBytes(before, f.FileBytes());
    QVERIFY2(changed.size() == 1, qPrintable(changed.join(' ')));
    QVERIFY(changed[0].startsWith(QString::number(JobMoveAt) + ':'));
}

void DialogsTest::questionsInTheEditionsWords_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QStringList>("unwritten");  // the buttons of the question about unwritten edits
    QTest::addColumn<QStringList>("scope");      // the buttons of the patch's question
    QTest::addRow("Simplified") << int(TEdition::Simplified) << QStringList{"写入", "放弃", "取消"}
                                << QStringList{"整个光盘映像", "仅可执行文件", "取消"};
    QTest::addRow("Traditional") << int(TEdition::Traditional) << QStringList{"寫入", "放棄", "取消"}
                                 << QStringList{"整個光碟映像", "僅可執行檔", "取消"};
}

// The real boxes, as the window asks them (their screenshots are saved).
void DialogsTest::questionsInTheEditionsWords()
{
    QFETCH(int, edition);
    QFETCH(QStringList, unwritten);
    QFETCH(QStringList, scope);
    TTempDir dir;
    const std::filesystem::path file = dir.Path("game.iso");
    QVERIFY(WriteUmdLikeImage(file, BytesOf(fixtures::TExeImage())));
    TOpenedExe f(fixtures::TExeImage(), static_cast<TEdition>(edition));
    QVERIFY(f.Opened());
    TDialogPrompts prompts;
    const auto buttonsOf = [](QWidget* dialog) {
        QStringList texts;
        for (QAbstractButton* button : qobject_cast<QMessageBox*>(dialog)->buttons())
            texts << button->text();
        return texts;
    };
    QStringList shown;
    const QString tag = QString(QTest::currentDataTag());
    OnNextDialog([&](QWidget* dialog) {
        shown = buttonsOf(dialog);
        SaveScreenshot(dialog, "unwritten-question-" + tag);
    });
    QCOMPARE(
        prompts.AskUnwritten(
            f.Window.Main.get(),
            f.Window.Main->tr("“%1”页上的修改还没有写入文件。\n是否写入？").arg(f.Window.Main->PageCaption(PageJob))),
        TUnwrittenAnswer::Cancel);
    std::sort(shown.begin(), shown.end());
    std::sort(unwritten.begin(), unwritten.end());
    QCOMPARE(shown, unwritten);

    // The patch's question, through the window with the real dialogs.
    TMain window(static_cast<TEdition>(edition), &prompts);
    window.OpenFile(Path(file));
    QVERIFY(window.Document());
    OnNextDialog([&](QWidget* dialog) {
        shown = buttonsOf(dialog);
        SaveScreenshot(dialog, "patch-scope-question-" + tag);
    });
    window.findChild<QAction*>("ExportPatchAction")->trigger();
    std::sort(shown.begin(), shown.end());
    std::sort(scope.begin(), scope.end());
    QCOMPARE(shown, scope);
}

void DialogsTest::messageBoxesShowPathsAsTheyAre()
{
    const QString text = "无法载入文件!\n/tmp/a_b&c<b>d</b>.iso";
    TDialogPrompts prompts;
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    OnNextDialog([&](QWidget* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == text) {
                shown = label->text();
                format = label->textFormat();
            }
    });
    prompts.Inform(nullptr, text);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
}

void DialogsTest::fileDialogsStartInTheFolderUsedLast()
{
    TWindow w;  // the settings of this run, not the user's
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    QVERIFY(fixtures::TExeImage().WriteTo(file));
    TDialogPrompts prompts;
    QSettings().remove("Dialogs/LastFolder");
    OnNextDialog([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files);
        files->selectFile(Path(file));
        QMetaObject::invokeMethod(files, "accept");
    });
    QCOMPARE(prompts.OpenFileName(nullptr, QString(), "t"), Path(file));
    QString startedIn;
    OnNextDialog([&](QWidget* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog))
            startedIn = files->directory().absolutePath();
    });
    prompts.OpenFileName(nullptr, QString(), "t");
    QCOMPARE(startedIn, QDir(Path(dir.Path(""))).absolutePath());
}

void DialogsTest::fileDialogsInTheEditionsWords_data()
{
    QTest::addColumn<int>("edition");
    QTest::addRow("Simplified") << int(TEdition::Simplified);
    QTest::addRow("Traditional") << int(TEdition::Traditional);
}

// Every word the file dialogs show is the edition's: their labels, buttons,
// tips, the list's column heads and kinds, the menus' commands. A word of
// Latin letters left in them is a text Qt's translations miss (the file
// names and the filters' patterns aside).
void DialogsTest::fileDialogsInTheEditionsWords()
{
    QFETCH(int, edition);
    TWindow w(static_cast<TEdition>(edition));
    TTempDir dir;
    std::filesystem::create_directories(dir.Path("saves"));
    QVERIFY(fixtures::TExeImage().WriteTo(dir.Path("EBOOT.BIN")));
    QSettings().setValue("Dialogs/LastFolder", Path(dir.Path("")));
    // Names of files and folders are the user's, whatever their letters.
    const QStringList names{"saves", "EBOOT.BIN", "game.xdelta", QDir::home().dirName()};
    // Latin words, except byte units (MB) as Chinese writes them too.
    const QRegularExpression latin("\\b(?![KMGT]?i?B\\b)[A-Za-z]{2,}");
    TDialogPrompts prompts;
    const QString tag = QString(QTest::currentDataTag());
    QStringList english;
    int looked = 0;
    const auto look = [&](const QString& name) {
        return [&, name](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            QVERIFY(QTest::qWaitForWindowExposed(files));
            auto* details = files->findChild<QAbstractButton*>("detailModeButton");
            QVERIFY(details);
            details->click();
            // The folder's entries and their kinds come from a thread.
            auto* view = files->findChild<QAbstractItemView*>("treeView");
            QVERIFY(view && view->model());
            QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) >=
                        (name == "open" ? 2 : 1));  // the save and folder ones hide EBOOT.BIN
            QTest::qWait(50);
            SaveScreenshot(files, "file-dialog-" + name + "-" + tag);
            QStringList texts{files->windowTitle()};
            for (QWidget* child : files->findChildren<QWidget*>()) {
                texts << child->toolTip() << child->whatsThis() << child->accessibleName();
                if (auto* label = qobject_cast<QLabel*>(child))
                    texts << label->text();
                if (auto* button = qobject_cast<QAbstractButton*>(child))
                    texts << button->text();
                if (auto* items = qobject_cast<QAbstractItemView*>(child); items && items->model()) {
                    const QAbstractItemModel* model = items->model();
                    const QModelIndex root = items->rootIndex();
                    for (int c = 0; c < model->columnCount(root); ++c)
                        texts << model->headerData(c, Qt::Horizontal).toString();
                    // The kind of each entry (the date and the size are the system's format).
                    const int kind = model->columnCount(root) > 2 ? 2 : 0;
                    for (int r = 0; r < model->rowCount(root); ++r)
                        texts << model->index(r, kind, root).data().toString();
                }
            }
            for (QAction* action : files->findChildren<QAction*>())
                texts << action->text() << action->toolTip();
            for (const QString& text : texts)
                if (!names.contains(text) &&
                    latin.match(QString(text).remove(QRegularExpression("\\(\\*[^)]*\\)"))).hasMatch())
                    english << name + ": " + text;
            ++looked;
        };
    };
    const QString patches = w.Main->tr("补丁文件 (*.xdelta);;所有文件 (*)");
    OnNextDialog(look("open"));
    prompts.OpenFileName(w.Main.get(), QString(), "打开");
    OnNextDialog(look("save"));
    prompts.SaveFileName(w.Main.get(), "game.xdelta", patches, "保存");
    OnNextDialog(look("folder"));
    prompts.FolderName(w.Main.get(), "文件夹");
    QCOMPARE(looked, 3);
    english.removeDuplicates();
    QVERIFY2(english.isEmpty(), qPrintable(english.join(" | ")));
}

// An error shows the warning icon (what the user can set right) or the
// critical one (a failure to write), information its own; the title stays
// empty. The real boxes first, then which kind the window gives each
// message.
void DialogsTest::errorsShowTheWarningOrCriticalIcon()
{
    TDialogPrompts prompts;
    const struct {
        const char* Name;
        std::function<void()> Show;
        QMessageBox::Icon Icon;
    } boxes[] = {
        {"information", [&] { prompts.Inform(nullptr, "已导出"); }, QMessageBox::Information},
        {"warning", [&] { prompts.Warn(nullptr, "无法识别的文件!"); }, QMessageBox::Warning},
        {"critical", [&] { prompts.Fail(nullptr, "写入失败!"); }, QMessageBox::Critical},
    };
    for (const auto& box : boxes) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title = "not seen";
        OnNextDialog([&](QWidget* dialog) {
            if (auto* shown = qobject_cast<QMessageBox*>(dialog)) {
                icon = shown->icon();
                title = shown->windowTitle();
            }
        });
        box.Show();
        QVERIFY2(icon == box.Icon, box.Name);
        QVERIFY2(title.isEmpty(), box.Name);
    }

    enum TKind { Information, Warning, Critical };
    const struct {
        const char* Name;
        std::function<void(TOpenedExe&)> Do;
        TKind Kind;
    } cases[] = {
        {"a file of no known kind",
         [](TOpenedExe& f) {
             std::ofstream(f.Dir.Path("notes.txt")) << "notes";
             f.Window.Open(f.Dir.Path("notes.txt"));
         },
         Warning},
        {"a file another program holds",
         [](TOpenedExe& f) {
             const std::filesystem::path other = f.Dir.Path("other.bin");
             QVERIFY(fixtures::TExeImage().WriteTo(other));
             TFailingWrites held(other, TFailingWrites::LockedByAnotherProgram);
             QVERIFY(held.Armed());
             f.Window.Open(other);
         },
         Warning},
        {"errors in a table",
         [](TOpenedExe& f) {
             std::filesystem::create_directories(f.Dir.Path("bad"));
             std::ofstream(f.Dir.Path("bad") / "items.csv", std::ios::binary) << "id,price\r\n05,70000\r\n";
             f.Window.Prompts->FoldersToChoose << Path(f.Dir.Path("bad"));
             f.Window.Trigger("ImportTables");
         },
         Warning},
        {"a journal that is not used",
         [](TOpenedExe& f) {
             f.Window.Trigger("C1");
             std::ofstream(f.Dir.Path("EBOOT.BIN.quarnel-journal"), std::ios::binary) << std::string(64, 'x');
             f.Window.Open(f.File());
         },
         Warning},
        {"a write that fails",
         [](TOpenedExe& f) {
             f.Window.ClickRow("JobList", 0);
             f.Window.TypeValue("UDMove", 9);
             TFailingWrites failing(f.File(), int(TFileFault::WriteFails));
             QVERIFY(failing.Armed());
             f.Window.Write();
         },
         Critical},
        {"a patch that is none",
         [](TOpenedExe& f) {
             std::ofstream(f.Dir.Path("notes.ppf"), std::ios::binary) << "notes, not a patch";
             f.Window.Prompts->FilesToOpen << Path(f.Dir.Path("notes.ppf"));
             f.Window.Trigger("ApplyPatches");
         },
         Warning},
        {"a patch whose write fails",
         [](TOpenedExe& f) {
             const fixtures::TExeImage exe;
             fixtures::TExeImage theirs;
             theirs.SetByte(JobMoveAt, 9);
             const std::vector<uint8_t> patch =
                 fixtures::WriteBps(exe.Bytes(), fixtures::BpsActionsFor(exe.Bytes(), theirs.Bytes()), "");
             std::ofstream(f.Dir.Path("mod.bps"), std::ios::binary)
                 .write(reinterpret_cast<const char*>(patch.data()), static_cast<std::streamsize>(patch.size()));
             f.Window.Prompts->FilesToOpen << Path(f.Dir.Path("mod.bps"));
             f.Window.Trigger("ApplyPatches");
             auto* dialog = f.Window.Main->findChild<TApplyDialog*>();
             QVERIFY(dialog && dialog->Plan().Rows.size() == 1);
             TFailingWrites failing(f.File(), int(TFileFault::WriteFails));
             QVERIFY(failing.Armed());
             QVERIFY(!dialog->ApplyChosen());
         },
         Critical},
        {"the export's count",
         [](TOpenedExe& f) {
             std::filesystem::create_directories(f.Dir.Path("out"));
             f.Window.Prompts->FoldersToChoose << Path(f.Dir.Path("out"));
             f.Window.Trigger("ExportTables");
         },
         Information},
        {"the about box", [](TOpenedExe& f) { f.Window.Trigger("A1"); }, Information},
    };
    for (const auto& c : cases) {
        TOpenedExe f(fixtures::TExeImage{});
        QVERIFY(f.Opened());
        c.Do(f);
        const TScriptedPrompts& shown = *f.Window.Prompts;
        QVERIFY2(shown.Messages.size() == 1, qPrintable(QString(c.Name) + ": " + shown.Messages.join(" | ")));
        QVERIFY2(shown.Warnings == (c.Kind == Warning ? shown.Messages : QStringList()), c.Name);
        QVERIFY2(shown.Criticals == (c.Kind == Critical ? shown.Messages : QStringList()), c.Name);
    }
}

QTEST_MAIN(DialogsTest)
#include "tst_Dialogs.moc"

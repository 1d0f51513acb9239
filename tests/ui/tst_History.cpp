// SPDX-License-Identifier: GPL-3.0-or-later
// The change journal in the window: 撤销 and 重做 from the keyboard, also
// after a restart, with the record shown again; the history dialog with its
// two buttons; the patch export; and what an open tells about the journal.

#include "support/UiTest.h"

#include "data/History.h"
#include "document/Document.h"
#include "tests/fixtures/ExeBuilder.h"
#include "ui/Controls.h"
#include "ui/EditHistory.h"
#include "ui/HistoryDialog.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QPushButton>
#include <QTreeView>
#include <QTabWidget>

#include <fstream>

namespace {

constexpr int JobMoveAt = 2561388 + 49 * 1 + TJobRecord::Move;  // job 1, the first row of JobList

QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// A row of the history (a change, a record, a field) and what it shows.
QModelIndex Row(QTreeView* tree, int row, const QModelIndex& parent = QModelIndex())
{
    return tree->model()->index(row, 0, parent);
}
int Rows(QTreeView* tree, const QModelIndex& parent = QModelIndex()) { return tree->model()->rowCount(parent); }
QString Cell(const QModelIndex& row, int column) { return row.sibling(row.row(), column).data().toString(); }

void Key(TWindow& w, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : w.Main.get(), key, modifiers);
}

// Writes `value` into job 1's move through the job page, as the user would;
// returns what the page showed before.
int WriteMove(TWindow& w, int value)
{
    w.ShowPage(PageJob);
    w.ClickRow("JobList", 0);
    const int shown = w.Find<TSpinner>("UDMove")->Position();
    w.TypeValue("UDMove", value);
    w.Write();
    return shown;
}

// The file opened for writing, as another run of the program opens it.
std::unique_ptr<TDocument> OpenForWriting(const std::filesystem::path& file)
{
    TOpenRequest request;
    request.Path = file;
    request.BaseOffset = 0;
    return TDocument::Open(request, nullptr);
}

}  // namespace

class HistoryTest : public QObject {
    Q_OBJECT

private slots:
    void undoAndRedoFromTheKeyboardAcrossARestart_data();
    void undoAndRedoFromTheKeyboardAcrossARestart();
    void commandsAreEnabledOnlyWhenTheyCanAct_data();
    void commandsAreEnabledOnlyWhenTheyCanAct();
    void ctrlZUndoesAnImportWhole();
    void historyDialogUndoesTheSelectedChangeAndRevertsAll_data();
    void historyDialogUndoesTheSelectedChangeAndRevertsAll();
    void historyDialogFollowsTheOpenFile_data();
    void historyDialogFollowsTheOpenFile();
    void longHistoryShowsItsNewestAndOldest_data();
    void longHistoryShowsItsNewestAndOldest();
    void exportsAPatch();
    void settlesAnUnfinishedChangeAndSaysSo();
    void tellsOfAJournalOfAnotherFile_data();
    void tellsOfAJournalOfAnotherFile();
};

void HistoryTest::undoAndRedoFromTheKeyboardAcrossARestart_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("undone");
    QTest::addColumn<QString>("redone");
    // The record by its page, id and name in effect.
    QTest::newRow("Simplified") << int(TEdition::Simplified) << "已撤销 #1 职业能力 01 职业"
                                << "已重做 #1 职业能力 01 职业";
    QTest::newRow("Traditional") << int(TEdition::Traditional) << "已撤銷 #1 職業能力 01 職業"
                                 << "已重做 #1 職業能力 01 職業";
}

void HistoryTest::undoAndRedoFromTheKeyboardAcrossARestart()
{
    QFETCH(int, edition);
    QFETCH(QString, undone);
    QFETCH(QString, redone);
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    QVERIFY(fixtures::TExeImage().WriteTo(file));
    const std::vector<uint8_t> original = LoadFileBytes(file);
    int shownBefore = 0;
    {
        TWindow w(static_cast<TEdition>(edition));
        QApplication::setActiveWindow(w.Main.get());
        QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
        w.Open(file);
        shownBefore = WriteMove(w, 9);
        QCOMPARE(LoadFileBytes(file).at(JobMoveAt), uint8_t(9));

        Key(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(DifferingBytes(original, LoadFileBytes(file)), QStringList());
        QCOMPARE(w.Main->StatusText(), undone);
        // The page shows the record as the file holds it again.
        QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), shownBefore);

        Key(w, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(LoadFileBytes(file).at(JobMoveAt), uint8_t(9));
        QCOMPARE(w.Main->StatusText(), redone);
        QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), 9);
        QVERIFY(w.Prompts->Messages.isEmpty());
    }
    // Another run of the program undoes what the last one did, and redoes it
    // with the other key.
    TWindow w(static_cast<TEdition>(edition));
    QApplication::setActiveWindow(w.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
    w.Open(file);
    w.ShowPage(PageJob);
    w.ClickRow("JobList", 0);
    Key(w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(DifferingBytes(original, LoadFileBytes(file)), QStringList());
    QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), shownBefore);
    Key(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(LoadFileBytes(file).at(JobMoveAt), uint8_t(9));
    QVERIFY(w.Prompts->Messages.isEmpty());
    // Nothing left to redo: 重做 is disabled, and its key does nothing.
    QVERIFY(!w.Main->findChild<QAction*>("RedoAction")->isEnabled());
    Key(w, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(LoadFileBytes(file).at(JobMoveAt), uint8_t(9));
    QVERIFY(w.Prompts->Messages.isEmpty());
}

// Each command of the file and the history is enabled exactly when it can
// act, and 撤销 and 重做 name the change they would act on: without a file,
// opened, after a write, its undo, an import and the close.
void HistoryTest::commandsAreEnabledOnlyWhenTheyCanAct_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("undoWrite");
    QTest::addColumn<QString>("redoWrite");
    QTest::addColumn<QString>("undoImport");
    QTest::newRow("Simplified") << int(TEdition::Simplified) << "撤销 职业能力 01 职业(&U)"
                                << "重做 职业能力 01 职业(&R)"
                                << "撤销 导入表格（2 条记录）(&U)";
    QTest::newRow("Traditional") << int(TEdition::Traditional) << "撤銷 職業能力 01 職業(&U)"
                                 << "重做 職業能力 01 職業(&R)"
                                 << "撤銷 匯入表格（2 筆記錄）(&U)";
}

void HistoryTest::commandsAreEnabledOnlyWhenTheyCanAct()
{
    QFETCH(int, edition);
    QFETCH(QString, undoWrite);
    QFETCH(QString, redoWrite);
    QFETCH(QString, undoImport);
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    QVERIFY(fixtures::TExeImage().WriteTo(file));
    const std::filesystem::path tables = dir.Path("tables");
    std::filesystem::create_directories(tables);
    std::ofstream(tables / "jobs.csv", std::ios::binary) << "id,move\r\n01,5\r\n02,6\r\n";
    TWindow w(static_cast<TEdition>(edition));
    const QString undoPlain = w.Main->findChild<QAction*>("UndoAction")->text();
    const QString redoPlain = w.Main->findChild<QAction*>("RedoAction")->text();
    const QStringList fileCommands = {
        "ExportTables", "ImportTables",        "CompareFiles", "HistoryAction", "ExportPatchAction",
        "ApplyPatches", "CompareWithOriginal", "C1",           "Find1"};
    // The commands enabled in each state, and what 撤销 and 重做 say.
    auto check = [&](const char* state, const QStringList& enabled, const QString& undo, const QString& redo) {
        for (const QString& name : fileCommands + QStringList{"UndoAction", "RedoAction"}) {
            const auto* action = w.Main->findChild<QAction*>(name);
            QVERIFY2(action && action->isEnabled() == enabled.contains(name), qPrintable(QString(state) + ": " + name));
        }
        for (const char* always : {"O1", "X1", "ImportNames", "ExportNames"})
            QVERIFY2(w.Main->findChild<QAction*>(always)->isEnabled(), always);
        QCOMPARE(w.Main->findChild<QAction*>("UndoAction")->text(), undo);
        QCOMPARE(w.Main->findChild<QAction*>("RedoAction")->text(), redo);
    };

    check("no file", {}, undoPlain, redoPlain);
    w.Open(file);
    check("opened", fileCommands, undoPlain, redoPlain);
    // The history's return to the original needs a change to return from.
    w.Trigger("HistoryAction");
    auto* revert = w.Main->History()->Dialog()->findChild<QPushButton*>("BtnRevertAll");
    QVERIFY(!revert->isEnabled());
    WriteMove(w, 9);
    check("written", fileCommands + QStringList{"UndoAction"}, undoWrite, redoPlain);
    QVERIFY(revert->isEnabled());
    w.Main->History()->Dialog()->close();
    w.Trigger("UndoAction");
    check("undone", fileCommands + QStringList{"RedoAction"}, undoPlain, redoWrite);
    w.Prompts->FoldersToChoose << Path(tables);
    w.Prompts->Answers << true;
    w.Trigger("ImportTables");
    check("imported", fileCommands + QStringList{"UndoAction"}, undoImport, redoPlain);
    if (auto* editMenu = w.Main->findChild<QMenu*>("Edit1")) {
        emit editMenu->aboutToShow();
        editMenu->adjustSize();
        QVERIFY(!SaveScreenshot(editMenu, QString("edit-menu-") + QTest::currentDataTag()).isEmpty());
    }
    w.Trigger("C1");
    check("closed", {}, undoPlain, redoPlain);
    QVERIFY2(w.Prompts->Messages.size() == 1, qPrintable(w.Prompts->Messages.join(" | ")));  // the import's question
}

// Ctrl+Z undoes the user's last action whole: after a page Write that
// Write, after an import every record of the import at once.
void HistoryTest::ctrlZUndoesAnImportWhole()
{
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    QVERIFY(fixtures::TExeImage().WriteTo(file));
    const std::vector<uint8_t> original = LoadFileBytes(file);
    TWindow w;
    QApplication::setActiveWindow(w.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
    w.Open(file);
    const std::filesystem::path tables = dir.Path("tables");
    std::filesystem::create_directories(tables);
    std::ofstream(tables / "jobs.csv", std::ios::binary) << "id,move,skill_set\r\n01,5,1A\r\n02,6,\r\n";
    std::ofstream(tables / "items.csv", std::ios::binary) << "id,price\r\n05,2345\r\n";
    w.Prompts->FoldersToChoose << Path(tables);
    w.Prompts->Answers << true;
    w.Trigger("ImportTables");
    QVERIFY2(w.Prompts->Messages.size() == 1, qPrintable(w.Prompts->Messages.join(" | ")));  // the question
    const std::vector<uint8_t> imported = LoadFileBytes(file);
    QVERIFY(DifferingBytes(original, imported).size() >= 4);
    WriteMove(w, 9);
    QCOMPARE(LoadFileBytes(file).at(JobMoveAt), uint8_t(9));

    QApplication::setActiveWindow(w.Main.get());
    Key(w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(DifferingBytes(imported, LoadFileBytes(file)), QStringList());  // the Write alone
    Key(w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(DifferingBytes(original, LoadFileBytes(file)), QStringList());  // the whole import
    QCOMPARE(w.Main->StatusText(), QString("已撤销 #1 导入表格（3 条记录）"));
    QCOMPARE(w.Prompts->Messages.size(), 1);

    // In the history, the import is one row of three records; the job's
    // skill set is shown by its id in hex and its name in effect.
    w.Trigger("HistoryAction");
    QTreeView* tree = w.Main->History()->Dialog()->Tree();
    QCOMPARE(Rows(tree), 4);
    const QModelIndex import = Row(tree, 3);
    QCOMPARE(Cell(import, THistoryDialog::ColumnRecords), QString("3"));
    QCOMPARE(Rows(tree, import), 3);
    // Each record by its page's caption and its id.
    const QString jobs = w.Find<QTabWidget>("Pages")->tabText(PageJob);
    const QString items = w.Find<QTabWidget>("Pages")->tabText(PageItem);
    QStringList records;
    QModelIndex job1;
    for (int r = 0; r < Rows(tree, import); ++r) {
        const QString text = Cell(Row(tree, r, import), THistoryDialog::ColumnWhat);
        records << text.section(' ', 0, 1);
        if (text.startsWith(jobs + " 01 "))
            job1 = Row(tree, r, import);
    }
    records.sort();
    QStringList expected{items + " 05", jobs + " 01", jobs + " 02"};
    expected.sort();
    QCOMPARE(records, expected);
    QVERIFY(job1.isValid());
    QCOMPARE(Rows(tree, job1), 2);
    const QString setName = QString::fromStdString(w.Main->Names().SkillSetNames.at(0x1A));
    QStringList values{Cell(Row(tree, 0, job1), THistoryDialog::ColumnNew),
                       Cell(Row(tree, 1, job1), THistoryDialog::ColumnNew)};
    values.sort();
    QCOMPARE(values, (QStringList{"1A " + setName, "5"}));
}

void HistoryTest::historyDialogUndoesTheSelectedChangeAndRevertsAll_data() { AddEditionRows(); }

void HistoryTest::historyDialogUndoesTheSelectedChangeAndRevertsAll()
{
    QFETCH(int, edition);
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    fixtures::TExeImage exe;
    exe.MakeUnconverted(std::array<uint16_t, 48>{0x0102, 0x0304});
    QVERIFY(exe.WriteTo(file));
    const std::vector<uint8_t> original = LoadFileBytes(file);
    TWindow w(static_cast<TEdition>(edition));
    w.Open(file);
    WriteMove(w, 9);
    WriteMove(w, 7);
    const std::vector<uint8_t> edited = LoadFileBytes(file);

    w.Trigger("HistoryAction");
    THistoryDialog* dialog = w.Main->History()->Dialog();
    QVERIFY(dialog);
    QTreeView* tree = dialog->findChild<QTreeView*>("HistoryTree");
    QVERIFY(tree);
    // Newest first: the two writes, then the conversion; one row each with
    // the number of records.
    QCOMPARE(Rows(tree), 3);
    const QModelIndex newest = Row(tree, 0);
    const QString jobs = w.Find<QTabWidget>("Pages")->tabText(PageJob);
    QVERIFY2(Cell(newest, THistoryDialog::ColumnWhat).startsWith("#3 " + jobs + " 01 "),
             qPrintable(Cell(newest, THistoryDialog::ColumnWhat)));
    QCOMPARE(Cell(newest, THistoryDialog::ColumnRecords), QString("1"));
    // It opens to its record, and the record to the field that changed, by
    // its caption, with the old and the new value.
    QCOMPARE(Rows(tree, newest), 1);
    const QModelIndex record = Row(tree, 0, newest);
    QVERIFY2(Cell(record, THistoryDialog::ColumnWhat).startsWith(jobs + " 01 "),
             qPrintable(Cell(record, THistoryDialog::ColumnWhat)));
    QCOMPARE(Rows(tree, record), 1);
    const QModelIndex field = Row(tree, 0, record);
    QCOMPARE(Cell(field, THistoryDialog::ColumnWhat), QString("Move"));
    QCOMPARE(Cell(field, THistoryDialog::ColumnOld), QString("9"));
    QCOMPARE(Cell(field, THistoryDialog::ColumnNew), QString("7"));
    // The conversion is no record: its bytes, at their place.
    const QModelIndex conversion = Row(tree, 2);
    QVERIFY(Cell(conversion, THistoryDialog::ColumnWhat).startsWith("#1 "));
    QVERIFY(Rows(tree, conversion) > 0);
    QVERIFY(Rows(tree, Row(tree, 0, conversion)) == 0);
    QVERIFY2(Cell(Row(tree, 0, conversion), THistoryDialog::ColumnNew).startsWith("+1: 00 "),
             qPrintable(Cell(Row(tree, 0, conversion), THistoryDialog::ColumnNew)));

    // A double-click on a field shows its record on its page.
    w.ShowPage(PageItem);
    emit tree->doubleClicked(field.sibling(field.row(), THistoryDialog::ColumnWhat));
    QCOMPARE(w.Find<QTabWidget>("Pages")->currentIndex(), int(PageJob));
    QCOMPARE(w.Find<TListBox>("JobList")->Row(), w.Main->Maps().JobList.Map.RowOf(1));
    tree->expandAll();
    QCOMPARE(LayoutFaults(dialog), QStringList());
    SaveScreenshot(dialog, QString("history-%1").arg(edition == int(TEdition::Simplified) ? "zh-Hans" : "zh-Hant"));

    // The conversion is not an edit: selected, it is refused with a word.
    tree->setCurrentIndex(conversion);
    dialog->findChild<QPushButton*>("BtnUndoSelected")->click();
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.last().contains(edition == int(TEdition::Simplified) ? "#1 是第一次打开时的转换"
                                                                                      : "#1 是第一次開啟時的轉換"),
             qPrintable(w.Prompts->Messages.last()));
    QCOMPARE(DifferingBytes(edited, LoadFileBytes(file)), QStringList());

    // The older write, while the newer one stands, is no longer in effect
    // in its bytes: the later change is named with its record, with the
    // offer to undo back to the chosen one; No leaves everything as it is.
    tree->setCurrentIndex(Row(tree, 1));
    w.Prompts->Answers = {false};
    dialog->findChild<QPushButton*>("BtnUndoSelected")->click();
    QCOMPARE(w.Prompts->Questions, 1);
    QVERIFY2(w.Prompts->Messages.last().contains("#3 " + jobs + " 01"), qPrintable(w.Prompts->Messages.last()));
    // The chosen change (named twice), the later one and its record.
    QCOMPARE(w.Prompts->Messages.last().count(jobs + " 01"), 4);
    QCOMPARE(DifferingBytes(edited, LoadFileBytes(file)), QStringList());

    // A field's row selected: its change is undone, whole.
    tree->setCurrentIndex(Row(tree, 0, Row(tree, 0, Row(tree, 0))));
    dialog->findChild<QPushButton*>("BtnUndoSelected")->click();
    QCOMPARE(LoadFileBytes(file).at(JobMoveAt), uint8_t(9));
    QCOMPARE(Rows(tree), 4);  // the undo is listed
    QVERIFY(Cell(Row(tree, 1), THistoryDialog::ColumnWhat)
                .endsWith(edition == int(TEdition::Simplified) ? "（已撤销）" : "（已撤銷）"));

    // All back as before the first open: the conversion too; the file closes.
    w.Prompts->Answers = {true};
    dialog->findChild<QPushButton*>("BtnRevertAll")->click();
    QCOMPARE(DifferingBytes(original, LoadFileBytes(file)), QStringList());
    QVERIFY(!w.Main->Data());
    QCOMPARE(w.Prompts->Messages.size(), 4);  // the question and the word that the file was closed
}

// The dialog stays open while the file is opened again (or reverted and
// opened again, or another file is opened): a Write and Ctrl+Z afterwards
// list the journal of the file open now.
void HistoryTest::historyDialogFollowsTheOpenFile_data()
{
    QTest::addColumn<int>("how");   // 0 opened again, 1 reverted all and opened again, 2 another file opened
    QTest::addColumn<int>("rows");  // the rows listed at the end
    QTest::newRow("opened again") << 0 << 3;
    QTest::newRow("reverted all, opened again") << 1 << 4;  // the write, the revert, the write, its undo
    QTest::newRow("another file") << 2 << 2;
}

void HistoryTest::historyDialogFollowsTheOpenFile()
{
    QFETCH(int, how);
    QFETCH(int, rows);
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    const std::filesystem::path other = dir.Path("other.bin");
    QVERIFY(fixtures::TExeImage().WriteTo(file));
    QVERIFY(fixtures::TExeImage().WriteTo(other));
    TWindow w;
    QApplication::setActiveWindow(w.Main.get());
    QVERIFY(QTest::qWaitForWindowActive(w.Main.get()));
    w.Open(file);
    WriteMove(w, 9);
    w.Trigger("HistoryAction");
    THistoryDialog* dialog = w.Main->History()->Dialog();
    QVERIFY(dialog);
    QTreeView* tree = dialog->Tree();
    QCOMPARE(Rows(tree), 1);

    if (how == 1) {
        w.Prompts->Answers = {true};
        dialog->findChild<QPushButton*>("BtnRevertAll")->click();
        QVERIFY(!w.Main->Data());
        QCOMPARE(Rows(tree), 0);  // nothing open, nothing listed
    }
    w.Open(how == 2 ? other : file);
    QVERIFY(w.Main->Data());
    QCOMPARE(Rows(tree), static_cast<int>(w.Main->Document()->TransactionCount()));
    WriteMove(w, 11);
    QApplication::setActiveWindow(w.Main.get());
    Key(w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.Main->History()->Dialog(), dialog);
    QCOMPARE(Rows(tree), rows);
    QVERIFY2(Cell(Row(tree, 0), THistoryDialog::ColumnWhat).startsWith(QString("#%1 ").arg(rows)),
             qPrintable(Cell(Row(tree, 0), THistoryDialog::ColumnWhat)));
    QCOMPARE(Rows(tree), static_cast<int>(w.Main->Document()->TransactionCount()));
}

// A journal of a few thousand changes, written as the program writes them:
// job 1's move back and forth, the newest an undo of the one before. The
// dialog lists every change, newest first, each named as a short one is;
// the menu names the changes undo and redo would take.
void HistoryTest::longHistoryShowsItsNewestAndOldest_data() { AddEditionRows(); }

void HistoryTest::longHistoryShowsItsNewestAndOldest()
{
    QFETCH(int, edition);
    constexpr int Changes = 3000;
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    QVERIFY(fixtures::TExeImage().WriteTo(file));
    const std::vector<uint8_t> original = LoadFileBytes(file);
    TWindow w(static_cast<TEdition>(edition));
    w.Open(file);
    WriteMove(w, 9);
    const std::optional<TTransaction> forth = w.Main->Document()->LastTransaction();
    QVERIFY(forth && forth->Kind == TChangeKind::Write);
    w.Main->CloseFile();

    TTransaction back = *forth;
    for (TJournalEntry& entry : back.Entries)
        for (TJournalPiece& piece : entry.Pieces)
            std::swap(piece.Old, piece.New);
    {
        std::ofstream journal(JournalPathFor(file), std::ios::binary | std::ios::trunc);
        const auto put = [&](const std::vector<uint8_t>& bytes) {
            journal.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        };
        put(EncodeJournalHeader(static_cast<int64_t>(original.size()), 0));
        for (int k = 1; k <= Changes; ++k) {
            TTransaction change = k % 2 == 1 ? *forth : back;
            change.Sequence = static_cast<uint64_t>(k);
            change.TimeMs = forth->TimeMs + k * 1000;
            if (k == Changes) {
                change.Kind = TChangeKind::Undo;
                change.Targets = {static_cast<uint64_t>(Changes - 1)};
            }
            put(EncodeTransaction(change));
        }
    }
    // The last change, an undo, left the file as it was.
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
    }
    w.Open(file);
    QVERIFY(w.Main->Document());
    QCOMPARE(w.Main->Document()->TransactionCount(), uint64_t{Changes});
    QCOMPARE(w.Prompts->Messages, QStringList());

    const QString jobs = w.Find<QTabWidget>("Pages")->tabText(PageJob);
    const QString job1 = jobs + " 01 ";
    w.Trigger("HistoryAction");
    THistoryDialog* dialog = w.Main->History()->Dialog();
    QVERIFY(dialog);
    QTreeView* tree = dialog->Tree();
    QCOMPARE(Rows(tree), Changes);
    const QString undo = Cell(Row(tree, 0), THistoryDialog::ColumnWhat);
    QVERIFY2(undo.startsWith(QString("#%1 ").arg(Changes)) && undo.contains(QString("#%1 ").arg(Changes - 1) + job1),
             qPrintable(undo));
    const QString undone = Cell(Row(tree, 1), THistoryDialog::ColumnWhat);
    QVERIFY2(undone.startsWith(QString("#%1 ").arg(Changes - 1) + job1) &&
                 undone.endsWith(edition == int(TEdition::Simplified) ? "（已撤销）" : "（已撤銷）"),
             qPrintable(undone));
    const QString oldest = Cell(Row(tree, Changes - 1), THistoryDialog::ColumnWhat);
    QVERIFY2(oldest.startsWith("#1 " + job1), qPrintable(oldest));
    QCOMPARE(Cell(Row(tree, Changes - 1), THistoryDialog::ColumnRecords), QString("1"));
    // The oldest opens to its field, with the values the first write wrote.
    const QModelIndex field = Row(tree, 0, Row(tree, 0, Row(tree, Changes - 1)));
    QCOMPARE(Cell(field, THistoryDialog::ColumnNew), QString("9"));
    tree->scrollToBottom();
    tree->expand(Row(tree, Changes - 1));
    QCOMPARE(LayoutFaults(dialog), QStringList());
    SaveScreenshot(dialog,
                   QString("history-long-%1").arg(edition == int(TEdition::Simplified) ? "zh-Hans" : "zh-Hant"));

    // Undo would take the write before the undone one, redo the undone one.
    w.Main->History()->UpdateCommands();
    const QString undoText = w.Main->findChild<QAction*>("UndoAction")->text();
    const QString redoText = w.Main->findChild<QAction*>("RedoAction")->text();
    QVERIFY2(undoText.contains(job1.trimmed()), qPrintable(undoText));
    QVERIFY2(redoText.contains(job1.trimmed()), qPrintable(redoText));
    w.Trigger("RedoAction");
    QCOMPARE(LoadFileBytes(file).at(JobMoveAt), uint8_t(9));
    QVERIFY2(w.Main->StatusText().contains(QString("#%1 ").arg(Changes - 1) + job1), qPrintable(w.Main->StatusText()));
    QCOMPARE(Rows(tree), Changes + 1);
}

void HistoryTest::exportsAPatch()
{
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    QVERIFY(fixtures::TExeImage().WriteTo(file));
    TWindow w;
    w.Open(file);
    WriteMove(w, 9);
    const std::filesystem::path patch = dir.Path("mod.xdelta");
    w.Prompts->FilesToSave = {Path(patch)};
    w.Trigger("ExportPatchAction");
    QCOMPARE(w.Prompts->SaveSuggestions, QStringList{Path(file) + ".xdelta"});
    QVERIFY(w.Prompts->Messages.isEmpty());
    const std::vector<uint8_t> bytes = LoadFileBytes(patch);
    QVERIFY(bytes.size() > 4);
    QCOMPARE(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0xD6, 0xC3, 0xC4, 0x00}));
    QCOMPARE(w.Main->StatusText(), QString("补丁已导出: %1（%2 字节）").arg(Path(patch)).arg(bytes.size()));
}

// The program stopped in the middle of a Write: the next open settles it
// as a whole, without a question, and says so.
void HistoryTest::settlesAnUnfinishedChangeAndSaysSo()
{
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    QVERIFY(fixtures::TExeImage().WriteTo(file));
    const std::vector<uint8_t> original = LoadFileBytes(file);
    const auto writeJob1 = [&] {
        std::unique_ptr<TDocument> document = OpenForWriting(file);
        QVERIFY(document);
        TJobRecord job = *GetJob(&document->Data(), 1);
        for (uint8_t& b : job.Bytes)
            b ^= 0xFF;
        QVERIFY(SetJob(&document->Data(), 1, job));
    };
    const auto poke = [&](const std::vector<uint8_t>& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };

    // The file still holds the old bytes (it stopped before its write):
    // the change is taken out of the history, and nothing is left to undo.
    writeJob1();
    poke(original);
    {
        TWindow w;
        w.Open(file);
        QVERIFY(w.Main->Data());
        QCOMPARE(w.Prompts->Questions, 0);
        QCOMPARE(w.Prompts->Messages.size(), 1);
        QVERIFY2(w.Prompts->Messages.first().contains("职业能力 01 "), qPrintable(w.Prompts->Messages.first()));
        QVERIFY(w.Main->Document()->UndoState().Done.empty());
    }
    // Half of the record new: its old bytes go back.
    writeJob1();
    std::vector<uint8_t> half = original;
    half[AreaInfo(TArea::Jobs).UnitOffset(1)] ^= 0xFF;
    poke(half);
    TWindow w;
    w.Open(file);
    QCOMPARE(w.Prompts->Questions, 0);
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.first().contains("职业能力 01 "), qPrintable(w.Prompts->Messages.first()));
    QVERIFY(w.Main->Data());
    QCOMPARE(DifferingBytes(original, LoadFileBytes(file)), QStringList());
    QCOMPARE(w.Main->Data()->Jobs[1],
             *reinterpret_cast<const TJobRecord*>(original.data() + AreaInfo(TArea::Jobs).UnitOffset(1)));
}

void HistoryTest::tellsOfAJournalOfAnotherFile_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("told");
    QTest::newRow("Simplified") << int(TEdition::Simplified) << "属于另一个文件";
    QTest::newRow("Traditional") << int(TEdition::Traditional) << "屬於另一個檔案";
}

void HistoryTest::tellsOfAJournalOfAnotherFile()
{
    QFETCH(int, edition);
    QFETCH(QString, told);
    TTempDir dir;
    const std::filesystem::path file = dir.Path("EBOOT.BIN");
    QVERIFY(fixtures::TExeImage().WriteTo(file));
    const std::vector<uint8_t> header = EncodeJournalHeader(ExecutableSize + 2048, 0);
    {
        std::ofstream out(JournalPathFor(file), std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    }
    const std::vector<uint8_t> before = LoadFileBytes(file);
    TWindow w(static_cast<TEdition>(edition));
    w.Open(file);
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QVERIFY2(w.Prompts->Messages.first().contains(told), qPrintable(w.Prompts->Messages.first()));
    QVERIFY(w.Prompts->Messages.first().contains(Path(JournalPathFor(file))));
    // The file is for viewing only: Write cannot be started and the file
    // stays as it was.
    WriteMove(w, 9);
    QVERIFY(!w.Find<QPushButton>("BtnWrite")->isEnabled());
    QCOMPARE(w.Prompts->Messages.size(), 1);
    QCOMPARE(DifferingBytes(before, LoadFileBytes(file)), QStringList());
}

QTEST_MAIN(HistoryTest)
#include "tst_History.moc"

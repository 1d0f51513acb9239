// SPDX-License-Identifier: GPL-3.0-or-later
// The 文件 menu's table commands on a synthetic executable, in both
// editions: export, an import that asks before writing and shows the new
// value on the page, a refused import that writes nothing, the comparison
// view with its jump to the record; the format dialog, and a workbook
// exported and imported through it, with the import's warnings shown in the
// question before writing.

#include "ItemFixture.h"

#include "ui/CompareDialog.h"
#include "ui/Controls.h"
#include "ui/TableFormatDialog.h"
#include "ui/TablesCommands.h"

#include "data/Workbook.h"
#include "document/Document.h"

#include <QAction>
#include <QMessageBox>
#include <QRadioButton>
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace ItemOffsets;

namespace {

constexpr int ItemId = 5;  // a weapon: its price is UDPrice

void WriteFile(const std::filesystem::path& path, const QByteArray& text)
{
    std::filesystem::create_directories(path.parent_path());
    QFile out(QString::fromStdString(path.string()));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text);
}

}  // namespace

class TTablesCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void exportImportAndCompare_data();
    void exportImportAndCompare();
    void workbookAndWarnings_data() { exportImportAndCompare_data(); }
    void workbookAndWarnings();
    void importWritesAsThePageWrites_data();
    void importWritesAsThePageWrites();
    void importKeepsWhatTheFormWroteBeforeIt_data();
    void importKeepsWhatTheFormWroteBeforeIt();
    void exportAsksBeforeAFolderOfOtherFiles_data();
    void exportAsksBeforeAFolderOfOtherFiles();
};

void TTablesCommandsTest::exportImportAndCompare_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("priceCaption");
    // The messages in the edition's language, the column by its caption.
    QTest::addColumn<QString>("tooHigh");
    QTest::addColumn<QString>("otherName");
    QTest::newRow("zh-Hans") << static_cast<int>(TEdition::Simplified) << "zh-Hans" << QString("售价")
                             << QString("items.csv 第 2 行「售价」：70000 大于最大值 32767")
                             << QString("items.csv 第 2 行「编号」：改过的名字 不是 05 的名称");
    QTest::newRow("zh-Hant") << static_cast<int>(TEdition::Traditional) << "zh-Hant" << QString("售價")
                             << QString("items.csv 第 2 行「售價」：70000 大於最大值 32767")
                             << QString("items.csv 第 2 行「編號」：改过的名字 不是 05 的名稱");
}

void TTablesCommandsTest::exportImportAndCompare()
{
    QFETCH(int, edition);
    QFETCH(QString, suffix);
    QFETCH(QString, priceCaption);
    TItemFile file;
    file.Exe.SetU16(Record(ItemId) + RecordPrice, 1000);
    TWindow window(static_cast<TEdition>(edition));
    QVERIFY(file.OpenIn(window));
    const std::filesystem::path original = file.Dir.Path("original.bin");
    std::filesystem::copy_file(file.Path, original);
    window.Main->JumpTo(PageItem, ItemId);
    auto* price = window.Find<TSpinner>("UDPrice");
    QCOMPARE(price->Position(), 1000);

    // Export: every table and the columns with the edition's captions.
    const std::filesystem::path exported = file.Dir.Path("export");
    std::filesystem::create_directories(exported);
    window.Prompts->FoldersToChoose << QString::fromStdString(exported.string());
    window.Trigger("ExportTables");
    QVERIFY(std::filesystem::exists(exported / "items.csv"));
    const std::vector<uint8_t> columns = LoadFileBytes(exported / "columns.csv");
    QVERIFY(QString::fromUtf8(reinterpret_cast<const char*>(columns.data()), static_cast<qsizetype>(columns.size()))
                .contains("items,price," + priceCaption + ",0..32767"));

    // A refused import names the cell and writes nothing.
    window.Prompts->FoldersToChoose << QString::fromStdString(file.Dir.Path("bad").string());
    WriteFile(file.Dir.Path("bad") / "items.csv", "id,price\r\n05,70000\r\n");
    window.Trigger("ImportTables");
    QCOMPARE(window.Prompts->Questions, 0);
    QFETCH(QString, tooHigh);
    QVERIFY2(window.Prompts->Messages.last().contains(tooHigh), qPrintable(window.Prompts->Messages.last()));
    QCOMPARE(LoadFileBytes(file.Path), file.Before);

    // One price: the summary, Yes, exactly the price's bytes, the page.
    window.Prompts->FoldersToChoose << QString::fromStdString(file.Dir.Path("good").string());
    window.Prompts->Answers << true;
    WriteFile(file.Dir.Path("good") / "items.csv", "id,price\r\n05,2345\r\n");
    window.Trigger("ImportTables");
    QCOMPARE(window.Prompts->Questions, 1);
    const QString itemPage = window.Find<QTabWidget>("Pages")->tabText(PageItem);
    QVERIFY(window.Prompts->Messages.last().contains(itemPage + ": 1"));
    const QString priceStart = QString::number(Record(ItemId) + RecordPrice) + ':';
    const QStringList changed = DifferingBytes(file.Before, LoadFileBytes(file.Path));
    QCOMPARE(changed.size(), 2);
    QVERIFY(changed[0].startsWith(priceStart));
    QCOMPARE(price->Position(), 2345);

    // The comparison with the original file: one row; a double-click opens
    // the record.
    window.Main->JumpTo(PageItem, ItemId + 1);
    QVERIFY(price->Position() != 2345);
    window.ShowPage(PageJob);
    window.Prompts->FilesToOpen << QString::fromStdString(original.string());
    window.Trigger("CompareFiles");
    auto* commands = window.Main->findChild<TTablesCommands*>();
    QVERIFY(commands && commands->Comparison());
    TCompareDialog* dialog = commands->Comparison();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTableWidget* table = dialog->Table();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 1)->text(), QString("05"));
    QCOMPARE(table->item(0, 3)->text(), priceCaption);
    QCOMPARE(table->item(0, 4)->text(), QString("2345"));
    QCOMPARE(table->item(0, 5)->text(), QString("1000"));
    QVERIFY(!SaveScreenshot(dialog, "compare-" + suffix).isEmpty());
    const QRect cell = table->visualRect(table->model()->index(0, 2));
    // A press first, as a real double-click has: the view only takes a
    // double-click on the item it was pressed on.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(window.Find<QTabWidget>("Pages")->currentIndex(), static_cast<int>(PageItem));
    QCOMPARE(price->Position(), 2345);
}

void TTablesCommandsTest::workbookAndWarnings()
{
    QFETCH(int, edition);
    QFETCH(QString, suffix);
    TItemFile file;
    file.Exe.SetU16(Record(ItemId) + RecordPrice, 1000);
    TWindow window(static_cast<TEdition>(edition));
    QVERIFY(file.OpenIn(window));
    auto text = [](const char* source) { return QCoreApplication::translate("TTablesCommands", source); };

    // The format dialog of each direction, starting at the last choice.
    for (const bool import : {false, true}) {
        TTableFormatDialog dialog(window.Main.get(), import, TTableFormat::Workbook);
        auto* workbook = dialog.findChild<QRadioButton*>("FormatWorkbook");
        QVERIFY(workbook && dialog.findChild<QRadioButton*>("FormatCsv"));
        QCOMPARE(workbook->isEnabled(), WorkbookSupported());
        QCOMPARE(dialog.Chosen(), WorkbookSupported() ? TTableFormat::Workbook : TTableFormat::CsvFolder);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(LayoutFaults(&dialog), QStringList());
        QVERIFY(!SaveScreenshot(&dialog, QString(import ? "table-format-import-" : "table-format-export-") + suffix)
                     .isEmpty());
    }

    // Warnings come with the summary, before anything is written: No keeps the file.
    window.Prompts->FoldersToChoose << QString::fromStdString(file.Dir.Path("renamed").string());
    window.Prompts->Answers << false;
    WriteFile(file.Dir.Path("renamed") / "items.csv", "id,price\r\n05 改过的名字,2345\r\n");
    window.Trigger("ImportTables");
    QCOMPARE(window.Prompts->Questions, 1);
    QFETCH(QString, otherName);
    QVERIFY2(window.Prompts->Messages.last().contains(otherName), qPrintable(window.Prompts->Messages.last()));
    QVERIFY(window.Prompts->Messages.last().contains(window.Find<QTabWidget>("Pages")->tabText(PageItem) + ": 1"));
    QCOMPARE(LoadFileBytes(file.Path), file.Before);

    if (!WorkbookSupported())
        QSKIP("this build has no workbooks");
    // A workbook of another file whose item has another price: exported and
    // imported through the window's dialogs.
    TItemFile other;
    other.Exe.SetU16(Record(ItemId) + RecordPrice, 2345);
    QVERIFY(other.Exe.WriteTo(other.Path));
    TOpenRequest request;
    request.Path = other.Path;
    request.Access = TFileStore::TAccess::ReadOnly;
    const std::unique_ptr<TDocument> otherDocument = TDocument::Open(request, nullptr);
    QVERIFY(otherDocument);
    const TGameData* otherData = &otherDocument->Data();
    const std::filesystem::path theirs = file.Dir.Path("theirs.xlsx");
    QVERIFY(ExportWorkbook(*otherData, static_cast<TEdition>(edition), window.Main->Names(), theirs));

    // Export: the save dialog suggests the opened file's name with .xlsx and
    // filters workbooks; a name without the extension gets it.
    window.Prompts->FormatsToChoose << TTableFormat::Workbook;
    window.Prompts->FilesToSave << QString::fromStdString(file.Dir.Path("mine").string());
    window.Trigger("ExportTables");
    QVERIFY(window.Prompts->SaveSuggestions.last().endsWith("game.xlsx"));
    QVERIFY(window.Prompts->Filters.last().contains("*.xlsx"));
    QVERIFY(std::filesystem::exists(file.Dir.Path("mine.xlsx")));
    QCOMPARE(LoadFileBytes(file.Path), file.Before);

    // Our own workbook back: nothing to change, no question.
    window.Prompts->FormatsToChoose << TTableFormat::Workbook;
    window.Prompts->FilesToOpen << QString::fromStdString(file.Dir.Path("mine.xlsx").string());
    window.Trigger("ImportTables");
    QCOMPARE(window.Prompts->Questions, 1);
    QCOMPARE(window.Prompts->Messages.last(), text("没有需要修改的数据。"));

    // The other file's workbook: its price, after the question.
    window.Main->JumpTo(PageItem, ItemId);
    window.Prompts->FormatsToChoose << TTableFormat::Workbook;
    window.Prompts->FilesToOpen << QString::fromStdString(theirs.string());
    window.Prompts->Answers << true;
    window.Trigger("ImportTables");
    QCOMPARE(window.Prompts->Questions, 2);
    QVERIFY(window.Prompts->Filters.last().contains("*.xlsx"));
    QVERIFY(window.Prompts->Messages.last().contains(window.Find<QTabWidget>("Pages")->tabText(PageItem) + ": 1"));
    const QStringList changed = DifferingBytes(file.Before, LoadFileBytes(file.Path));
    QCOMPARE(changed.size(), 2);  // the two bytes of the price
    QVERIFY(changed[0].startsWith(QString::number(Record(ItemId) + RecordPrice) + ':'));
    QCOMPARE(window.Find<TSpinner>("UDPrice")->Position(), 2345);

    // An unreadable workbook is named, with what it is not, in the edition's words.
    WriteFile(file.Dir.Path("broken.xlsx"), "not a workbook");
    window.Prompts->FormatsToChoose << TTableFormat::Workbook;
    window.Prompts->FilesToOpen << QString::fromStdString(file.Dir.Path("broken.xlsx").string());
    window.Trigger("ImportTables");
    QVERIFY(window.Prompts->Messages.last().contains("broken.xlsx"));
    QVERIFY(window.Prompts->Messages.last().contains(text("这不是可以读取的 Excel 工作簿。")));
}

// The same edit made on its page and imported from a table file leaves two
// copies of a file byte for byte alike: the import rebuilds the record as the
// page's Write does (the bits a write clears are cleared: job byte 13's low
// bits, the learn tables' high bits that belong to no slot).
void TTablesCommandsTest::importWritesAsThePageWrites_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("id");
    QTest::addColumn<uint>("rebuiltAt");   // a byte the write rebuilds, stored as 0xFF
    QTest::addColumn<int>("rebuilt");      // what it holds after the write
    QTest::addColumn<QString>("control");  // the page's control; a combo takes the id's row
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("table");  // the table file of the import: its name, a line break, its text
    const uint job33 = AreaInfo(TArea::Jobs).UnitOffset(33);
    const uint set5 = AreaInfo(TArea::LearnSets).UnitOffset(5);
    const uint set176 = AreaInfo(TArea::MonsterSkillSets).UnitOffset(0);
    QTest::newRow("job") << int(PageJob) << 33 << job33 + 13 << 0x18 << "UDMove" << 9
                         << "jobs.csv\nid,move\r\n21,9\r\n";
    QTest::newRow("long learn set") << int(PageLearn) << 5 << set5 + 2 << 0xFC << "SelLearn1" << 300
                                    << "learn_sets.csv\nid,slot1\r\n05,12C\r\n";
    QTest::newRow("short learn set") << int(PageLearn) << 176 << set176 << 0xF0 << "SelLearn1" << 300
                                     << "learn_sets.csv\nid,slot1\r\nB0,12C\r\n";
}

void TTablesCommandsTest::importWritesAsThePageWrites()
{
    QFETCH(int, page);
    QFETCH(int, id);
    QFETCH(uint, rebuiltAt);
    QFETCH(int, rebuilt);
    QFETCH(QString, control);
    QFETCH(int, value);
    QFETCH(QString, table);
    std::vector<uint8_t> written[2];
    for (int byImport = 0; byImport < 2; ++byImport) {
        TItemFile file;
        file.Exe.SetByte(rebuiltAt, 0xFF);
        TWindow window;
        QVERIFY(file.OpenIn(window));
        if (byImport) {
            const std::filesystem::path dir = file.Dir.Path("import");
            WriteFile(dir / table.section('\n', 0, 0).toStdString(), table.section('\n', 1).toUtf8());
            window.Prompts->FoldersToChoose << QString::fromStdString(dir.string());
            window.Prompts->Answers << true;
            window.Trigger("ImportTables");
            QCOMPARE(window.Prompts->Questions, 1);
        } else {
            window.Main->JumpTo(page, id);
            if (window.Main->findChild<TSpinner*>(control))
                window.TypeValue(qPrintable(control), value);
            else
                window.ChooseRow(qPrintable(control), window.Main->Maps().Skills.Map.RowOf(value));
            window.Write();
            QVERIFY2(window.Prompts->Messages.isEmpty(), qPrintable(window.Prompts->Messages.join('\n')));
        }
        written[byImport] = LoadFileBytes(file.Path);
        QCOMPARE(int(written[byImport][rebuiltAt]), rebuilt);
        QVERIFY(written[byImport] != file.Before);
    }
    QCOMPARE(DifferingBytes(written[0], written[1]), QStringList());
}

void TTablesCommandsTest::importKeepsWhatTheFormWroteBeforeIt_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("range");  // the weapon's range in the file afterwards
    QTest::newRow("written") << int(TUnwrittenAnswer::Write) << 9;
    QTest::newRow("discarded") << int(TUnwrittenAnswer::Discard) << 3;
}

// The import was checked before the question about the form's unwritten
// edits: an edit written then, in a record the import also writes, stays
// in the file beside the import's values.
void TTablesCommandsTest::importKeepsWhatTheFormWroteBeforeIt()
{
    QFETCH(int, answer);
    QFETCH(int, range);
    constexpr uint32_t RangeAt = 0, PowerAt = 4;  // bytes of the weapon record
    TItemFile file;
    file.Exe.SetByte(Weapon(ItemId) + RangeAt, 3);
    file.Exe.SetByte(Weapon(ItemId) + PowerAt, 10);
    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.Main->JumpTo(PageItem, ItemId);
    window.TypeValue("UDWRange", 9);

    const std::filesystem::path dir = file.Dir.Path("import");
    WriteFile(dir / "items.csv", "id,power\r\n05,77\r\n");
    window.Prompts->FoldersToChoose << QString::fromStdString(dir.string());
    window.Prompts->UnwrittenAnswers = {static_cast<TUnwrittenAnswer>(answer)};
    window.Prompts->Answers << true;
    window.Trigger("ImportTables");
    QCOMPARE(window.Prompts->UnwrittenQuestions.size(), 1);
    QCOMPARE(window.Prompts->Questions, 1);

    QCOMPARE(int(file.ByteNow(Weapon(ItemId) + RangeAt)), range);
    QCOMPARE(int(file.ByteNow(Weapon(ItemId) + PowerAt)), 77);
    QCOMPARE(window.Find<TSpinner>("UDWRange")->Position(), range);
    QCOMPARE(window.Find<TSpinner>("UDWp")->Position(), 77);
}

void TTablesCommandsTest::exportAsksBeforeAFolderOfOtherFiles_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("question");
    QTest::newRow("zh-Hans") << static_cast<int>(TEdition::Simplified) << QString("中还有 1 个其他文件");
    QTest::newRow("zh-Hant") << static_cast<int>(TEdition::Traditional) << QString("中還有 1 個其他檔案");
}

// A folder that holds another program's file: the export asks first; No
// writes nothing, Yes writes the tables beside it and leaves it alone.
void TTablesCommandsTest::exportAsksBeforeAFolderOfOtherFiles()
{
    QFETCH(int, edition);
    QFETCH(QString, question);
    TItemFile file;
    TWindow window(static_cast<TEdition>(edition));
    QVERIFY(file.OpenIn(window));
    const std::filesystem::path folder = file.Dir.Path("shared");
    WriteFile(folder / "notes.txt", "mine");
    const QString path = QString::fromStdString(folder.string());
    window.Prompts->FoldersToChoose << path << path;
    window.Prompts->Answers << false << true;
    window.Trigger("ExportTables");
    QCOMPARE(window.Prompts->Questions, 1);
    QVERIFY2(window.Prompts->Messages.last().contains(question), qPrintable(window.Prompts->Messages.last()));
    QVERIFY(!std::filesystem::exists(folder / "items.csv"));
    {
        // The question as the window's message box shows it.
        QMessageBox box(QMessageBox::Question, QString(), window.Prompts->Messages.last(),
                        QMessageBox::Yes | QMessageBox::No, window.Main.get());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(!SaveScreenshot(&box, QString("export-folder-question-%1").arg(edition)).isEmpty());
    }
    window.Trigger("ExportTables");
    QCOMPARE(window.Prompts->Questions, 2);
    QVERIFY(std::filesystem::exists(folder / "items.csv"));
    QCOMPARE(LoadFileBytes(folder / "notes.txt"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
}

QTEST_MAIN(TTablesCommandsTest)
#include "tst_TablesCommands.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// 文件 → 应用补丁 in both editions: a patch previewed field by field with
// its conflict, a record unticked with the keyboard, a side chosen in the
// conflict's box, and 应用 writing exactly what is ticked as one change the
// history names and one undo takes back; then 与原始文件比较 listing every
// field changed since the original and opening its record; a second mod
// added in the dialog, whose value for a field differs from the first's; a
// whole disc image's patch whose bytes outside the executable (another file
// of the image, the image's system area) are ticked like the rest and
// written with them.

#include "ItemFixture.h"

#include "data/Vcdiff.h"
#include "tests/fixtures/IsoBuilder.h"
#include "tests/fixtures/PatchWriter.h"
#include "document/Document.h"
#include "ui/ApplyDialog.h"
#include "ui/ChangeTexts.h"
#include "ui/HistoryModel.h"
#include "ui/CompareDialog.h"
#include "ui/Controls.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace ItemOffsets;

namespace {

constexpr int Kept = 5, Conflicting = 6;  // two weapons
constexpr uint32_t CodeByte = 0x40;

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    QFile out(QString::fromStdString(path.string()));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

}  // namespace

class TApplyTest : public QObject {
    Q_OBJECT
private slots:
    void previewUntickChooseApply_data();
    void previewUntickChooseApply();
    void aSecondModAddedConflictsWithTheFirst();
    void bytesOutsideTheExecutableAreTickedAndWritten_data();
    void bytesOutsideTheExecutableAreTickedAndWritten();
};

void TApplyTest::previewUntickChooseApply_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("zh-Hans") << static_cast<int>(TEdition::Simplified) << "zh-Hans" << QString("应用补丁")
                             << QString("可执行文件的代码") << QString("补丁说明：");
    QTest::newRow("zh-Hant") << static_cast<int>(TEdition::Traditional) << "zh-Hant" << QString("套用修補檔")
                             << QString("執行檔的程式碼") << QString("修補檔說明：");
}

void TApplyTest::previewUntickChooseApply()
{
    QFETCH(int, edition);
    QFETCH(QString, suffix);
    TItemFile file;
    file.Exe.SetU16(Record(Kept) + RecordPrice, 1000);
    file.Exe.SetU16(Record(Conflicting) + RecordPrice, 1000);
    // Theirs: both prices and a byte of the code.
    fixtures::TExeImage theirs = file.Exe;
    theirs.SetU16(Record(Kept) + RecordPrice, 2000);
    theirs.SetU16(Record(Conflicting) + RecordPrice, 3000);
    theirs.SetByte(CodeByte, static_cast<uint8_t>(file.Exe.Bytes()[CodeByte] ^ 0xFF));
    // A BPS patch, whose metadata the preview shows as the patch's text.
    const std::vector<uint8_t> patch = fixtures::WriteBps(
        file.Exe.Bytes(), fixtures::BpsActionsFor(file.Exe.Bytes(), theirs.Bytes()), "Balance v2\nby 甲");
    const std::filesystem::path patchPath = file.Dir.Path("balance.bps");
    WriteBytes(patchPath, patch);

    TWindow window(static_cast<TEdition>(edition));
    QVERIFY(file.OpenIn(window));
    // The user's own price of the second weapon.
    TItemRecord record = *GetItemRecord(window.Main->Data(), Conflicting);
    record.Bytes[RecordPrice] = 0xDC;  // 1500
    record.Bytes[RecordPrice + 1] = 0x05;
    QVERIFY(SetItemRecord(window.Main->Data(), Conflicting, record));
    const std::vector<uint8_t> before = file.Now();
    const uint64_t changes = window.Main->Document()->TransactionCount();

    window.Prompts->FilesToOpen << QString::fromStdString(patchPath.string());
    window.Trigger("ApplyPatches");
    auto* dialog = window.Main->findChild<TApplyDialog*>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QFETCH(QString, title);
    QCOMPARE(dialog->windowTitle(), title);
    const QString mods = dialog->findChild<QLabel*>("ApplyMods")->text();
    QVERIFY(mods.contains("balance.bps"));
    QFETCH(QString, text);
    QVERIFY2(mods.contains(text + "Balance v2 by 甲"), qPrintable(mods));
    const TApplyPlan& plan = dialog->Plan();
    QCOMPARE(plan.Rows.size(), size_t{3});
    QCOMPARE(plan.Rows[0].Id, Kept);
    QCOMPARE(plan.Rows[1].Conflict, TApplyConflict::WithOurs);
    QTreeWidget* tree = dialog->Tree();
    QCOMPARE(tree->topLevelItemCount(), 3);  // two records and the code bytes
    QFETCH(QString, code);
    QCOMPARE(tree->topLevelItem(2)->text(0), code);
    QTreeWidgetItem* keptField = dialog->ItemOfRow(0);
    QCOMPARE(keptField->text(4), QString("1000"));
    QCOMPARE(keptField->text(5), QString("2000"));
    QTreeWidgetItem* conflictField = dialog->ItemOfRow(1);
    QCOMPARE(conflictField->text(4), QString("1500"));
    QCOMPARE(conflictField->text(5), QString("1500"));  // no side chosen yet
    auto* write = dialog->findChild<QPushButton*>("ApplyWrite");
    QVERIFY(!write->isEnabled());
    QVERIFY(!SaveScreenshot(dialog, "apply-" + suffix).isEmpty());

    // The first record unticked from the keyboard: its field goes with it.
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0));
    QTest::keyClick(tree->viewport(), Qt::Key_Space);
    QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(keptField->checkState(0), Qt::Unchecked);
    QCOMPARE(keptField->text(5), QString("1000"));

    // Theirs for the conflict, chosen in its box.
    QComboBox* choice = dialog->ChoiceOf(conflictField);
    QVERIFY(choice);
    QCOMPARE(choice->count(), 3);
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Down);
    QTest::keyClick(choice, Qt::Key_Down);
    QCOMPARE(choice->currentData().toInt(), 0);
    QCOMPARE(conflictField->text(5), QString("3000"));
    QVERIFY(write->isEnabled());
    QTest::mouseClick(write, Qt::LeftButton);

    // Exactly the conflicting price and the code byte, as one change naming the patch.
    const QStringList changed = DifferingBytes(before, file.Now());
    QCOMPARE(changed.size(), 3);
    QVERIFY(changed[0].startsWith(QString::number(CodeByte) + ':'));
    QVERIFY(changed[1].startsWith(QString::number(Record(Conflicting) + RecordPrice) + ':'));
    QCOMPARE(window.Main->Document()->TransactionCount(), changes + 1);
    const std::optional<TTransaction> applied = window.Main->Document()->LastTransaction();
    QVERIFY(applied);
    QCOMPARE(applied->Kind, TChangeKind::Apply);
    QCOMPARE(applied->Mods, std::vector<std::string>{"balance.bps"});
    window.Main->JumpTo(PageItem, Conflicting);
    QCOMPARE(window.Find<TSpinner>("UDPrice")->Position(), 3000);

    // Every field changed since the original: the user's price, now theirs.
    window.Trigger("CompareWithOriginal");
    auto* original = window.Main->findChild<TCompareDialog*>();
    QVERIFY(original);
    QVERIFY(QTest::qWaitForWindowExposed(original));
    QTableWidget* table = original->Table();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 1)->text(), QString("06"));
    QCOMPARE(table->item(0, 4)->text(), QString("1000"));
    QCOMPARE(table->item(0, 5)->text(), QString("3000"));
    QVERIFY(!SaveScreenshot(original, "compare-original-" + suffix).isEmpty());
    window.Main->JumpTo(PageJob, 1);
    original->OpenRow(0);
    QCOMPARE(window.Find<QTabWidget>("Pages")->currentIndex(), static_cast<int>(PageItem));
    original->close();

    // One undo takes it all back.
    QVERIFY(window.Main->Document()->Undo());
    QCOMPARE(DifferingBytes(before, file.Now()), QStringList());
}

void TApplyTest::aSecondModAddedConflictsWithTheFirst()
{
    TItemFile file;
    file.Exe.SetU16(Record(Kept) + RecordPrice, 1000);
    fixtures::TExeImage theirs = file.Exe;
    theirs.SetU16(Record(Kept) + RecordPrice, 2000);
    std::vector<uint8_t> patch;
    QVERIFY(EncodeVcdiff(file.Exe.Bytes(), theirs.Bytes(), &patch));
    WriteBytes(file.Dir.Path("a.xdelta"), patch);
    const std::string set = "table,id,name,key,original,current\r\nitems,05,,price,1000,2500\r\n";
    WriteBytes(file.Dir.Path("b.csv"), std::vector<uint8_t>(set.begin(), set.end()));

    TWindow window;
    QVERIFY(file.OpenIn(window));
    window.Prompts->FilesToOpen << QString::fromStdString(file.Dir.Path("a.xdelta").string())
                                << QString::fromStdString(file.Dir.Path("b.csv").string());
    window.Trigger("ApplyPatches");
    auto* dialog = window.Main->findChild<TApplyDialog*>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->Plan().Rows.at(0).Conflict, TApplyConflict::None);
    QTest::mouseClick(dialog->findChild<QPushButton*>("ApplyAddMod"), Qt::LeftButton);
    QCOMPARE(dialog->Plan().Mods.size(), size_t{2});
    QCOMPARE(dialog->Plan().Rows.size(), size_t{1});
    QCOMPARE(dialog->Plan().Rows[0].Conflict, TApplyConflict::BetweenMods);
    QComboBox* choice = dialog->ChoiceOf(dialog->ItemOfRow(0));
    QVERIFY(choice);
    QCOMPARE(choice->count(), 4);  // to choose, keep mine, a.xdelta's, b.csv's
    QVERIFY(choice->itemText(3).contains("b.csv"));
    choice->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(choice, Qt::Key_Down);
    QCOMPARE(dialog->ItemOfRow(0)->text(5), QString("2500"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("ApplyWrite"), Qt::LeftButton);
    const std::optional<TTransaction> applied = window.Main->Document()->LastTransaction();
    QVERIFY(applied);
    QCOMPARE(applied->Mods, (std::vector<std::string>{"a.xdelta", "b.csv"}));
    window.Main->JumpTo(PageItem, Kept);
    QCOMPARE(window.Find<TSpinner>("UDPrice")->Position(), 2500);
}

void TApplyTest::bytesOutsideTheExecutableAreTickedAndWritten_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("other");       // the history's name of a unit no table names
    QTest::addColumn<QString>("imageBytes");  // and its line for bytes of the image
    QTest::newRow("zh-Hans") << static_cast<int>(TEdition::Simplified) << "zh-Hans" << QString("光盘映像的其他数据")
                             << QString("其他数据") << QString("光盘映像 %1（1 字节）");
    QTest::newRow("zh-Hant") << static_cast<int>(TEdition::Traditional) << "zh-Hant" << QString("光碟映像檔的其他資料")
                             << QString("其他資料") << QString("光碟映像 %1（1 位元組）");
}

void TApplyTest::bytesOutsideTheExecutableAreTickedAndWritten()
{
    QFETCH(int, edition);
    QFETCH(QString, suffix);
    TTempDir dir;
    const std::filesystem::path image = dir.Path("game.iso");
    fixtures::TExeImage exe;
    exe.SetU16(Record(Kept) + RecordPrice, 1000);
    TUmdImageMap map;
    QVERIFY(WriteUmdLikeImage(image, {exe.Bytes().begin(), exe.Bytes().end()}, {}, &map));
    const std::vector<uint8_t> before = LoadFileBytes(image);
    // Theirs: a price, a byte of BOOT.BIN and one of the image's system area.
    std::vector<uint8_t> theirs = before;
    const uint64_t price = map.EbootOffset() + Record(Kept) + RecordPrice;
    theirs[price] = 0xD0;  // 2000
    theirs[price + 1] = 0x07;
    const uint64_t bootByte = map.BootOffset() + 5, systemByte = 0x100;
    theirs[bootByte] ^= 0xFF;
    theirs[systemByte] ^= 0x5A;
    std::vector<uint8_t> patch;
    QVERIFY(EncodeVcdiff(before, theirs, &patch));
    WriteBytes(dir.Path("disc.xdelta"), patch);

    TWindow window(static_cast<TEdition>(edition));
    window.Open(image);
    QVERIFY2(window.Main->Data(), qPrintable(window.Prompts->Messages.join('\n')));
    window.Prompts->FilesToOpen << QString::fromStdString(dir.Path("disc.xdelta").string());
    window.Trigger("ApplyPatches");
    auto* dialog = window.Main->findChild<TApplyDialog*>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTreeWidget* tree = dialog->Tree();
    QCOMPARE(tree->topLevelItemCount(), 3);  // the record, then the bytes in file order
    QFETCH(QString, elsewhere);
    const struct {
        uint64_t At;
        QString Region;
    } outside[] = {{systemByte, elsewhere}, {bootByte, QString("BOOT.BIN")}};
    for (size_t r = 0; r < std::size(outside); ++r) {
        QTreeWidgetItem* item = dialog->ItemOfRow(r + 1);
        QVERIFY(item);
        QCOMPARE(item->text(1), QString::number(outside[r].At, 16).toUpper());
        QVERIFY2(item->text(0).endsWith(outside[r].Region), qPrintable(item->text(0)));
        QCOMPARE(item->checkState(0), Qt::Checked);
        QVERIFY(item->flags() & Qt::ItemIsEnabled);
        QVERIFY2(item->text(2).isEmpty(), qPrintable(item->text(2)));  // no word of leaving it out
    }
    QVERIFY(!SaveScreenshot(dialog, "apply-disc-" + suffix).isEmpty());
    auto* write = dialog->findChild<QPushButton*>("ApplyWrite");
    QVERIFY(write->isEnabled());
    QTest::mouseClick(write, Qt::LeftButton);
    QCOMPARE(DifferingBytes(theirs, LoadFileBytes(image)), QStringList());

    // The history calls the units of the image's bytes other data, and
    // lists each by its place in the image.
    TDocument* document = window.Main->Document();
    const std::optional<TTransaction> applied = document->LastTransaction();
    QVERIFY(applied);
    QFETCH(QString, other);
    const TNameTables names = NameTables(static_cast<TEdition>(edition));
    int units = 0;
    for (const TJournalEntry& unit : applied->Entries)
        if (unit.Key == "disc") {
            QCOMPARE(UnitText(unit, names), other);
            ++units;
        }
    QCOMPARE(units, 2);
    THistoryModel history(names, static_cast<TEdition>(edition));
    history.Reset(document->TransactionCount(), TransactionsOf(*document), {});
    const QModelIndex newest = history.index(0, 0);
    QStringList lines;
    for (int r = 0; r < history.rowCount(newest); ++r)
        lines << history.index(r, THistoryModel::ColumnWhat, newest).data().toString();
    QFETCH(QString, imageBytes);
    for (const auto& o : outside)
        QVERIFY2(lines.contains(imageBytes.arg(QString::number(o.At, 16).toUpper())), qPrintable(lines.join('|')));

    // One undo takes all of it back.
    QVERIFY(window.Main->Document()->Undo());
    QCOMPARE(DifferingBytes(before, LoadFileBytes(image)), QStringList());
}

QTEST_MAIN(TApplyTest)
#include "tst_Apply.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// One language per edition: a walk through the window of each edition, by
// object name and the scripted dialogs, that gathers every text it shows —
// menus, every page, the status bar after opening, writes and switches, undo
// and redo, the history, the comparison, imports with errors and with
// warnings, an unreadable workbook, export, the name tables, a refused
// rename, the patch, the find box, the about box, the failures to open, the
// fields' tooltips and the guide — and fails on any English word outside a
// short list (but in the tooltips and the guide, which name columns and keys),
// and in the Traditional edition on any character that only Simplified
// writing uses.

#include "ItemFixture.h"

#include "ui/CompareDialog.h"
#include "ui/ChangeTexts.h"
#include "ui/Controls.h"
#include "ui/EditHistory.h"
#include "ui/HelpGuide.h"
#include "ui/TablesCommands.h"

#include "data/Workbook.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QtTest>

#include <array>
#include <functional>

using namespace ItemOffsets;

namespace {

constexpr int ItemId = 5;  // a weapon: its price is UDPrice

// Latin words the window may show.
const QSet<QString> AllowedWords = {
    // Game terms the form itself shows in Latin letters.
    "HP",
    "MP",
    "JP",
    "Jp",
    "AT",
    "WT",
    "CT",
    "Lv",
    "Speed",
    "Move",
    "Jump",
    "Brave",
    "Faith",
    // The form's own title ("Morvane (PSP) 静态修改器 v1.2") and write time unit ("用时 17ms").
    "Morvane",
    "PSP",
    "v",
    "ms",
    // The program's name, file kinds and the names the game's files have.
    "Quarnel",
    "ISO",
    "EBOOT",
    "BOOT",
    "BIN",
    "CSV",
    "Excel",
    "UTF",
};

// The English words of a text: mnemonics ("(&S)"), paths, file names
// (items.csv, JobNames.txt), worksheet cells (items!C7) and hexadecimal ids
// (1FF, AA, 0xA623) are taken out first.
QStringList EnglishWords(QString text)
{
    static const QRegularExpression paths(R"(\S*[/\\]\S*)");
    static const QRegularExpression files(
        R"([A-Za-z_0-9.\-]+\.(csv|txt|xlsx|iso|bin|xdelta|BIN)\b|[a-z_0-9]+![A-Z]+\d+)");
    static const QRegularExpression token("[A-Za-z0-9_]+");
    static const QRegularExpression hexId("0x[0-9A-F]+|[0-9A-F]*[0-9][0-9A-F]*|[0-9A-F]{2,3}");
    static const QRegularExpression mnemonic(R"(\(&.\)|&(?=\S))");
    static const QRegularExpression letters("[A-Za-z_]+");
    text.replace(mnemonic, " ").replace(paths, " ").replace(files, " ");
    QStringList found;
    for (auto t = token.globalMatch(text); t.hasNext();) {
        const QString whole = t.next().captured();
        if (hexId.match(whole).capturedLength() == whole.size())
            continue;
        // A figure with its unit ("17ms") is its unit.
        for (auto l = letters.globalMatch(whole); l.hasNext();)
            if (const QString w = l.next().captured(); !AllowedWords.contains(w))
                found << w;
    }
    return found;
}

// Everything a widget and its children show: captions, buttons, rows of
// lists and combos, table headers and cells, tabs, menus, titles.
QStringList ShownTexts(QWidget* root)
{
    QStringList texts = {root->windowTitle()};
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            texts << box->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            texts << edit->placeholderText();
        else if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        else if (auto* menu = qobject_cast<QMenu*>(w))
            for (QAction* action : menu->actions())
                texts << action->text();
        else if (auto* bar = qobject_cast<QMenuBar*>(w))
            for (QAction* action : bar->actions())
                texts << action->text();
        const QAbstractItemModel* model = nullptr;
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            model = view->model();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            model = combo->model();
        if (!model)
            continue;
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->headerData(c, Qt::Horizontal).toString();
        // Every row, the rows inside rows (a tree's) too.
        const std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r)
                for (int c = 0; c < model->columnCount(parent); ++c) {
                    const QModelIndex cell = model->index(r, c, parent);
                    texts << cell.data().toString();
                    if (c == 0)
                        rows(cell);
                }
        };
        rows(QModelIndex());
    }
    return texts;
}

void WriteFile(const std::filesystem::path& path, const QByteArray& text)
{
    std::filesystem::create_directories(path.parent_path());
    QFile out(QString::fromStdString(path.string()));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text);
}

// The characters that only Simplified writing uses: those of OpenCC's table
// of Simplified characters whose Traditional forms do not include
// themselves (开 → 開, but 后 → 後 后). Empty when the test was built without
// the table.
const QSet<char32_t>& SimplifiedOnly()
{
    static const QSet<char32_t> set = [] {
        QSet<char32_t> found;
        QFile table(":/opencc/STCharacters.txt");
        if (!table.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() != 2)
                continue;
            const QList<uint> simplified = QString::fromUtf8(parts[0]).toUcs4();
            if (simplified.size() != 1)
                continue;
            bool kept = false;
            for (const QByteArray& form : parts[1].split(' '))
                kept = kept || QString::fromUtf8(form).toUcs4() == simplified;
            if (!kept)
                found.insert(simplified[0]);
        }
        return found;
    }();
    return set;
}

// The characters of a text that only Simplified writing uses, in order.
QString SimplifiedCharacters(const QString& text)
{
    QString found;
    for (char32_t c : text.toUcs4())
        if (SimplifiedOnly().contains(c))
            found += QString::fromUcs4(&c, 1);
    return found;
}

// The texts gathered on the walk, each with where it was seen.
struct TSeen {
    bool Traditional = false;
    QStringList Faults;
    int Texts = 0;

    void Add(const QString& where, const QStringList& texts)
    {
        for (const QString& text : texts) {
            ++Texts;
            if (const QStringList words = EnglishWords(text); !words.isEmpty())
                Faults << QString("%1: %2 in \"%3\"").arg(where, words.join(", "), text);
            AddWriting(where, text);
        }
    }
    // Texts that name keys, files and keys of the keyboard in Latin letters
    // by design (tooltips with the table's column, the guide): their writing only.
    void AddWriting(const QString& where, const QString& text)
    {
        if (const QString simplified = Traditional ? SimplifiedCharacters(text) : QString(); !simplified.isEmpty())
            Faults << QString("%1: Simplified %2 in \"%3\"").arg(where, simplified, text);
    }
};

}  // namespace

class TLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void theCheckSeesEnglish();
    void theCheckSeesSimplifiedCharacters();
    void bytesNoTableNamesAreNamedInTheEditionsWords_data();
    void bytesNoTableNamesAreNamedInTheEditionsWords();
    void everyTextOfTheWindowIsInTheEditionsLanguage_data();
    void everyTextOfTheWindowIsInTheEditionsLanguage();
};

// The check itself: an English word is caught, the allowed ones and the
// names of files, cells and ids pass.
void TLanguageTest::theCheckSeesEnglish()
{
    const struct {
        QString Text;
        QStringList Words;
    } cases[] = {
        {"items.csv:2:price: 70000 is above the largest value", {"price", "is", "above", "the", "largest", "value"}},
        {"开关 brave_faith_kept", {"brave_faith_kept"}},
        {"职业能力 jobs 05", {"jobs"}},
        {"items.csv 第 2 行「售价」：70000 大于最大值 32767", {}},
        {"items!C7「编号」：1FF 不是数字", {}},
        {"写入完毕! 用时 17ms", {}},
        {"无法定位ISO数据!\n映像中没有名为 EBOOT.BIN 的文件 /tmp/a b/game.iso", {}},
        {"JobNames.txt 第 3 行: 名称过长", {}},
    };
    for (const auto& c : cases)
        QVERIFY2(EnglishWords(c.Text) == c.Words, qPrintable(c.Text + ": " + EnglishWords(c.Text).join(",")));
}

// The check of the Traditional texts: characters only Simplified writing
// uses are caught, characters both writings share pass.
void TLanguageTest::theCheckSeesSimplifiedCharacters()
{
#ifndef QUARNEL_ST_CHARACTERS
    QSKIP("built without OpenCC's STCharacters table: the Traditional walk checks no characters");
#endif
    QVERIFY2(SimplifiedOnly().size() > 2000, qPrintable(QString::number(SimplifiedOnly().size())));
    const struct {
        QString Text;
        QString Simplified;
    } cases[] = {
        {"#1 首次打开时的密猎表转换", "开时猎转换"},
        {"#1 首次開啟時的密獵表轉換", ""},
        {"撤销 #12 职业能力 05", "销职业"},
        {"復原 #12 職業能力 05 皇后 台 只 里面", ""},
        {"导出补丁已取消。", "导补"},
        {"匯出修補檔已取消。", ""},
    };
    for (const auto& c : cases)
        QVERIFY2(SimplifiedCharacters(c.Text) == c.Simplified,
                 qPrintable(c.Text + ": " + SimplifiedCharacters(c.Text)));
}

// Bytes of the executable no table names (no walk through the window
// writes any) are named by the history in the edition's words.
void TLanguageTest::bytesNoTableNamesAreNamedInTheEditionsWords_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("named");
    QTest::newRow("zh-Hans") << static_cast<int>(TEdition::Simplified) << "其他数据";
    QTest::newRow("zh-Hant") << static_cast<int>(TEdition::Traditional) << "其他資料";
}

void TLanguageTest::bytesNoTableNamesAreNamedInTheEditionsWords()
{
    QFETCH(int, edition);
    QFETCH(QString, named);
    TWindow window(static_cast<TEdition>(edition));
    TTransaction change;
    change.Sequence = 5;
    change.Entries.push_back({"code", -1, 0x100, 1, {{0x100, {1}, {2}}}});
    QCOMPARE(DescribeChange(change, {}, &window.Main->Names()), "#5 " + named);
    QCOMPARE(UnitText(change.Entries[0], window.Main->Names()), named);
}

void TLanguageTest::everyTextOfTheWindowIsInTheEditionsLanguage_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("zh-Hans") << static_cast<int>(TEdition::Simplified);
    QTest::newRow("zh-Hant") << static_cast<int>(TEdition::Traditional);
}

void TLanguageTest::everyTextOfTheWindowIsInTheEditionsLanguage()
{
    QFETCH(int, edition);
    TItemFile file;
    file.Exe.SetU16(Record(ItemId) + RecordPrice, 1000);
    TWindow window(static_cast<TEdition>(edition));
    TScriptedPrompts& prompts = *window.Prompts;
    TSeen seen;
    seen.Traditional = static_cast<TEdition>(edition) == TEdition::Traditional;
    auto status = [&](const QString& when) { seen.Add("status bar " + when, {window.Main->StatusText()}); };
    auto messages = [&](const QString& when) {
        seen.Add(when, prompts.Messages);
        prompts.Messages.clear();
    };

    // The failures to open: no such file, a file of no known kind, an image
    // that is no disc image, an image without the executable.
    for (const auto& [name, bytes] : {std::pair<const char*, QByteArray>{"missing.iso", {}},
                                      {"notes.txt", "notes"},
                                      {"broken.iso", QByteArray(70000, 'x')}}) {
        if (!bytes.isEmpty())
            WriteFile(file.Dir.Path(name), bytes);
        window.Open(file.Dir.Path(name));
    }
    messages("open failures");

    // The file as the game ships it: the open converts it, the history's
    // first change.
    file.Exe.MakeUnconverted(std::array<uint16_t, 48>{});
    QVERIFY(file.OpenIn(window));
    const std::filesystem::path original = file.Dir.Path("original.bin");
    std::filesystem::copy_file(file.Path, original);
    status("after opening");

    // Every page, then the whole window with its menus.
    for (int page = 0; page < PageCount; ++page)
        window.ShowPage(page);
    seen.Add("window", ShownTexts(window.Main.get()));
    // The fields' tooltips, and the guide.
    for (QWidget* w : window.Main->findChildren<QWidget*>()) {
        seen.AddWriting("tooltip", w->toolTip());
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int row = 0; row < list->count(); ++row)
                seen.AddWriting("tooltip", list->item(row)->toolTip());
    }
    seen.AddWriting("guide", THelpGuide::Text());
    for (QMenu* menu : window.Main->findChildren<QMenu*>())
        seen.Add("menu", ShownTexts(menu));

    // A write, a switch, undo and redo.
    window.Main->JumpTo(PageItem, ItemId);
    window.TypeValue("UDPrice", 1234);
    window.Write();
    status("after a write");
    window.ShowPage(PageSpecial);
    window.Find<QCheckBox>("CheckBF")->click();
    window.Write();
    status("after a switch");
    window.Trigger("UndoAction");
    status("after undo");
    window.Trigger("RedoAction");
    status("after redo");
    messages("write, switch, undo, redo");

    // The history of those changes.
    window.Trigger("HistoryAction");
    QWidget* history = window.Main->findChild<QWidget*>("HistoryDialog");
    QVERIFY(history);
    QTreeView* changes = window.Main->findChild<QTreeView*>("HistoryTree");
    QVERIFY(changes && changes->model()->rowCount() >= 3);
    changes->expandAll();
    seen.Add("history", ShownTexts(history));
    QVERIFY(!SaveScreenshot(history, QString("language-history-") + QTest::currentDataTag()).isEmpty());
    history->close();

    // The comparison with the file before the changes.
    prompts.FilesToOpen << QString::fromStdString(original.string());
    window.Trigger("CompareFiles");
    auto* commands = window.Main->findChild<TTablesCommands*>();
    QVERIFY(commands && commands->Comparison());
    QVERIFY(commands->Comparison()->findChild<QTableWidget*>("CompareTable")->rowCount() >= 2);
    seen.Add("compare", ShownTexts(commands->Comparison()));
    QVERIFY(!SaveScreenshot(commands->Comparison(), QString("language-compare-") + QTest::currentDataTag()).isEmpty());
    commands->Comparison()->close();
    messages("compare");

    // Export, then imports: one with an error of most kinds a table file can
    // hold (the cells in Chinese: what a user wrote is shown as written), one
    // with a warning (answered No).
    prompts.FoldersToChoose << QString::fromStdString(file.Dir.Path("export").string());
    std::filesystem::create_directories(file.Dir.Path("export"));
    window.Trigger("ExportTables");
    messages("export");
    WriteFile(file.Dir.Path("bad") / "items.csv",
              "id,name,price,weapon.melee,power,phys_evade\r\n"
              "甲,,1,0,0,\r\n"
              "01,,70000,2,-1,5\r\n"
              "01,,1,0,0,\r\n"
              "02,,便宜,0,0,\r\n"
              "03,,1\"x,0,0,\r\n"
              "04,,1\r\n");
    WriteFile(file.Dir.Path("bad") / "jobs.csv", "id,價錢,move,move\r\n01,1,1,1\r\n");
    WriteFile(file.Dir.Path("bad") / "poach.csv", "poach1\r\n1.00E+00\r\n");
    WriteFile(file.Dir.Path("bad") / "learn_sets.csv",
              "id,slot1,slot2,slot3\r\n1.00E+00,,,\r\n01,200,1.00E+00,火焰\r\n");
    WriteFile(file.Dir.Path("bad") / "notes.csv", "a\r\n");
    WriteFile(file.Dir.Path("bad") / "skills.csv", "\"id\r\n");
    WriteFile(file.Dir.Path("bad") / "special.csv", "");
    prompts.FoldersToChoose << QString::fromStdString(file.Dir.Path("bad").string());
    window.Trigger("ImportTables");
    QCOMPARE(prompts.Messages.size(), 1);
    QVERIFY2(prompts.Messages.last().count('\n') >= 17, qPrintable(prompts.Messages.last()));
    {
        // As the message box shows it, to be looked at.
        QVERIFY(!prompts.Warnings.isEmpty() && prompts.Warnings.last() == prompts.Messages.last());
        QMessageBox box(QMessageBox::Warning, QString(), prompts.Messages.last(), QMessageBox::Ok, window.Main.get());
        box.show();
        QVERIFY(!SaveScreenshot(&box, QString("language-import-errors-") + QTest::currentDataTag()).isEmpty());
    }
    messages("import with errors");
    WriteFile(file.Dir.Path("renamed") / "items.csv", "id,price\r\n05 新名字,2345\r\n");
    prompts.FoldersToChoose << QString::fromStdString(file.Dir.Path("renamed").string());
    prompts.Answers << false;
    window.Trigger("ImportTables");
    QCOMPARE(prompts.Questions, 1);
    messages("import with a warning");
    // The same import written: the status bar, the menus and the history
    // name it.
    prompts.FoldersToChoose << QString::fromStdString(file.Dir.Path("renamed").string());
    prompts.Answers << true;
    window.Trigger("ImportTables");
    QCOMPARE(prompts.Questions, 2);
    messages("import written");
    status("after an import");
    for (QMenu* menu : window.Main->findChildren<QMenu*>())
        seen.Add("menu after an import", ShownTexts(menu));

    // A workbook that is none.
    if (WorkbookSupported()) {
        WriteFile(file.Dir.Path("notes.xlsx"), "notes");
        prompts.FormatsToChoose << TTableFormat::Workbook;
        prompts.FilesToOpen << QString::fromStdString(file.Dir.Path("notes.xlsx").string());
        window.Trigger("ImportTables");
        QCOMPARE(prompts.Messages.size(), 1);
        messages("unreadable workbook");
    }

    // The name tables: export, and a rename refused as too long.
    prompts.FoldersToChoose << QString::fromStdString(file.Dir.Path("names").string());
    std::filesystem::create_directories(file.Dir.Path("names"));
    window.Trigger("ExportNames");
    window.ShowPage(PageItem);
    prompts.TextsToEnter = {QString(81, QChar(0x540D))};
    QTest::keyClick(window.Find<TListBox>("ItemList"), Qt::Key_F2);
    messages("name tables");

    // The patch: refused over the file it is made from, then written; the
    // find box, the about box.
    const std::vector<uint8_t> beforePatch = file.Now();
    prompts.FilesToSave << QString::fromStdString(file.Path.string());
    window.Trigger("ExportPatchAction");
    QCOMPARE(prompts.Messages.size(), 1);
    QVERIFY(file.Now() == beforePatch);
    messages("patch over its own file");
    prompts.FilesToSave << QString::fromStdString(file.Dir.Path("game.xdelta").string());
    prompts.Answers << true;
    window.Trigger("ExportPatchAction");
    status("after the patch");
    messages("patch");
    window.Trigger("Find1");
    seen.Add("find", ShownTexts(window.Main.get()));
    window.Trigger("A1");
    messages("about");

    // Back to the original, which closes the file; opened again, its history
    // names every kind of change.
    prompts.Answers << true;
    window.Main->History()->RevertAll();
    QVERIFY(!window.Main->Document());
    messages("return to the original");
    window.Open(file.Path);
    QVERIFY(window.Main->Document());
    window.Trigger("HistoryAction");
    QVERIFY(changes = window.Main->findChild<QTreeView*>("HistoryTree"));
    QVERIFY(changes->model()->rowCount() >= 7);
    changes->expandAll();
    seen.Add("history after the return", ShownTexts(window.Main->findChild<QWidget*>("HistoryDialog")));
    messages("opened again");

    QVERIFY(seen.Texts > 1000);
    for (const QString& fault : seen.Faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(seen.Faults.isEmpty(),
             qPrintable(QString("%1 texts in another language or writing").arg(seen.Faults.size())));
}

QTEST_MAIN(TLanguageTest)
#include "tst_Language.moc"

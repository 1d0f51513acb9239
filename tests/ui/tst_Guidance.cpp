// SPDX-License-Identifier: GPL-3.0-or-later
// What the window offers a newcomer: every list page shows its first record
// after an open (no grey form until a click), every bound field tells in its
// tooltip what it is and where its bits lie in the file, and 帮助 (F1) opens a
// short guide in the edition's language.

#include "ItemFixture.h"
#include "support/PageFixture.h"

#include "data/Captions.h"
#include "data/Schema.h"
#include "tests/fixtures/IsoBuilder.h"
#include "ui/Binder.h"
#include "ui/Controls.h"
#include "ui/HelpGuide.h"
#include "ui/Page.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QWindow>

#include <bit>

namespace {

std::vector<uint8_t> BytesOf(const fixtures::TExeImage& exe) { return {exe.Bytes().begin(), exe.Bytes().end()}; }

// The numbers of a tooltip: "文件中的值: 0x2A（42）" and "位置: 0x0 + 0x271A2C = 0x271A2C".
struct TTipNumbers {
    bool Found = false;
    int64_t Raw = 0;
    int64_t Base = 0;
    int64_t Exe = 0;
    int64_t Position = 0;
};

TTipNumbers ReadTip(const QString& tip)
{
    TTipNumbers n;
    const QRegularExpressionMatch value = QRegularExpression(": 0x([0-9A-F]+)[（(]").match(tip);
    const QRegularExpressionMatch where =
        QRegularExpression("0x([0-9A-F]+) \\+ 0x([0-9A-F]+) = 0x([0-9A-F]+)").match(tip);
    if (!value.hasMatch() || !where.hasMatch())
        return n;
    n.Found = true;
    n.Raw = value.captured(1).toLongLong(nullptr, 16);
    n.Base = where.captured(1).toLongLong(nullptr, 16);
    n.Exe = where.captured(2).toLongLong(nullptr, 16);
    n.Position = where.captured(3).toLongLong(nullptr, 16);
    return n;
}

// A bound control and the field it shows. Row -1: the control itself; else
// a row of a check list.
struct TTipCase {
    const char* Name;
    int Page;
    int Id;  // the record to show (-1: the first row, as the open leaves it)
    const char* Control;
    int Row;
    const char* Table;
    const char* Part;
    const char* Field;
    uint32_t Unit;  // the unit's offset in the executable, written out from the file format
};

const TTipCase TipCases[] = {
    {"job move (spinner)", PageJob, -1, "UDMove", -1, "jobs", "job", "move", 2561388 + 49 * 1},
    {"job skill set (combo)", PageJob, -1, "SelASkill", -1, "jobs", "job", "skill_set", 2561388 + 49 * 1},
    {"job equipment (check row)", PageJob, 3, "SelEquip", 10, "jobs", "job", "", 2561388 + 49 * 3},
    {"item price (two bytes)", PageItem, 5, "UDPrice", -1, "items", "item", "price", ItemOffsets::Record(5)},
    {"item of the second block", PageItem, 260, "UDPrice", -1, "items", "item", "price", ItemOffsets::Record(260)},
};

}  // namespace

class TGuidanceTest : public QObject {
    Q_OBJECT

private slots:
    void firstRecordShownAfterOpen_data();
    void firstRecordShownAfterOpen();
    void selectionKeptOnReopen();
    void tooltipsTellWhereFieldsLie_data();
    void tooltipsTellWhereFieldsLie();
    void learnSlotTipNamesItsNinthBit();
    void everyFieldShownHasItsTip_data();
    void everyFieldShownHasItsTip();
    void guideOpensWithF1_data();
    void guideOpensWithF1();
};

void TGuidanceTest::firstRecordShownAfterOpen_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("list");
    QTest::newRow("job") << int(PageJob) << "JobList";
    QTest::newRow("learn") << int(PageLearn) << "LearnList";
    QTest::newRow("jp") << int(PageJp) << "JpList";
    QTest::newRow("skill") << int(PageSkill) << "SkillList";
    QTest::newRow("item") << int(PageItem) << "ItemList";
    QTest::newRow("item attributes") << int(PageItemSt) << "ItemSList";
    QTest::newRow("poach") << int(PageHunt) << "HuntList";
}

// Right after the open, and on a page first seen after it: the first row is
// selected, its record shown and Write and Restore usable.
void TGuidanceTest::firstRecordShownAfterOpen()
{
    QFETCH(int, page);
    QFETCH(QString, list);
    TOpenedExe exe(fixtures::TExeImage{});
    QVERIFY(exe.Opened());
    TWindow& window = exe.Window;
    if (page != PageJob)
        window.ShowPage(page);
    auto* rows = window.Find<TListBox>(qPrintable(list));
    QCOMPARE(rows->Row(), 0);
    QVERIFY(window.Main->Page(page)->ShowsRecord());
    QVERIFY(window.Find<QPushButton>("BtnWrite")->isEnabled());
    QVERIFY(window.Find<QPushButton>("BtnRestore")->isEnabled());
    // Looking writes nothing.
    QCOMPARE(exe.FileBytes(), BytesOf(fixtures::TExeImage{}));
}

// A row the user chose stays chosen through another open; a closed file
// leaves nothing selected (and no tooltip of its values), and the next open
// starts at the first row again.
void TGuidanceTest::selectionKeptOnReopen()
{
    TOpenedExe exe(fixtures::TExeImage{});
    QVERIFY(exe.Opened());
    TWindow& window = exe.Window;
    window.ClickRow("JobList", 4);
    window.Open(exe.File());
    auto* jobs = window.Find<TListBox>("JobList");
    QCOMPARE(jobs->Row(), 4);
    QVERIFY(!window.Find<QWidget>("UDMove")->toolTip().isEmpty());
    window.Trigger("C1");
    QCOMPARE(jobs->Row(), -1);
    // Nothing of the closed file stays, in the tooltips neither.
    QVERIFY(window.Find<QWidget>("UDMove")->toolTip().isEmpty());
    QVERIFY(window.Find<TCheckList>("SelEquip")->item(0)->toolTip().isEmpty());
    QVERIFY(!window.Find<QPushButton>("BtnWrite")->isEnabled());
    window.Open(exe.File());
    QCOMPARE(jobs->Row(), 0);
    QVERIFY(window.Main->Page(PageJob)->ShowsRecord());
}

void TGuidanceTest::tooltipsTellWhereFieldsLie_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<bool>("image");
    QTest::addColumn<int>("tipCase");
    for (TEdition edition : {TEdition::Simplified, TEdition::Traditional})
        for (bool image : {false, true})
            for (int i = 0; i < int(std::size(TipCases)); ++i)
                QTest::addRow("%s-%s-%s", EditionTag(edition), image ? "image" : "executable", TipCases[i].Name)
                    << int(edition) << image << i;
}

// The tooltip names the field in the edition's words, its range, the value
// the file holds there, and its position as the executable's place in the
// file plus the offset in the executable: the file's bytes at that position
// hold the value shown.
void TGuidanceTest::tooltipsTellWhereFieldsLie()
{
    QFETCH(int, edition);
    QFETCH(bool, image);
    QFETCH(int, tipCase);
    const TTipCase& c = TipCases[tipCase];
    TTempDir dir;
    TWindow window(static_cast<TEdition>(edition));
    const fixtures::TExeImage exe;
    std::filesystem::path file = dir.Path("EBOOT.BIN");
    int64_t base = 0;
    if (image) {
        file = dir.Path("game.iso");
        TUmdImageMap map;
        QVERIFY(WriteUmdLikeImage(file, BytesOf(exe), {}, &map));
        base = static_cast<int64_t>(map.EbootOffset());
        QVERIFY(base > 0);
    } else {
        QVERIFY(exe.WriteTo(file));
    }
    window.Open(file);
    QVERIFY2(window.Main->Data(), qPrintable(window.Prompts->Messages.join('\n')));
    window.ShowPage(c.Page);
    if (c.Id >= 0)
        window.Main->JumpTo(c.Page, c.Id);

    const TPartDef& part = SchemaPart(c.Table, c.Part);
    QString tip;
    const TFieldDef* field = nullptr;
    bool shownTicked = false;
    if (c.Row < 0) {
        auto* control = window.Find<QWidget>(c.Control);
        QVERIFY(control);
        tip = control->toolTip();
        field = part.Field(c.Field);
    } else {
        auto* list = window.Find<TCheckList>(c.Control);
        QVERIFY(list);
        tip = list->item(c.Row)->toolTip();
        shownTicked = list->Checked(c.Row);
        field = part.Field(GroupKeys(part, "equip").at(static_cast<size_t>(c.Row)));
    }
    QVERIFY(field);
    const TTipNumbers n = ReadTip(tip);
    QVERIFY2(n.Found, qPrintable(tip));
    QVERIFY2(tip.startsWith(QString::fromStdString(ColumnCaption(c.Table, field->Key, static_cast<TEdition>(edition)))),
             qPrintable(tip));
    QVERIFY2(tip.contains(QString::number(field->Max)) || tip.contains(QString::number(field->Max, 16).toUpper()),
             qPrintable(tip));
    QCOMPARE(n.Base, base);
    QCOMPARE(n.Exe, int64_t(c.Unit) + field->Offset);
    QCOMPARE(n.Position, base + n.Exe);

    // The file's bits there are the value the tooltip and the control show.
    const std::vector<uint8_t> bytes = LoadFileBytes(file);
    QVERIFY(n.Position + field->Width <= int64_t(bytes.size()));
    const auto at = static_cast<size_t>(n.Position);
    const int word = field->Width == 2 ? bytes[at] | (bytes[at + 1] << 8) : bytes[at];
    const int stored = (word & field->Mask) >> std::countr_zero(static_cast<unsigned>(field->Mask));
    QCOMPARE(n.Raw, int64_t(stored));
    if (c.Row >= 0)
        QCOMPARE(shownTicked, stored != 0);
    else if (auto* spinner = qobject_cast<TSpinner*>(window.Find<QWidget>(c.Control)))
        QCOMPARE(spinner->Position(), stored);

    // Hovering shows it: the help event a pause of the mouse sends.
    if (c.Row < 0) {
        auto* control = window.Find<QWidget>(c.Control);
        const QPoint inside = control->rect().center();
        QHelpEvent hover(QEvent::ToolTip, inside, control->mapToGlobal(inside));
        QCoreApplication::sendEvent(control, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tip);
        if (tipCase == 0 && !image) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible())
                    QVERIFY(!SaveScreenshot(top, QString("tooltip-%1").arg(EditionTag(static_cast<TEdition>(edition))))
                                 .isEmpty());
        }
        QToolTip::hideText();
    }
}

// A learn-table skill id has a ninth bit elsewhere in the set: the tooltip
// names that byte too, and the id it shows is the low byte plus 256 when
// the bit is set.
void TGuidanceTest::learnSlotTipNamesItsNinthBit()
{
    TOpenedExe exe(fixtures::TExeImage{});
    QVERIFY(exe.Opened());
    TWindow& window = exe.Window;
    window.ShowPage(PageLearn);
    const QString tip = window.Find<QWidget>("SelLearn1")->toolTip();
    const TTipNumbers n = ReadTip(tip);
    QVERIFY2(n.Found, qPrintable(tip));
    // The second line of the form "0x… + 0x…" names the ninth bit: its
    // offset and, last on the line, its mask.
    QStringList placed;
    for (const QString& line : tip.split('\n'))
        if (line.contains(QRegularExpression("0x[0-9A-F]+ \\+ 0x[0-9A-F]+")))
            placed << line;
    QCOMPARE(placed.size(), 2);
    const QRegularExpressionMatch ninth =
        QRegularExpression("0x0 \\+ 0x([0-9A-F]+).*0x([0-9A-F]+)$").match(placed.at(1));
    QVERIFY2(ninth.hasMatch(), qPrintable(tip));
    const std::vector<uint8_t> bytes = exe.FileBytes();
    const size_t highAt = ninth.captured(1).toULongLong(nullptr, 16);
    const int highMask = ninth.captured(2).toInt(nullptr, 16);
    // In the same 25-byte set, another byte.
    const auto distance = static_cast<int64_t>(highAt) - n.Position;
    QVERIFY2(distance != 0 && distance > -25 && distance < 25, qPrintable(tip));
    const int id = bytes[static_cast<size_t>(n.Position)] + ((bytes[highAt] & highMask) ? 256 : 0);
    QVERIFY2(tip.contains(QString("（%1）").arg(id)), qPrintable(tip));
}

void TGuidanceTest::everyFieldShownHasItsTip_data() { AddEditionRows(); }

// Every value control of every panel (each kind of skill and item
// included) and every row of its check lists has a tooltip that places it
// in the file; the switches of the special page, which are code patches
// rather than fields, are left to their captions.
void TGuidanceTest::everyFieldShownHasItsTip()
{
    QFETCH(int, edition);
    TOpenedExe exe(fixtures::TExeImage{}, static_cast<TEdition>(edition));
    QVERIFY(exe.Opened());
    TWindow& window = exe.Window;
    const struct {
        int Page;
        int Id;  // -1: the first row, as the open leaves it
    } shown[] = {{PageJob, -1},    {PageLearn, -1},  {PageJp, -1},     {PageSkill, 10},  {PageSkill, 368},
                 {PageSkill, 382}, {PageSkill, 394}, {PageSkill, 406}, {PageSkill, 414}, {PageSkill, 422},
                 {PageItem, 1},    {PageItem, 130},  {PageItem, 150},  {PageItem, 241},  {PageItemSt, -1},
                 {PageHunt, -1},   {PageSpecial, -1}};
    const QStringList switches = {"CheckBF", "CheckY1", "CheckY2"};
    QStringList missing;
    int tips = 0;
    for (const auto& s : shown) {
        window.ShowPage(s.Page);
        if (s.Id >= 0)
            window.Main->JumpTo(s.Page, s.Id);
        QWidget* page = window.Main->Page(s.Page);
        const auto check = [&](const QString& what, const QString& tip) {
            ++tips;
            if (!ReadTip(tip).Found)
                missing << QString("%1 %2 %3: \"%4\"").arg(PageTitle(s.Page)).arg(s.Id).arg(what, tip);
        };
        for (QWidget* control : page->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(page) || switches.contains(control->objectName()))
                continue;
            if (qobject_cast<TSpinner*>(control) || qobject_cast<TComboList*>(control) ||
                (qobject_cast<QCheckBox*>(control) && static_cast<QCheckBox*>(control)->isCheckable()))
                check(control->objectName(), control->toolTip());
            else if (auto* list = qobject_cast<TCheckList*>(control))
                for (int row = 0; row < list->count(); ++row)
                    if (!list->item(row)->isHidden() && (list->item(row)->flags() & Qt::ItemIsUserCheckable))
                        check(QString("%1 row %2").arg(list->objectName()).arg(row), list->item(row)->toolTip());
        }
    }
    QVERIFY2(tips > 300, qPrintable(QString::number(tips)));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
}

void TGuidanceTest::guideOpensWithF1_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("menu");
    QTest::newRow("zh-Hans") << int(TEdition::Simplified) << "帮助(&H)";
    QTest::newRow("zh-Hant") << int(TEdition::Traditional) << "說明(&H)";
}

// F1 (and 帮助 → 使用说明) opens the guide beside the window, which stays
// usable; a second F1 brings the same guide forward. The guide names the
// commands as the edition's window shows them.
void TGuidanceTest::guideOpensWithF1()
{
    QFETCH(int, edition);
    QFETCH(QString, menu);
    TWindow window(static_cast<TEdition>(edition));
    QMenu* help = window.Main->findChild<QMenu*>("Help1");
    QVERIFY(help);
    QCOMPARE(help->title(), menu);
    QVERIFY(window.Main->menuBar()->actions().contains(help->menuAction()));

    QTest::keyClick(window.Main->windowHandle(), Qt::Key_F1);
    auto* guide = window.Main->findChild<THelpGuide*>("HelpGuide");
    QVERIFY(guide);
    QTRY_VERIFY(guide->isVisible());
    QVERIFY(!guide->isModal());
    const QString text = guide->findChild<QTextBrowser*>("GuideText")->toPlainText();
    // A command's caption without its mnemonic and dots: "打开(&O)" is 打开.
    const auto caption = [](QString t) { return t.remove(QRegularExpression("\\(&.\\)|&|…")).trimmed(); };
    QStringList words{"quarnel-journal", "Ctrl+Z", "F1"};
    for (const char* name : {"File1", "Edit1"})
        words << caption(window.Main->findChild<QMenu*>(name)->title());
    for (const char* name : {"O1", "HistoryAction", "ExportPatchAction"})
        words << caption(window.Main->findChild<QAction*>(name)->text());
    for (const char* name : {"BtnWrite", "BtnRestore"})
        words << caption(window.Find<QPushButton>(name)->text());
    words << caption(QCoreApplication::translate("TEditHistory", "撤销(&U)"))
          << caption(QCoreApplication::translate("THistoryDialog", "全部还原"));
    for (const QString& word : words)
        QVERIFY2(text.contains(word), qPrintable(word + " missing from:\n" + text));
    QVERIFY(!SaveScreenshot(guide, QString("guide-%1").arg(EditionTag(static_cast<TEdition>(edition)))).isEmpty());

    guide->close();
    QVERIFY(!guide->isVisible());
    window.Trigger("Guide1");
    QTRY_VERIFY(guide->isVisible());
    QCOMPARE(window.Main->findChildren<THelpGuide*>().size(), 1);
}

QTEST_MAIN(TGuidanceTest)
#include "tst_Guidance.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The window opens at its designed size and place and may grow: the record
// lists take the room, every panel keeps its form, nothing is cut or overlaps.
// ctest runs this program at QT_SCALE_FACTOR 1, 1.5 and 2; the pictures of
// every page are saved to be looked at.

#include "support/PageFixture.h"

#include "ui/Controls.h"
#include "ui/Page.h"

#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

namespace {

constexpr QSize Grown(1200, 800);

QString ScaleTag()
{
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    return "x" + scale;
}

const char* EditionTag(TEdition edition) { return edition == TEdition::Simplified ? "zh-Hans" : "zh-Hant"; }

// One panel of a page, shown with a record: the page's list, the id to
// select (-1: the list's first row) and the panel's inner list, if any.
struct TShown {
    int Page;
    const char* List;
    int Id;
    const char* Panel;
    const char* InnerList;
};

const TShown Shown[] = {
    {PageJob, "JobList", -1, "JobPanel", nullptr},
    {PageLearn, "LearnList", -1, "LearnPanel", "OrgJobList"},
    {PageJp, "JpList", -1, "JpPanel", nullptr},
    {PageSkill, "SkillList", 10, "SkillPanel", nullptr},
    {PageSkill, "SkillList", 368, "SkillIPanel", nullptr},
    {PageSkill, "SkillList", 382, "SkillTPanel", nullptr},
    {PageSkill, "SkillList", 394, "SkillJPanel", nullptr},
    {PageSkill, "SkillList", 406, "SkillChPanel", nullptr},
    {PageSkill, "SkillList", 414, "SkillCaPanel", nullptr},
    {PageSkill, "SkillList", 422, "SkillPPanel", nullptr},
    {PageItem, "ItemList", 1, "ItemWPanel", nullptr},
    {PageItem, "ItemList", 130, "ItemSPanel", nullptr},
    {PageItem, "ItemList", 150, "ItemAPanel", nullptr},
    {PageItem, "ItemList", 241, "ItemIPanel", nullptr},
    {PageItemSt, "ItemSList", -1, "ItemStPanel", "ItemSrcList"},
    {PageHunt, "HuntList", -1, "HuntPanel", nullptr},
    {PageSpecial, nullptr, -1, "SheetSpecial", nullptr},
};

// The smallest rectangle around a container's visible children.
QRect ChildrenBounds(const QWidget* container)
{
    QRect bounds;
    for (const QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !child->isHidden())
            bounds = bounds.united(child->geometry());
    return bounds;
}

}  // namespace

class TResizeTest : public QObject {
    Q_OBJECT

private slots:
    void opensAtItsSizeAndGrows();
    void pagesGrow_data();
    void pagesGrow();
};

void TResizeTest::opensAtItsSizeAndGrows()
{
    TWindow window;
    TMain& main = *window.Main;
    // Client area 701 x 401 under the menu bar, at the designed place.
    QCOMPARE(main.centralWidget()->width(), 701);
    QCOMPARE(main.centralWidget()->height() + main.statusBar()->height(), 401);
    QCOMPARE(main.pos(), QPoint(192, 114));
    // Resizable and maximizable, not smaller than the opening size.
    QVERIFY(main.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!(main.windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(main.minimumSize(), main.size());
    QVERIFY(main.maximumWidth() >= Grown.width() && main.maximumHeight() >= Grown.height());

    main.resize(Grown);
    QTRY_COMPARE(main.size(), Grown);
    auto* pages = window.Find<QTabWidget>("Pages");
    QCOMPARE(pages->geometry(), main.centralWidget()->rect());
    // The buttons keep their distance from the right edge, over the tab row,
    // clear of the last tab.
    const int right = main.centralWidget()->width();
    auto* write = window.Find<QPushButton>("BtnWrite");
    auto* restore = window.Find<QPushButton>("BtnRestore");
    QCOMPARE(write->geometry(), QRect(right - 157, 0, 75, 17));
    QCOMPARE(restore->geometry(), QRect(right - 77, 0, 75, 17));
    const QRect lastTab = pages->tabBar()->tabRect(pages->count() - 1);
    QVERIFY2(lastTab.right() < write->x(), qPrintable(QString("the last tab ends at %1").arg(lastTab.right())));

    main.showMaximized();
    QTRY_VERIFY(main.isMaximized());
}

void TResizeTest::pagesGrow_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("shown");
    for (TEdition edition : {TEdition::Simplified, TEdition::Traditional})
        for (int i = 0; i < int(std::size(Shown)); ++i)
            QTest::addRow("%s-%s", EditionTag(edition), Shown[i].Panel) << int(edition) << i;
}

// Each panel on the opening size and grown: the page's list (and an inner
// list) takes the extra room, the panel fills the rest and keeps its form,
// and no control of it sticks out, overlaps another or cuts its text.
void TResizeTest::pagesGrow()
{
    QFETCH(int, edition);
    QFETCH(int, shown);
    const TShown& s = Shown[shown];
    TOpenedExe exe(fixtures::TExeImage(), static_cast<TEdition>(edition));
    QVERIFY(exe.Opened());
    TWindow& window = exe.Window;
    window.ShowPage(s.Page);
    TListBox* list = s.List ? window.Find<TListBox>(s.List) : nullptr;
    if (s.Id >= 0) {
        window.Main->JumpTo(s.Page, s.Id);
    } else if (list) {
        window.ClickRow(s.List, 0);
    }
    auto* panel = window.Find<QWidget>(s.Panel);
    QVERIFY(panel && panel->isVisible());
    QWidget* page = window.Main->Page(s.Page);
    const QString name = QString("resize-%1-%2-%3").arg(ScaleTag(), EditionTag(static_cast<TEdition>(edition)), s.Panel);

    // The picture first: drawing the window delivers the pending resize
    // events of the controls on hidden inner tabs.
    QVERIFY(!SaveScreenshot(window.Main.get(), name + "-opening").isEmpty());
    QStringList faults = LayoutFaults(page);
    QVERIFY2(faults.isEmpty(), qPrintable("opening size:\n" + faults.join('\n')));
    const QRect panelForm = ChildrenBounds(panel);
    const QSize pageBefore = page->size();
    const QRect listBefore = list ? list->geometry() : QRect();
    auto* inner = s.InnerList ? window.Find<TListBox>(s.InnerList) : nullptr;
    const QRect innerBefore = inner ? inner->geometry() : QRect();

    window.Main->resize(Grown);
    QTRY_COMPARE(window.Main->size(), Grown);
    const int taller = page->height() - pageBefore.height();
    const int wider = page->width() - pageBefore.width();
    QCOMPARE(taller, Grown.height() - window.Main->minimumHeight());
    QCOMPARE(wider, Grown.width() - window.Main->minimumWidth());
    if (list) {
        // The list keeps its place at the left edge and takes every pixel of
        // height; wider too, but at most twice the form's 201 pixels. The
        // panel takes the rest.
        QCOMPARE(listBefore, QRect(0, 0, 201, pageBefore.height()));
        QCOMPARE(list->pos(), QPoint(0, 0));
        QCOMPARE(list->height(), page->height());
        QVERIFY2(list->width() > listBefore.width() && list->width() <= 2 * 201,
                 qPrintable(QString("list width %1").arg(list->width())));
        QCOMPARE(panel->geometry(), QRect(list->width(), 0, page->width() - list->width(), page->height()));
    }
    if (inner)
        QCOMPARE(inner->height(), innerBefore.height() + taller);
    // The form stays where it was, but for the lists that grew.
    if (!inner)
        QCOMPARE(ChildrenBounds(panel), panelForm);
    QVERIFY(!SaveScreenshot(window.Main.get(), name + "-grown").isEmpty());
    faults = LayoutFaults(page);
    QVERIFY2(faults.isEmpty(), qPrintable("grown:\n" + faults.join('\n')));
}

QTEST_MAIN(TResizeTest)
#include "tst_Resize.moc"

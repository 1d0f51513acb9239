// SPDX-License-Identifier: GPL-3.0-or-later
// The window opens at its designed size and place and may grow: the record
// lists take the room, every panel keeps its form, nothing is cut or overlaps,
// and Write and Restore stay at the right end of the form. On a screen too
// small for the form the window fits the screen and the form scrolls.
// ctest runs this program at QT_SCALE_FACTOR 1, 1.5 and 2, and at 2 on a
// 1280 x 720 screen; the pictures of every page are saved to be looked at.

#include "support/PageFixture.h"

#include "ui/Controls.h"
#include "ui/Page.h"

#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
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

// The scale and the screen in device pixels ("x2-1280x720"): the runs at
// one scale on different screens keep their pictures apart.
QString ScreenTag()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize device = screen->geometry().size() * screen->devicePixelRatio();
    return QString("%1-%2x%3").arg(ScaleTag()).arg(device.width()).arg(device.height());
}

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
    void fitsTheScreen_data();
    void fitsTheScreen();
    void maximized_data();
    void maximized();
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
    // At the designed place, unless the screen is too small for the window
    // there: then moved in as far as it needs.
    const QRect free = main.screen()->availableGeometry();
    if (free.contains(QRect(QPoint(192, 114), main.frameGeometry().size())))
        QCOMPARE(main.pos(), QPoint(192, 114));
    else
        QVERIFY(free.contains(main.frameGeometry()) && main.x() <= 192 && main.y() <= 114);
    // Resizable and maximizable, not smaller than the opening size.
    QVERIFY(main.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!(main.windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(main.minimumSize(), main.size());
    QVERIFY(main.maximumWidth() >= Grown.width() && main.maximumHeight() >= Grown.height());

    main.resize(Grown);
    QTRY_COMPARE(main.size(), Grown);
    auto* pages = window.Find<QTabWidget>("Pages");
    QCOMPARE(pages->geometry(), main.centralWidget()->rect());
    // The buttons move with the right end of the form, that is as far as
    // the list grew (at most its own 201 pixels), over the tab row and clear
    // of the last tab.
    const int listGrew = window.Find<TListBox>("JobList")->width() - 201;
    QCOMPARE(listGrew, 201);
    auto* write = window.Find<QPushButton>("BtnWrite");
    auto* restore = window.Find<QPushButton>("BtnRestore");
    QCOMPARE(write->geometry(), QRect(544 + listGrew, 0, 75, 17));
    QCOMPARE(restore->geometry(), QRect(624 + listGrew, 0, 75, 17));
    const QRect lastTab = pages->tabBar()->tabRect(pages->count() - 1);
    QVERIFY2(lastTab.right() < write->x(), qPrintable(QString("the last tab ends at %1").arg(lastTab.right())));

    main.showMaximized();
    QTRY_VERIFY(main.isMaximized());
}

void TResizeTest::fitsTheScreen_data() { AddEditionRows(); }

// The window with its frame fits the screen's free area and can shrink to
// fit it; the form keeps its opening size and scrolls where the screen is
// too small for it, so that Restore and the last column can be reached.
void TResizeTest::fitsTheScreen()
{
    QFETCH(int, edition);
    TOpenedExe exe(fixtures::TExeImage(), static_cast<TEdition>(edition));
    QVERIFY(exe.Opened());
    TWindow& window = exe.Window;
    TMain& main = *window.Main;
    window.ClickRow("JobList", 0);
    const QRect free = main.screen()->availableGeometry();
    QVERIFY2(free.contains(main.frameGeometry()), qPrintable(QString("window %1,%2 %3x%4 on a free area of %5x%6")
                                                                 .arg(main.frameGeometry().x())
                                                                 .arg(main.frameGeometry().y())
                                                                 .arg(main.frameGeometry().width())
                                                                 .arg(main.frameGeometry().height())
                                                                 .arg(free.width())
                                                                 .arg(free.height())));
    const QSize frame = main.frameGeometry().size() - main.size();
    QVERIFY(main.minimumWidth() + frame.width() <= free.width());
    QVERIFY(main.minimumHeight() + frame.height() <= free.height());

    auto* scroll = window.Find<QScrollArea>("ClientScroll");
    auto* client = window.Find<QWidget>("Client");
    QVERIFY(scroll && client && scroll->widget() == client);
    QVERIFY(client->width() >= 701 && client->height() >= 401 - 19);
    const QSize opening(701, main.menuBar()->height() + 401);
    QWidget* restore = window.Find<QPushButton>("BtnRestore");
    QWidget* lastColumn = window.Find<QWidget>("SelMRes");
    if (opening.width() + frame.width() <= free.width() && opening.height() + frame.height() <= free.height()) {
        // Room enough: the designed size, nothing to scroll.
        QCOMPARE(main.size(), opening);
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        return;
    }
    QVERIFY(main.width() < opening.width() || main.height() < opening.height());
    const QString name =
        QString("resize-%1-%2-small-screen").arg(ScreenTag(), EditionTag(static_cast<TEdition>(edition)));
    QVERIFY(!SaveScreenshot(&main, name).isEmpty());
    // Both ends of the form are reachable by scrolling.
    for (QWidget* far : {restore, lastColumn}) {
        scroll->ensureWidgetVisible(far, 0, 0);
        const QRect shown(far->mapTo(scroll->viewport(), QPoint(0, 0)), far->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown.topLeft()) &&
                     scroll->viewport()->rect().contains(QPoint(shown.right(), shown.top())),
                 qPrintable(far->objectName() + " cannot be scrolled into view"));
    }
    QVERIFY(!SaveScreenshot(&main, name + "-scrolled").isEmpty());
}

void TResizeTest::maximized_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("innerList");
    for (TEdition edition : {TEdition::Simplified, TEdition::Traditional}) {
        QTest::addRow("%s-job", EditionTag(edition)) << int(edition) << int(PageJob) << "JobList"
                                                     << "JobPanel"
                                                     << "";
        QTest::addRow("%s-learn", EditionTag(edition)) << int(edition) << int(PageLearn) << "LearnList"
                                                       << "LearnPanel"
                                                       << "OrgJobList";
    }
}

// Maximized: the lists take the room, and Write and Restore keep their
// place at the right end of the form instead of the screen's.
void TResizeTest::maximized()
{
    QFETCH(int, edition);
    QFETCH(int, page);
    QFETCH(QString, list);
    QFETCH(QString, panel);
    QFETCH(QString, innerList);
    TOpenedExe exe(fixtures::TExeImage(), static_cast<TEdition>(edition));
    QVERIFY(exe.Opened());
    TWindow& window = exe.Window;
    TMain& main = *window.Main;
    window.ShowPage(page);
    window.ClickRow(qPrintable(list), 0);
    auto* recordList = window.Find<TListBox>(qPrintable(list));
    auto* form = window.Find<QWidget>(qPrintable(panel));
    auto* inner = innerList.isEmpty() ? nullptr : window.Find<TListBox>(qPrintable(innerList));
    auto* restore = window.Find<QPushButton>("BtnRestore");
    auto* write = window.Find<QPushButton>("BtnWrite");
    auto* client = window.Find<QWidget>("Client");
    // The right end of the form in the client area's coordinates.
    const auto formRight = [&] { return form->mapTo(client, QPoint(ChildrenBounds(form).right(), 0)).x(); };
    const int gapBefore = restore->geometry().right() - formRight();
    const int innerBefore = inner ? inner->height() : 0;
    const int listBefore = recordList->height();
    const int clientBefore = client->height();

    main.showMaximized();
    QTRY_VERIFY(main.isMaximized());
    const QRect free = main.screen()->availableGeometry();
    // (At a fractional scale the device pixels round to one logical pixel less.)
    const auto fillsTheScreen = [&] {
        const QSize off = free.size() - main.frameGeometry().size();
        return off.width() >= 0 && off.width() <= 1 && off.height() >= 0 && off.height() <= 1;
    };
    QTRY_VERIFY(fillsTheScreen());
    // The client area fills the window (or keeps the form's size where the
    // screen is smaller), and the lists take every pixel it grew.
    auto* scroll = window.Find<QScrollArea>("ClientScroll");
    QCOMPARE(client->size(), scroll->viewport()->size().expandedTo(client->minimumSize()));
    QWidget* shownPage = main.Page(page);
    QCOMPARE(recordList->height(), shownPage->height());
    QCOMPARE(recordList->height() - listBefore, client->height() - clientBefore);
    if (inner)
        QCOMPARE(inner->height() - innerBefore, client->height() - clientBefore);
    QCOMPARE(restore->geometry().right() - formRight(), gapBefore);
    QCOMPARE(write->geometry().right(), restore->x() - 6);
    QVERIFY(write->isVisible() && restore->isVisible());
    const QString name =
        QString("resize-%1-%2-%3-maximized").arg(ScreenTag(), EditionTag(static_cast<TEdition>(edition)), panel);
    QVERIFY(!SaveScreenshot(&main, name).isEmpty());
    const QStringList faults = LayoutFaults(shownPage);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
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
    const QString name =
        QString("resize-%1-%2-%3").arg(ScaleTag(), EditionTag(static_cast<TEdition>(edition)), s.Panel);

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

// SPDX-License-Identifier: GPL-3.0-or-later
// Edits the user typed but did not write: the title's marker, the question
// on every way of leaving the record and what each of its three answers
// does; no question where a page only shows what the file holds; Ctrl+Z in
// a field undoes the typing before it undoes the file's last change.

#include "support/PageFixture.h"

#include "ui/Controls.h"
#include "ui/Page.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

namespace {

constexpr int64_t JobMoveAt = 2561388 + 49 * 1 + 24;  // job 1 (JobList row 0), its Move

enum class TWay { Row, Page, Jump, Find, Open, Undo, Close, Quit };
enum class TFileHolds { Original, Written, Typed };  // job 1's Move after the way was taken

void Leave(TOpenedExe& f, TWay way)
{
    TWindow& w = f.Window;
    switch (way) {
    case TWay::Row: w.ClickRow("JobList", 1); break;
    case TWay::Page: w.ShowPage(PageLearn); break;
    case TWay::Jump: w.Main->JumpTo(PageLearn, 1); break;
    case TWay::Find: {
        auto* list = w.Find<TListBox>("JobList");
        list->OpenFind();
        QTest::keyClicks(list->FindBox(), list->RowText(2).section(' ', 0, 0));
        QTest::keyClick(list->FindBox(), Qt::Key_Return);
        break;
    }
    case TWay::Open: w.Open(f.File()); break;
    case TWay::Undo: w.Trigger("UndoAction"); break;
    case TWay::Close: w.Trigger("C1"); break;
    case TWay::Quit: w.Main->close(); break;
    }
}

// Whether the way was taken: the window is where the way leads.
bool Left(TOpenedExe& f, TWay way)
{
    TWindow& w = f.Window;
    const int page = w.Find<QTabWidget>("Pages")->currentIndex();
    switch (way) {
    case TWay::Row: return w.Find<TListBox>("JobList")->Row() == 1;
    case TWay::Page:
    case TWay::Jump: return page == PageLearn;
    case TWay::Find: return w.Find<TListBox>("JobList")->Row() == 2;
    case TWay::Open: return w.Main->Document() && w.Find<TSpinner>("UDMove")->Position() == f.FileBytes()[JobMoveAt];
    case TWay::Undo: return !w.Main->Document()->UndoState().Undone.empty();
    case TWay::Close: return !w.Main->Document();
    case TWay::Quit: return !w.Main->isVisible();
    }
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(TWay)
Q_DECLARE_METATYPE(TUnwrittenAnswer)
Q_DECLARE_METATYPE(TFileHolds)

class UnwrittenTest : public QObject {
    Q_OBJECT

private slots:
    void asksOnEveryWayOfLeaving_data();
    void asksOnEveryWayOfLeaving();
    void storedValuesShownAsTheyAreAreNoEdit_data();
    void storedValuesShownAsTheyAreAreNoEdit();
    void undoKeysUndoTheTypingFirst();
};

void UnwrittenTest::asksOnEveryWayOfLeaving_data()
{
    QTest::addColumn<TWay>("way");
    QTest::addColumn<bool>("typed");  // whether the user typed a Move before leaving
    QTest::addColumn<TUnwrittenAnswer>("answer");
    QTest::addColumn<TFileHolds>("holds");

    const std::pair<const char*, TWay> ways[] = {
        {"row", TWay::Row},   {"page", TWay::Page}, {"jump", TWay::Jump},   {"find", TWay::Find},
        {"open", TWay::Open}, {"undo", TWay::Undo}, {"close", TWay::Close}, {"quit", TWay::Quit},
    };
    for (const auto& [name, way] : ways) {
        // Undo takes back the last change: after 写入 that is the typed one.
        const TFileHolds undone = way == TWay::Undo ? TFileHolds::Written : TFileHolds::Typed;
        const TFileHolds kept = way == TWay::Undo ? TFileHolds::Original : TFileHolds::Written;
        QTest::addRow("%s, nothing typed", name) << way << false << TUnwrittenAnswer::Cancel << kept;
        QTest::addRow("%s, write", name) << way << true << TUnwrittenAnswer::Write << undone;
        QTest::addRow("%s, discard", name) << way << true << TUnwrittenAnswer::Discard << kept;
        QTest::addRow("%s, cancel", name) << way << true << TUnwrittenAnswer::Cancel << TFileHolds::Written;
    }
}

void UnwrittenTest::asksOnEveryWayOfLeaving()
{
    QFETCH(TWay, way);
    QFETCH(bool, typed);
    QFETCH(TUnwrittenAnswer, answer);
    QFETCH(TFileHolds, holds);

    fixtures::TExeImage exe;
    exe.SetByte(JobMoveAt, 40);
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    // One change written first, for the undo to take back.
    w.ClickRow("JobList", 0);
    w.TypeValue("UDMove", 50);
    w.Write();
    QCOMPARE(f.FileBytes()[JobMoveAt], 50);
    QVERIFY(w.Main->windowTitle().startsWith("EBOOT.BIN - "));

    if (typed)
        w.TypeValue("UDMove", 60);
    QCOMPARE(w.Main->windowTitle().startsWith('*'), typed);
    w.Prompts->UnwrittenAnswers = {answer};
    Leave(f, way);

    QCOMPARE(w.Prompts->UnwrittenQuestions.size(), typed ? 1 : 0);
    const int expected[] = {40, 50, 60};
    QCOMPARE(f.FileBytes()[JobMoveAt], expected[static_cast<int>(holds)]);
    const bool stays = typed && answer == TUnwrittenAnswer::Cancel;
    QCOMPARE(Left(f, way), !stays);
    if (stays) {
        // Where the user was, with what they typed.
        QCOMPARE(w.Find<QTabWidget>("Pages")->currentIndex(), int(PageJob));
        QCOMPARE(w.Find<TListBox>("JobList")->Row(), 0);
        QCOMPARE(w.Find<TSpinner>("UDMove")->Position(), 60);
        QVERIFY(w.Main->windowTitle().startsWith('*'));
    } else {
        QVERIFY(!w.Main->windowTitle().startsWith('*'));
    }
}

void UnwrittenTest::storedValuesShownAsTheyAreAreNoEdit_data()
{
    QTest::addColumn<int>("page");
    for (int page = 0; page < PageCount; ++page)
        QTest::addRow("page %d", page) << page;
}

// The pattern puts values no control could enter (a Move of 200, ids
// without a row) into every record: showing them is no edit anywhere.
void UnwrittenTest::storedValuesShownAsTheyAreAreNoEdit()
{
    QFETCH(int, page);
    const fixtures::TExeImage exe;
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ShowPage(page);
    TPage* shown = w.Main->Page(page);
    TListBox* list = shown->List();
    const int rows = list ? list->RowCount() : 1;
    int showing = 0;
    for (int row = 0; row < rows; ++row) {
        if (list)
            list->SetRow(row);
        shown->ShowRecord();
        if (!shown->ShowsRecord())
            continue;
        ++showing;
        QVERIFY2(!w.Main->Unwritten(page), qPrintable(list ? list->RowText(row) : QString("the page")));
    }
    QVERIFY(showing > 0);
    // The check itself sees an edit on the same page.
    for (auto* spinner : shown->findChildren<TSpinner*>()) {
        if (!spinner->isVisibleTo(shown) || !spinner->isEnabledTo(shown))
            continue;
        spinner->setValue(spinner->value() == spinner->EditMinimum() ? spinner->EditMaximum() : spinner->EditMinimum());
        QVERIFY2(w.Main->Unwritten(page), qPrintable(spinner->objectName()));
        break;
    }
    // Looking for edits wrote nothing.
    QVERIFY(f.FileBytes() == std::vector<uint8_t>(exe.Bytes().begin(), exe.Bytes().end()));
}

void UnwrittenTest::undoKeysUndoTheTypingFirst()
{
    fixtures::TExeImage exe;
    exe.SetByte(JobMoveAt, 40);
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.ClickRow("JobList", 0);
    w.TypeValue("UDMove", 50);
    w.Write();
    QCOMPARE(f.FileBytes()[JobMoveAt], 50);
    w.ClickRow("JobList", 1);
    w.ClickRow("JobList", 0);

    // Typing 77, then Ctrl+Z: the field goes back to 50, the file keeps it.
    auto* move = w.Find<TSpinner>("UDMove");
    QLineEdit* edit = move->findChild<QLineEdit*>();
    move->setFocus();
    edit->selectAll();
    QTest::keyClicks(move, "77");
    QCOMPARE(move->Position(), 77);
    QTest::keyClick(move, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString("50"));
    QCOMPARE(f.FileBytes()[JobMoveAt], 50);
    QCOMPARE(w.Main->Document()->UndoState().Done.size(), size_t(1));
    // Ctrl+Y brings the typing back, in the field only.
    QTest::keyClick(move, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(move->Position(), 77);
    QCOMPARE(f.FileBytes()[JobMoveAt], 50);
    // Once the field has nothing more to undo, the keys undo the file's change.
    QTest::keyClick(move, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(move, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.Prompts->UnwrittenQuestions.size(), 0);
    QCOMPARE(f.FileBytes()[JobMoveAt], 40);
    QCOMPARE(move->Position(), 40);
}

QTEST_MAIN(UnwrittenTest)
#include "tst_Unwritten.moc"

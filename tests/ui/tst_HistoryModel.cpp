// SPDX-License-Identifier: GPL-3.0-or-later
// The history's rows over a long journal: a view of ten thousand changes
// reads the changes of the rows it shows (and the changes an undo among
// them names), a change's records only when its row is opened; a change's
// text reads only the changes it names.

#include "ui/ChangeTexts.h"
#include "ui/HistoryModel.h"

#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <set>

namespace {

constexpr uint64_t Changes = 10'000;
constexpr uint64_t UndoneTarget = 17;  // the newest change undoes it

// A journal in memory that notes every change asked for: each a change of
// two bytes no table names, the newest an undo.
struct TFakeJournal {
    std::multiset<uint64_t> Asked;

    TTransactionLookup Lookup()
    {
        return [this](uint64_t sequence) -> std::optional<TTransaction> {
            Asked.insert(sequence);
            if (sequence == 0 || sequence > Changes)
                return std::nullopt;
            TTransaction change;
            change.Sequence = sequence;
            change.TimeMs = 1'700'000'000'000 + static_cast<int64_t>(sequence) * 1000;
            change.Kind = sequence == Changes ? TChangeKind::Undo : TChangeKind::Write;
            if (sequence == Changes)
                change.Targets = {UndoneTarget};
            TJournalEntry entry;
            entry.UnitOffset = 0x100;
            entry.UnitLength = 2;
            entry.Pieces.push_back({0x100, {0x01, 0x02}, {0x03, static_cast<uint8_t>(sequence)}});
            change.Entries.push_back(entry);
            return change;
        };
    }
};

}  // namespace

class HistoryModelTest : public QObject {
    Q_OBJECT
private slots:
    void readsOnlyTheRowsShown_data();
    void readsOnlyTheRowsShown();
    void textsReadOnlyTheChangesTheyName_data();
    void textsReadOnlyTheChangesTheyName();
};

void HistoryModelTest::readsOnlyTheRowsShown_data()
{
    QTest::addColumn<int>("scrollTo");  // the row scrolled to the top, -1 for none
    QTest::addColumn<int>("open");      // the row opened, -1 for none
    QTest::newRow("as it opens") << -1 << -1;
    QTest::newRow("scrolled to the middle") << 5000 << -1;
    QTest::newRow("scrolled to the oldest") << int(Changes - 1) << -1;
    QTest::newRow("a change opened") << -1 << 3;
}

void HistoryModelTest::readsOnlyTheRowsShown()
{
    QFETCH(int, scrollTo);
    QFETCH(int, open);
    TFakeJournal journal;
    THistoryModel model(NameTables(TEdition::Simplified), TEdition::Simplified);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(680, 360);
    model.Reset(Changes, journal.Lookup(), {UndoneTarget});
    QCOMPARE(model.rowCount(), int(Changes));
    if (scrollTo >= 0)
        view.scrollTo(model.index(scrollTo, 0), QAbstractItemView::PositionAtTop);
    if (open >= 0)
        view.expand(model.index(open, 0));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();

    // The rows on screen, newest first.
    const QModelIndex top = view.indexAt(QPoint(4, 2));
    QVERIFY(top.isValid());
    const int shown = view.viewport()->height() / view.visualRect(top).height() + 1;
    QVERIFY2(shown > 5 && shown < 40, qPrintable(QString::number(shown)));
    if (scrollTo >= 0)
        QVERIFY2(top.row() <= scrollTo && top.row() >= std::min(scrollTo, int(Changes) - shown),
                 qPrintable(QString::number(top.row())));
    else
        QCOMPARE(top.row(), 0);
    const uint64_t newestShown = Changes - static_cast<uint64_t>(top.row());
    const QString topText = top.sibling(top.row(), THistoryModel::ColumnWhat).data().toString();
    QVERIFY2(topText.startsWith(QString("#%1 ").arg(newestShown)), qPrintable(topText));

    // What the view read: the rows on screen, and the first row (the view
    // takes every row's height from it) with the change that undo names.
    for (uint64_t sequence : journal.Asked) {
        const bool onScreen = sequence <= newestShown && sequence + static_cast<uint64_t>(shown) > newestShown;
        QVERIFY2(onScreen || sequence == Changes || sequence == UndoneTarget,
                 qPrintable(QString("change #%1 read, #%2 at the top").arg(sequence).arg(newestShown)));
    }
    QVERIFY2(journal.Asked.size() <= static_cast<size_t>(shown) + 2, qPrintable(QString::number(journal.Asked.size())));
    // Everything shown was read once and kept: a second paint reads nothing.
    journal.Asked.clear();
    view.viewport()->repaint();
    QCOMPARE(journal.Asked.size(), size_t{0});

    // Records are read for the change opened alone, and show its bytes.
    const std::vector<uint64_t> opened =
        open >= 0 ? std::vector<uint64_t>{Changes - static_cast<uint64_t>(open)} : std::vector<uint64_t>{};
    QCOMPARE(model.ChangesWithRecordsRead(), opened);
    if (open >= 0) {
        const QModelIndex bytes = model.index(0, THistoryModel::ColumnNew, model.index(open, 0));
        const uint64_t last = (Changes - static_cast<uint64_t>(open)) & 0xFF;
        QCOMPARE(bytes.data().toString(), QString("+0: 03 %1").arg(last, 2, 16, QChar('0')).toUpper());
    }
    // The newest names the change it undid, and that one says it is undone.
    const QString newest = model.index(0, THistoryModel::ColumnWhat).data().toString();
    QVERIFY2(newest.startsWith(QString("#%1 ").arg(Changes)) && newest.contains(QString("#%1 ").arg(UndoneTarget)),
             qPrintable(newest));
    QVERIFY(model.index(int(Changes - UndoneTarget), 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model.index(1, 0).data(Qt::ForegroundRole).isValid());
}

using TTargets = std::vector<uint64_t>;

void HistoryModelTest::textsReadOnlyTheChangesTheyName_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<TTargets>("targets");
    QTest::addColumn<TTargets>("read");  // the changes looked up, in order
    QTest::addColumn<QString>("text");
    const QString bytes = "其他数据";
    QTest::newRow("a write") << int(TChangeKind::Write) << TTargets{} << TTargets{} << "#9 " + bytes;
    QTest::newRow("an import") << int(TChangeKind::Import) << TTargets{} << TTargets{} << "#9 导入表格（1 条记录）";
    QTest::newRow("an undo of two") << int(TChangeKind::Undo) << TTargets{3, 5} << TTargets{3, 5}
                                    << "#9 撤销 #3 " + bytes + "、#5 " + bytes;
    QTest::newRow("a redo") << int(TChangeKind::Redo) << TTargets{4} << TTargets{4} << "#9 重做 #4 " + bytes;
    QTest::newRow("a change that cannot be read")
        << int(TChangeKind::Undo) << TTargets{20} << TTargets{20} << "#9 撤销 #20";
    // A damaged journal's undo that names itself: the text ends.
    QTest::newRow("an undo of itself") << int(TChangeKind::Undo) << TTargets{9} << TTargets{9, 9}
                                       << "#9 撤销 #9 撤销 #9 撤销 #9";
}

void HistoryModelTest::textsReadOnlyTheChangesTheyName()
{
    QFETCH(int, kind);
    QFETCH(TTargets, targets);
    QFETCH(TTargets, read);
    QFETCH(QString, text);
    // Changes 1 to 10 of two bytes no table names; 9 is the one described.
    const auto change = [&](uint64_t sequence) {
        TTransaction made;
        made.Sequence = sequence;
        made.Kind = sequence == 9 ? static_cast<TChangeKind>(kind) : TChangeKind::Write;
        if (sequence == 9)
            made.Targets = targets;
        TJournalEntry entry;
        entry.Pieces.push_back({0x100, {0x01}, {0x02}});
        made.Entries.push_back(entry);
        return made;
    };
    TTargets asked;
    const TTransactionLookup lookup = [&](uint64_t sequence) -> std::optional<TTransaction> {
        asked.push_back(sequence);
        return sequence <= 10 ? std::optional<TTransaction>(change(sequence)) : std::nullopt;
    };
    QCOMPARE(DescribeChange(change(9), lookup), text);
    QCOMPARE(asked, read);
}

QTEST_MAIN(HistoryModelTest)
#include "tst_HistoryModel.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The history's rows over a long journal: a view of ten thousand changes
// reads the changes of the rows it shows (and the changes an undo among
// them names), a change's records only when its row is opened.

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
        QVERIFY2(top.row() <= scrollTo && top.row() >= std::min(scrollTo, int(Changes) - shown), qPrintable(QString::number(top.row())));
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

QTEST_MAIN(HistoryModelTest)
#include "tst_HistoryModel.moc"

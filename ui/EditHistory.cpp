// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/EditHistory.h"

#include "data/History.h"
#include "document/Document.h"
#include "ui/ChangeTexts.h"
#include "ui/HistoryDialog.h"
#include "ui/LongWork.h"
#include "ui/PageHost.h"
#include "ui/WindowHost.h"
#include "ui/Paths.h"
#include "ui/Prompts.h"
#include "ui/ReasonText.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <QMenu>
#include <QMenuBar>

namespace {

QString FileOf(const TDocument& document) { return FromCorePath(document.FileName()); }

// A change as the status bar names it; by its number alone when it cannot
// be read.
QString Named(const TDocument& document, const std::optional<TTransaction>& change, uint64_t sequence,
              const TNameTables& names)
{
    return change ? DescribeChange(*change, TransactionsOf(document), &names) : QStringLiteral("#%1").arg(sequence);
}

}  // namespace

TEditHistory::TEditHistory(TWindowHost& window, TPrompts& prompts, QMenu* fileMenu, QAction* beforeInFileMenu,
                           QMenu* editMenu)
    : QObject(window.Window()), window_(window), prompts_(prompts)
{
    QAction* history = new QAction(tr("修改记录(&H)…"), this);
    history->setObjectName("HistoryAction");
    connect(history, &QAction::triggered, this, &TEditHistory::ShowHistory);
    QAction* patch = new QAction(tr("导出补丁(&P)…"), this);
    patch->setObjectName("ExportPatchAction");
    connect(patch, &QAction::triggered, this, &TEditHistory::ExportPatch);
    fileMenu->insertActions(beforeInFileMenu, {history, patch});
    history_ = history;
    patch_ = patch;

    // Undo and redo head the edit menu.
    QAction* first = editMenu->actions().value(0);
    QAction* undo = new QAction(tr("撤销(&U)"), editMenu);
    editMenu->insertAction(first, undo);
    undo->setObjectName("UndoAction");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, &TEditHistory::UndoLast);
    QAction* redo = new QAction(tr("重做(&R)"), editMenu);
    editMenu->insertAction(first, redo);
    if (first)
        editMenu->insertSeparator(first);
    redo->setObjectName("RedoAction");
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(redo, &QAction::triggered, this, &TEditHistory::RedoLast);
    keys_ = {undo->shortcut(), redo->shortcuts().at(0), redo->shortcuts().at(1)};
    undo_ = undo;
    redo_ = redo;
    // The texts name the change of the moment, also when the menu opens.
    connect(editMenu, &QMenu::aboutToShow, this, &TEditHistory::UpdateCommands);
    UpdateCommands();
    qApp->installEventFilter(this);
}

TEditHistory::~TEditHistory() { qApp->removeEventFilter(this); }

namespace {

// The text field the keys go to: a line edit, or the edit of a spin box.
QLineEdit* FieldOf(QObject* watched)
{
    if (auto* edit = qobject_cast<QLineEdit*>(watched))
        return edit;
    if (auto* box = qobject_cast<QAbstractSpinBox*>(watched))
        return box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

}  // namespace

bool TEditHistory::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_.Window()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        const auto found = std::find(keys_.begin(), keys_.end(), pressed);
        if (found == keys_.end())
            return QObject::eventFilter(watched, event);
        // A field with typing of its own to undo (or redo) takes the key
        // first; only then does it undo or redo the file's last change.
        QLineEdit* field = FieldOf(watched);
        const bool undo = found == keys_.begin();
        if (field && !field->isReadOnly() && (undo ? field->isUndoAvailable() : field->isRedoAvailable())) {
            if (type == QEvent::ShortcutOverride) {
                event->accept();  // the key press goes to the field, not to the menu
                return true;
            }
            if (undo)
                field->undo();
            else
                field->redo();
            return true;
        }
        // Left unaccepted, the override lets the menu's shortcut fire.
        if (type == QEvent::ShortcutOverride)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

THistoryDialog* TEditHistory::Dialog() const { return dialog_; }

void TEditHistory::FileChanged()
{
    if (dialog_)
        dialog_->Fill();
    UpdateCommands();
}

namespace {

// A change's summary as a menu shows it: short, and an "&" of a name is no
// mnemonic.
QString MenuText(QString summary)
{
    constexpr int Longest = 40;
    if (summary.size() > Longest)
        summary = summary.left(Longest - 1) + u'…';
    return summary.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

void TEditHistory::UpdateCommands()
{
    const TDocument* document = window_.Document();
    history_->setEnabled(document != nullptr);
    patch_->setEnabled(document != nullptr);
    // A file open for viewing only has nothing to undo or redo.
    const TUndoModel model = document && document->Writable() ? document->UndoState() : TUndoModel{};
    // Only the two changes the menu names are read.
    const auto summary = [&](uint64_t sequence) {
        const std::optional<TTransaction> change = document->Transaction(sequence);
        return change ? MenuText(ChangeSummary(*change, TransactionsOf(*document), &window_.Names()))
                      : QStringLiteral("#%1").arg(sequence);
    };
    undo_->setEnabled(model.NextUndo() != 0);
    undo_->setText(model.NextUndo() != 0 ? tr("撤销 %1(&U)").arg(summary(model.NextUndo())) : tr("撤销(&U)"));
    redo_->setEnabled(model.NextRedo() != 0);
    redo_->setText(model.NextRedo() != 0 ? tr("重做 %1(&R)").arg(summary(model.NextRedo())) : tr("重做(&R)"));
}

void TEditHistory::JournalChanged()
{
    UpdateCommands();
    if (dialog_)
        dialog_->Fill();
}

void TEditHistory::Opened()
{
    FileChanged();
    const TDocument* document = window_.Document();
    if (!document)
        return;
    const QString journal = FromCorePath(document->Journal().Path());
    const QString notUsed = tr("移走它之前，本程序不会修改此文件。");
    const TOpenFindings& found = document->Findings();
    switch (found.Journal) {
    case TJournalState::OtherFile:
        prompts_.Warn(
            window_.Window(),
            tr("修改记录 %1 属于另一个文件（大小或可执行文件的位置不同），不会使用。").arg(journal) + "\n" + notUsed);
        return;
    case TJournalState::Damaged:
        prompts_.Warn(window_.Window(), tr("修改记录 %1 已损坏，不会使用。").arg(journal) + "\n" + notUsed);
        return;
    case TJournalState::Unreadable:
        prompts_.Warn(window_.Window(), tr("无法读取修改记录 %1，不会使用。").arg(journal) + "\n" + notUsed);
        return;
    default: break;
    }
    // An unfinished change the open settled: the user's last action did not
    // complete, and is not in the file.
    TTransaction settled;
    settled.Sequence = found.Transaction;
    settled.Kind = found.Kind;
    settled.Entries = found.Entries;
    const QString what = DescribeChange(settled, TransactionsOf(*document), &window_.Names());
    switch (found.Settled) {
    case TOpenFindings::Nothing: return;
    case TOpenFindings::TornAppend:
        prompts_.Warn(window_.Window(), tr("上次的修改没有写入文件，已从修改记录中去掉。"));
        return;
    case TOpenFindings::NotReached:
        prompts_.Warn(window_.Window(), tr("上次的修改“%1”没有写入文件，已从修改记录中去掉。").arg(what));
        return;
    case TOpenFindings::RolledBack:
        prompts_.Warn(window_.Window(),
                      tr("上次的修改“%1”没有写完，已把文件中的这些字节恢复为修改前的样子。").arg(what));
        return;
    case TOpenFindings::CommitMissing:
        prompts_.Warn(window_.Window(),
                      tr("上次的修改“%1”已写入文件，但修改记录丢失了它的结尾，已把文件中的这些字节恢复为修改前的样子。")
                          .arg(what));
        return;
    case TOpenFindings::CommitRewritten:
        prompts_.Inform(
            window_.Window(),
            tr("上次的修改“%1”已写入文件，但修改记录丢失了它的结尾；已把结尾补回，这次修改保留。").arg(what));
        return;
    }
}

bool TEditHistory::OpenRecordOf(const TTransaction& change)
{
    if (!window_.Data())
        return false;
    for (const TRecordChange& record : RecordChanges(change))
        if (record.Table && !record.Switch) {
            window_.JumpTo(PageOfTable(*record.Table), record.Id);
            return true;
        }
    return false;
}

void TEditHistory::Changed(const QString& statusText, const TTransaction* change)
{
    // The record the change wrote, on its page; every page shows what the
    // file holds now.
    window_.ShowRecordsAgain();
    if (change)
        OpenRecordOf(*change);
    window_.SetStatusText(statusText);
    UpdateCommands();
    if (dialog_)
        dialog_->Fill();
}

void TEditHistory::UndoLast() { UndoChange(0); }

void TEditHistory::UndoChange(uint64_t sequence)
{
    TDocument* document = window_.Document();
    if (!document)
        return;
    // Edits on the form are settled first: a Write among them is the last change.
    if (!document->UndoState().Done.empty() && !window_.MayLeaveRecord())
        return;
    const TUndoModel model = document->UndoState();
    if (sequence == 0 && model.Done.empty()) {
        prompts_.Inform(window_.Window(), tr("没有可撤销的修改。"));
        return;
    }
    if (sequence != 0 && std::find(model.Done.begin(), model.Done.end(), sequence) == model.Done.end()) {
        // Not undone on its own: the document says why (not in effect, or the
        // first-open conversion) before it writes anything.
        prompts_.Warn(window_.Window(), ReasonText(document->Undo(sequence)) + u'。');
        return;
    }
    const uint64_t asked = sequence != 0 ? sequence : model.Done.back();
    std::vector<uint64_t> undone;
    TStatus status =
        RunLongWork(window_.Window(), tr("正在撤销…"), [&](const TProgress&) { return document->Undo(asked); }).Status;
    if (status) {
        undone = {asked};
    } else if (const auto later = document->LaterChange(asked)) {
        // A later change of this program wrote the same bytes: offer to undo
        // back to the chosen one, the later ones with it.
        const TTransactionLookup changes = TransactionsOf(*document);
        const std::optional<TTransaction> chosen = document->Transaction(asked);
        const std::optional<TTransaction> blocker = document->Transaction(later->Transaction);
        if (!chosen || !blocker)
            return;
        const QString question =
            tr("修改“%1”之后，修改“%2”又改动了同样的数据（%3），所以无法单独撤销它。\n是否撤销到“%1”为止（连同其后生效的修改一起撤销）？")
                .arg(DescribeChange(*chosen, changes, &window_.Names()),
                     DescribeChange(*blocker, changes, &window_.Names()), UnitText(later->Unit, window_.Names()));
        if (!prompts_.AskYesNo(window_.Window(), question))
            return;
        status = RunLongWork(window_.Window(), tr("正在撤销…"), [&](const TProgress&) {
                     return document->UndoBackTo(asked, &undone);
                 }).Status;
    }
    if (!status) {
        UpdateCommands();
        prompts_.Fail(window_.Window(), tr("撤销失败!\n文件: %1\n原因: %2").arg(FileOf(*document), ReasonText(status)));
        return;
    }
    // The change undone (the last one undone back to), as the status names it.
    const std::optional<TTransaction> change = document->Transaction(undone.back());
    Changed(tr("已撤销 %1").arg(Named(*document, change, undone.back(), window_.Names())), change ? &*change : nullptr);
}

void TEditHistory::RedoLast()
{
    TDocument* document = window_.Document();
    if (!document)
        return;
    if (document->UndoState().Undone.empty()) {
        prompts_.Inform(window_.Window(), tr("没有可重做的修改。"));
        return;
    }
    if (!window_.MayLeaveRecord())
        return;
    uint64_t redone = 0;
    const TStatus status = RunLongWork(window_.Window(), tr("正在重做…"), [&](const TProgress&) {
                               return document->Redo(0, &redone);
                           }).Status;
    if (!status) {
        UpdateCommands();
        prompts_.Fail(window_.Window(), tr("重做失败!\n文件: %1\n原因: %2").arg(FileOf(*document), ReasonText(status)));
        return;
    }
    const std::optional<TTransaction> change = document->Transaction(redone);
    Changed(tr("已重做 %1").arg(Named(*document, change, redone, window_.Names())), change ? &*change : nullptr);
}

void TEditHistory::ShowHistory()
{
    if (!window_.Document())
        return;
    delete dialog_;
    dialog_ = new THistoryDialog(
        window_.Window(), [this]() -> const TDocument* { return window_.Document(); }, window_.Names(),
        window_.Edition(), [this](uint64_t change) { UndoChange(change); }, [this] { RevertAll(); });
    connect(dialog_, &THistoryDialog::OpenRecord, this, [this](uint64_t sequence) {
        if (const TDocument* shown = window_.Document())
            if (const std::optional<TTransaction> change = shown->Transaction(sequence))
                OpenRecordOf(*change);
    });
    connect(dialog_, &THistoryDialog::OpenRecordAt, this, [this](int page, int id) {
        if (window_.Data())
            window_.JumpTo(page, id);
    });
    dialog_->show();
}

void TEditHistory::RevertAll()
{
    TDocument* document = window_.Document();
    if (!document)
        return;
    if (!window_.MayLeaveRecord())
        return;
    if (!prompts_.AskYesNo(window_.Window(), tr("把文件还原为本程序第一次修改它之前的样子？\n还原后将关闭该文件。")))
        return;
    const QString path = FileOf(*document);
    const TLongWorkResult reverted = RunLongWork(
        window_.Window(), tr("正在还原…"), [&](const TProgress& progress) { return document->RevertAll(progress); });
    if (reverted.Cancelled && !reverted.Status) {
        window_.SetStatusText(tr("还原已取消，文件没有改动。"));
        return;
    }
    const TStatus& status = reverted.Status;
    if (!status) {
        prompts_.Fail(window_.Window(), tr("还原失败!\n文件: %1\n原因: %2").arg(path, ReasonText(status)));
        return;
    }
    // The original may have the shipped poach layout, which no page reads:
    // the file is closed; opening it again converts it as on any first open.
    if (dialog_)
        dialog_->close();
    window_.CloseFile();
    prompts_.Inform(window_.Window(), tr("文件已还原为本程序第一次修改它之前的样子，并已关闭:\n%1").arg(path));
}

void TEditHistory::ExportPatch()
{
    const TDocument* document = window_.Document();
    if (!document)
        return;
    // What the patch is of comes first: the name to suggest depends on it.
    const QFileInfo file(FileOf(*document));
    TPatchScope scope = TPatchScope::WholeFile;
    QString suggested = QDir::toNativeSeparators(file.filePath() + ".xdelta");
    if (document->BaseOffset() != 0) {
        const int chosen =
            prompts_.AskChoice(window_.Window(), tr("补丁针对整个光盘映像，还是仅针对其中的可执行文件？"),
                               {tr("整个光盘映像"), tr("仅可执行文件")});
        if (chosen < 0)
            return;
        if (chosen == 1) {
            scope = TPatchScope::Executable;
            suggested = QDir::toNativeSeparators(file.dir().filePath("EBOOT.BIN.xdelta"));
        }
    }
    const QString out =
        prompts_.SaveFileName(window_.Window(), suggested, tr("补丁文件 (*.xdelta);;所有文件 (*)"), tr("导出补丁"));
    if (out.isEmpty())
        return;
    int64_t bytes = 0;
    // The save dialog has asked before replacing a file.
    const TLongWorkResult exported = RunLongWork(window_.Window(), tr("正在导出补丁…"), [&](const TProgress& progress) {
        return document->ExportPatch(ToCorePath(out), scope, true, &bytes, progress);
    });
    if (exported.Cancelled && !exported.Status) {
        window_.SetStatusText(tr("导出补丁已取消。"));
        return;
    }
    const TStatus& status = exported.Status;
    if (!status) {
        prompts_.Fail(window_.Window(), tr("导出补丁失败!\n文件: %1\n原因: %2").arg(out, ReasonText(status)));
        return;
    }
    window_.SetStatusText(tr("补丁已导出: %1（%2 字节）").arg(out).arg(bytes));
}

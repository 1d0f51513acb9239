// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/EditHistory.h"

#include "data/History.h"
#include "ui/HistoryDialog.h"
#include "ui/MainFrm.h"
#include "ui/Paths.h"
#include "ui/Prompts.h"
#include "ui/ReasonText.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <QMenu>
#include <QMenuBar>

namespace {

QString FileOf(const TGameData& data) { return FromCorePath(data.FileName); }

}  // namespace

TEditHistory::TEditHistory(TMain& main, TPrompts& prompts, QMenu* fileMenu, QAction* beforeInFileMenu,
                           QMenu* editMenu)
    : QObject(&main), main_(main), prompts_(prompts)
{
    QAction* history = new QAction(tr("修改记录(&H)…"), this);
    history->setObjectName("HistoryAction");
    connect(history, &QAction::triggered, this, &TEditHistory::ShowHistory);
    QAction* patch = new QAction(tr("导出补丁(&P)…"), this);
    patch->setObjectName("ExportPatchAction");
    connect(patch, &QAction::triggered, this, &TEditHistory::ExportPatch);
    fileMenu->insertActions(beforeInFileMenu, {history, patch});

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
    qApp->installEventFilter(this);
}

TEditHistory::~TEditHistory() { qApp->removeEventFilter(this); }

bool TEditHistory::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &main_) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        // Left unaccepted, the override lets the menu's shortcut fire.
        if (std::find(keys_.begin(), keys_.end(), pressed) != keys_.end())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

THistoryDialog* TEditHistory::Dialog() const { return dialog_; }

QString TEditHistory::Describe(const TJournalEntry& entry, std::span<const TJournalEntry> entries,
                              const TNameTables* names)
{
    const QString number = QStringLiteral("#%1 ").arg(entry.Sequence);
    const auto target = [&] {
        const TJournalEntry* change = FindEntry(entries, entry.Target);
        return change ? Describe(*change, entries, names) : QStringLiteral("#%1").arg(entry.Target);
    };
    switch (entry.Kind) {
    case TChangeKind::Conversion: return number + tr("首次打开时的密猎表转换");
    case TChangeKind::Switch: return number + tr("开关 %1").arg(QString::fromStdString(entry.Key));
    case TChangeKind::RevertAll: return number + tr("全部还原");
    case TChangeKind::Undo: return number + tr("撤销 %1").arg(target());
    case TChangeKind::Redo: return number + tr("重做 %1").arg(target());
    case TChangeKind::Import:
    case TChangeKind::RecordWrite: break;
    }
    const std::vector<TFieldChange> fields = ChangedFields(entry);
    if (!fields.empty() && names)
        return number + RecordText(*fields.front().Table, fields.front().Id, *names);
    return number + QString::fromStdString(ChangeName(entry));
}

void TEditHistory::FileChanged()
{
    if (dialog_)
        dialog_->Fill();
}

void TEditHistory::Opened()
{
    FileChanged();
    TGameData* data = main_.Data();
    if (!data)
        return;
    const QString journal = FromCorePath(data->Journal.Path());
    const QString notUsed = tr("移走它之前，本程序不会修改此文件。");
    switch (data->JournalCheck.State) {
    case TJournalState::OtherFile:
        prompts_.Inform(&main_, tr("修改记录 %1 属于另一个文件（大小或可执行文件的位置不同），不会使用。").arg(journal) +
                                    "\n" + notUsed);
        return;
    case TJournalState::Damaged:
        prompts_.Inform(&main_, tr("修改记录 %1 已损坏，不会使用。").arg(journal) + "\n" + notUsed);
        return;
    case TJournalState::Unreadable:
        prompts_.Inform(&main_, tr("无法读取修改记录 %1，不会使用。").arg(journal) + "\n" + notUsed);
        return;
    default: break;
    }
    const std::vector<TJournalEntry>& entries = data->Journal.Entries();
    if (data->JournalCheck.LastChangeState != TRecovery::Unknown || entries.empty())
        return;
    const QString question =
        tr("上次的修改“%1”可能没有写完：文件中的这些字节既不是修改前的，也不是修改后的。\n是否恢复为修改前的字节？")
            .arg(Describe(entries.back(), entries, &main_.Names()));
    if (!prompts_.AskYesNo(&main_, question))
        return;
    const QString path = FileOf(*data);
    const TStatus resolved = ResolveLastChange(data);
    if (!resolved) {
        prompts_.Inform(&main_, tr("恢复失败!\n文件: %1\n原因: %2").arg(path, ReasonText(resolved)));
        return;
    }
    main_.OpenFile(path);  // the pages show what the file holds now
}

QString TEditHistory::RecordText(const TTableDef& table, int id, const TNameTables& names)
{
    const TNameTable* list = nullptr;
    int first = 0;
    switch (table.Names) {
    case TRowNames::Jobs: list = &names.JobNames, first = 1; break;
    case TRowNames::SkillSets: list = &names.SkillSetNames; break;
    case TRowNames::Skills: list = &names.SkillNames; break;
    case TRowNames::Items: list = &names.ItemNames; break;
    case TRowNames::Hunts: list = &names.HuntNames; break;
    case TRowNames::None: break;
    }
    const size_t k = static_cast<size_t>(id - first);
    const std::string name = list && id >= first && k < list->size() ? (*list)[k] : std::string();
    return QString::fromStdString(table.Key) + " " + QString::fromStdString(FormatListEntry(id, name)).trimmed();
}

bool TEditHistory::OpenRecordOf(const TJournalEntry& entry)
{
    const std::optional<TArea> area = AreaNamed(entry.Key);
    const std::optional<TFieldOwner> owner = area && entry.RecordId >= 0 ? OwnerOfUnit(*area, entry.RecordId) : std::nullopt;
    if (!owner || !main_.Data())
        return false;
    main_.JumpTo(PageOfTable(*owner->Table), owner->Id);
    return true;
}

void TEditHistory::Changed(const QString& statusText, const TJournalEntry* change)
{
    // The record the change wrote, on its page; otherwise the active page
    // shows its record again.
    if (!change || !OpenRecordOf(*change))
        main_.BtnRestoreClick();
    main_.ShowSpecial();
    main_.SetStatusText(statusText);
    if (dialog_)
        dialog_->Fill();
}

void TEditHistory::UndoLast() { UndoChange(0); }

void TEditHistory::UndoChange(uint64_t sequence)
{
    TGameData* data = main_.Data();
    if (!data)
        return;
    const TUndoModel model = UndoState(data);
    if (sequence == 0 && model.Done.empty()) {
        prompts_.Inform(&main_, tr("没有可撤销的修改。"));
        return;
    }
    if (sequence != 0 && std::find(model.Done.begin(), model.Done.end(), sequence) == model.Done.end()) {
        prompts_.Inform(&main_, tr("所选的修改已不在生效中，无法撤销。"));
        return;
    }
    uint64_t undone = 0;
    const TStatus status = Undo(data, sequence, &undone);
    if (!status) {
        prompts_.Inform(&main_, tr("撤销失败!\n文件: %1\n原因: %2").arg(FileOf(*data), ReasonText(status)));
        return;
    }
    const auto& entries = data->Journal.Entries();
    const TJournalEntry* change = FindEntry(entries, undone);
    Changed(tr("已撤销 %1").arg(Describe(*change, entries, &main_.Names())), change);
}

void TEditHistory::RedoLast()
{
    TGameData* data = main_.Data();
    if (!data)
        return;
    if (UndoState(data).Undone.empty()) {
        prompts_.Inform(&main_, tr("没有可重做的修改。"));
        return;
    }
    uint64_t redone = 0;
    const TStatus status = Redo(data, 0, &redone);
    if (!status) {
        prompts_.Inform(&main_, tr("重做失败!\n文件: %1\n原因: %2").arg(FileOf(*data), ReasonText(status)));
        return;
    }
    const auto& entries = data->Journal.Entries();
    const TJournalEntry* change = FindEntry(entries, redone);
    Changed(tr("已重做 %1").arg(Describe(*change, entries, &main_.Names())), change);
}

void TEditHistory::ShowHistory()
{
    if (!main_.Data())
        return;
    delete dialog_;
    dialog_ = new THistoryDialog(
        &main_, [this]() -> const TGameData* { return main_.Data(); }, main_.Names(),
        [this](uint64_t change) { UndoChange(change); }, [this] { RevertAll(); });
    connect(dialog_, &THistoryDialog::OpenRecord, this, [this](uint64_t sequence) {
        if (const TGameData* shown = main_.Data())
            if (const TJournalEntry* entry = FindEntry(shown->Journal.Entries(), sequence))
                OpenRecordOf(*entry);
    });
    dialog_->show();
}

void TEditHistory::RevertAll()
{
    TGameData* data = main_.Data();
    if (!data)
        return;
    if (!prompts_.AskYesNo(&main_, tr("把文件还原为本程序第一次修改它之前的样子？\n还原后将关闭该文件。")))
        return;
    const QString path = FileOf(*data);
    const TStatus status = ::RevertAll(data);
    if (!status) {
        prompts_.Inform(&main_, tr("还原失败!\n文件: %1\n原因: %2").arg(path, ReasonText(status)));
        return;
    }
    // The original may have the shipped poach layout, which no page reads:
    // the file is closed; opening it again converts it as on any first open.
    if (dialog_)
        dialog_->close();
    main_.CloseFile();
    prompts_.Inform(&main_, tr("文件已还原为本程序第一次修改它之前的样子，并已关闭:\n%1").arg(path));
}

void TEditHistory::ExportPatch()
{
    const TGameData* data = main_.Data();
    if (!data)
        return;
    const QString out = prompts_.SaveFileName(&main_, FileOf(*data) + ".xdelta");
    if (out.isEmpty())
        return;
    TPatchScope scope = TPatchScope::WholeFile;
    if (data->BaseOffset != 0 &&
        prompts_.AskYesNo(&main_, tr("只为光盘映像中的可执行文件导出补丁吗？\n选“否”则为整个光盘映像导出。")))
        scope = TPatchScope::Executable;
    int64_t bytes = 0;
    const TStatus status = ::ExportPatch(data, ToCorePath(out), scope, &bytes);
    if (!status) {
        prompts_.Inform(&main_, tr("导出补丁失败!\n文件: %1\n原因: %2").arg(out, ReasonText(status)));
        return;
    }
    main_.SetStatusText(tr("补丁已导出: %1（%2 字节）").arg(out).arg(bytes));
}

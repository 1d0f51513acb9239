// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ApplyDialog.h"

#include "data/Captions.h"
#include "document/Document.h"
#include "ui/CompareDialog.h"
#include "ui/LongWork.h"
#include "ui/WindowHost.h"
#include "ui/Paths.h"
#include "ui/Prompts.h"
#include "ui/ReasonText.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace {

// Shows a plan of changes as a tree, lets the user tick rows and settle conflicts, and writes the
// result through the document. A patch file is read into a mod, the document turns the list of
// mods into a plan, and the dialog builds one item for each plan row. The plan itself keeps its
// first state: ticks and choices live in the widgets and are copied into a fresh plan whenever the
// preview or the write needs them. Items, choice boxes and plan rows are tied by the row index, so
// the tree is rebuilt each time the plan is replaced.
enum TColumn {
    ColumnPage,
    ColumnId,
    ColumnName,
    ColumnField,
    ColumnNow,
    ColumnAfter,
    ColumnSource,
    ColumnChoice,
    ColumnCount
};
constexpr int RowRole = Qt::UserRole;  // the plan row of a field or bytes item; -1 for a record

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString Sources(const TApplyPlan& plan, const TApplyRow& row)
{
    // One name for each offer, so a row with two offers reads "A | B".
    QStringList names;
    for (const TApplyOffer& offer : row.Offers)
        names << Q(OfferSources(plan, offer));
    return names.join(QStringLiteral(" | "));
}

// A value as the pages show it: an id with its name in effect.
QString ValueText(const TApplyRow& row, int value, const std::string& text, const TNameTables& names)
{
    // A row of bytes outside the tables has no column to look up, so its text is shown as it came.
    if (!row.Table)
        return Q(text);
    const std::vector<TTableColumn> columns = TableColumns(*row.Table);
    // Column indexes the list TableColumns gives for this table, so the plan and this lookup must
    // use the same order.
    const TTableColumn& column = columns[row.Column];
    if (IsIdColumn(column))
        return Q(IdCellText(value, IdName(column.Field->Rows, value, names), names.Edition));
    return Q(text);
}

}  // namespace

// The signals are connected before the first Fill, which therefore has to keep the tree quiet
// while it builds. Fill comes last because it needs the labels, the columns and the button to
// exist.
TApplyDialog::TApplyDialog(TWindowHost& window, TPrompts& prompts, TApplyPlan plan)
    : QDialog(window.Window()),
      window_(window),
      prompts_(prompts),
      plan_(std::move(plan)),
      mods_(new QLabel(this)),
      tree_(new QTreeWidget(this)),
      apply_(new QPushButton(tr("应用(&A)"), this))
{
    setObjectName("ApplyDialog");
    setWindowTitle(tr("应用补丁"));
    // The plan belongs to the file open now: nothing may close it or open
    // another while the dialog is up.
    setWindowModality(Qt::WindowModal);
    setFont(window.Window()->font());
    auto* layout = new QVBoxLayout(this);
    mods_->setObjectName("ApplyMods");
    mods_->setWordWrap(true);
    layout->addWidget(mods_);
    tree_->setObjectName("ApplyTree");
    tree_->setColumnCount(ColumnCount);
    tree_->setHeaderLabels(
        {tr("页面"), tr("编号"), tr("名称"), tr("字段"), tr("现在"), tr("应用后"), tr("来源"), tr("冲突时采用")});
    layout->addWidget(tree_);

    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("添加补丁(&P)…"), this);
    add->setObjectName("ApplyAddMod");
    apply_->setObjectName("ApplyWrite");
    auto* cancel = new QPushButton(tr("取消"), this);
    cancel->setObjectName("ApplyCancel");
    buttons->addWidget(add);
    buttons->addStretch();
    buttons->addWidget(apply_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { AddMod(); });
    // The dialog closes only after a successful write; open conflicts or a failure leave it up
    // with the user's ticks and choices intact.
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (ApplyChosen())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tree_, &QTreeWidget::itemChanged, this, &TApplyDialog::Refresh);
    // Double-clicking a field opens its record in the window.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        // A record item holds -1, so its first child stands in for it: all children of a record
        // share its table and id. A bytes row has an index but no table, and double-clicking it
        // does nothing.
        const int row = item->data(0, RowRole).toInt();
        const TApplyRow* shown = row >= 0 ? &plan_.Rows[static_cast<size_t>(row)]
                                 : item->childCount() > 0
                                     ? &plan_.Rows[static_cast<size_t>(item->child(0)->data(0, RowRole).toInt())]
                                     : nullptr;
        if (shown && shown->Table)
            window_.JumpTo(PageOfTable(*shown->Table), shown->Id);
    });
    Fill();
    resize(760, 420);
}

void TApplyDialog::Fill()
{
    {
        // Built by code: the check boxes' handler waits for the user.
        const QSignalBlocker blocker(tree_);
        FillTree();
    }
    // FillTree leaves the "after" column empty and the button as it was. Both depend on all rows
    // together, so they are worked out once every item and choice box exists.
    Refresh();
}

void TApplyDialog::FillTree()
{
    tree_->clear();
    // clear() has deleted the old items, so the old pointers must go too. Sized here to the plan,
    // the vector can be filled by row index below.
    items_.assign(plan_.Rows.size(), nullptr);
    QStringList notes;
    for (const TMod& mod : plan_.Mods) {
        // A change set has no patch format to name, and for the same reason it is spared the
        // checksum remark below.
        const QString format = mod.ChangeSet ? tr("修改集") : Q(PatchFormatName(mod.Format));
        QString note = tr("%1 (%2): %3 个字段").arg(Q(mod.Name), format).arg(mod.Cells.size());
        if (!mod.Bytes.empty())
            note += tr("，表格以外 %1 段数据").arg(mod.Bytes.size());
        if (mod.Executable)
            note += tr("，针对光盘映像中的可执行文件");
        if (mod.UnseenBytes > 0)
            note += tr("；表格中有 %1 字节的改动不属于任何字段，不会应用").arg(mod.UnseenBytes);
        if (!mod.ChangeSet && !mod.Checked)
            note += tr("。此补丁不带校验和，无法确认它是为这个文件制作的");
        if (!mod.Description.empty())
            note += tr("\n    补丁说明：%1").arg(Q(mod.Description));
        notes << note;
    }
    mods_->setText(notes.join('\n'));

    const TNameTables& names = window_.Names();
    // Keyed by table and id, so the fields of one record meet under one parent even when their
    // rows are not neighbours in the plan.
    std::map<std::pair<const TTableDef*, int>, QTreeWidgetItem*> records;
    for (size_t r = 0; r < plan_.Rows.size(); ++r) {
        const TApplyRow& row = plan_.Rows[r];
        QTreeWidgetItem* item = nullptr;
        if (row.Table) {
            // A reference into the map: null when the record is first seen, and the assignment
            // below stores the new parent for later rows. Two rows with the same table and id 5
            // thus give one parent with two children.
            QTreeWidgetItem*& record = records[{row.Table, row.Id}];
            if (!record) {
                record = new QTreeWidgetItem(tree_);
                record->setText(ColumnPage, window_.PageCaption(PageOfTable(*row.Table)));
                record->setText(ColumnId, Q(row.IdText));
                record->setText(ColumnName, Q(row.Name));
                record->setData(0, RowRole, -1);
                // With auto-tristate the parent's box follows its children: ticking it ticks them
                // all, and a mix shows as partly checked. ChosenPlan therefore reads only the
                // items of plan rows.
                record->setFlags(record->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                record->setExpanded(true);
            }
            item = new QTreeWidgetItem(record);
            item->setText(ColumnField, Q(ColumnCaption(row.Table->Key, row.Key, window_.Edition())));
            item->setToolTip(ColumnField, Q(row.Key));
            item->setText(ColumnNow, ValueText(row, row.NowValue, row.Now, names));
        } else {
            // Bytes outside the tables belong to no record and stand at the top level, with their
            // offset in hexadecimal: 43981 shows as ABCD.
            item = new QTreeWidgetItem(tree_);
            // The core names the two regions that are no file of the image in English.
            item->setText(ColumnPage, row.Region == "executable code" ? tr("可执行文件的代码")
                                      : row.Region == "disc image"    ? tr("光盘映像的其他数据")
                                                                      : Q(row.Region));
            item->setText(ColumnId, QString::number(row.Offset, 16).toUpper());
            item->setText(ColumnField, tr("%1 字节").arg(row.Length));
            item->setText(ColumnNow, Q(row.Now));
        }
        // The index leads back from an item to its plan row; items_ leads the other way.
        item->setData(0, RowRole, static_cast<int>(r));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.Take ? Qt::Checked : Qt::Unchecked);
        item->setText(ColumnSource, Sources(plan_, row));
        items_[r] = item;
        // Only a conflict gets a box, so ChoiceOf returning null means there is nothing to choose
        // and the plan's own Chosen stands.
        if (row.Conflict != TApplyConflict::None) {
            auto* choice = new QComboBox(tree_);
            choice->setObjectName("ApplyChoice");
            choice->addItem(tr("请选择"), TApplyRow::NotChosen);
            choice->addItem(tr("保留我的：%1").arg(item->text(ColumnNow)), TApplyRow::KeepOurs);
            // The data of each entry is the offer's index, so the chosen data can go straight into
            // Chosen, which Refresh uses as an index into Offers.
            for (size_t o = 0; o < row.Offers.size(); ++o)
                choice->addItem(tr("采用 %1：%2")
                                    .arg(Q(OfferSources(plan_, row.Offers[o])),
                                         ValueText(row, row.Offers[o].Value, row.Offers[o].Text, names)),
                                static_cast<int>(o));
            // findData gives -1 when no entry matches; the box then falls back to entry 0, the
            // request to choose.
            choice->setCurrentIndex(std::max(0, choice->findData(row.Chosen)));
            tree_->setItemWidget(item, ColumnChoice, choice);
            item->setSizeHint(ColumnChoice, choice->sizeHint());  // the row as tall as its box
            // Connected only after the current entry is set. The blocker on the tree does not
            // silence the box, and a Refresh at this point would reach items_ entries that are
            // still null.
            connect(choice, &QComboBox::currentIndexChanged, this, &TApplyDialog::Refresh);
        }
    }
    for (int c = 0; c < ColumnCount; ++c)
        tree_->resizeColumnToContents(c);
    // The first column also holds the tree's lines and the check boxes.
    tree_->setColumnWidth(ColumnPage, tree_->columnWidth(ColumnPage) + tree_->indentation());
}

QComboBox* TApplyDialog::ChoiceOf(QTreeWidgetItem* item) const
{
    // A row without a box has no item widget, and qobject_cast passes that null on.
    return qobject_cast<QComboBox*>(tree_->itemWidget(item, ColumnChoice));
}

QTreeWidgetItem* TApplyDialog::ItemOfRow(size_t row) const { return row < items_.size() ? items_[row] : nullptr; }

// Works on a copy and leaves plan_ alone. It needs one live item for each plan row, so it may run
// only after FillTree has finished.
TApplyPlan TApplyDialog::ChosenPlan() const
{
    TApplyPlan chosen = plan_;
    for (size_t r = 0; r < chosen.Rows.size(); ++r) {
        TApplyRow& row = chosen.Rows[r];
        row.Take = items_[r]->checkState(0) == Qt::Checked;
        if (const QComboBox* choice = ChoiceOf(items_[r]))
            row.Chosen = choice->currentData().toInt();
    }
    return chosen;
}

// Runs after each tick or choice. It recomputes the whole preview, not just the touched row,
// because the button depends on all rows.
void TApplyDialog::Refresh()
{
    const TApplyPlan chosen = ChosenPlan();
    const TNameTables& names = window_.Names();
    // Setting a text makes the tree emit itemChanged, which is connected to this method; without
    // the blocker it would call itself again.
    const QSignalBlocker blocker(tree_);
    int taken = 0;
    for (size_t r = 0; r < chosen.Rows.size(); ++r) {
        const TApplyRow& row = chosen.Rows[r];
        const bool changes = row.Changes();
        taken += changes ? 1 : 0;
        // Chosen serves as an index only for a row that changes, since NotChosen and KeepOurs name
        // no offer. Other rows repeat their present value, so "now" and "after" read alike.
        const QString after =
            changes ? ValueText(row, row.Offers[static_cast<size_t>(row.Chosen)].Value, row.After(), names)
                    : items_[r]->text(ColumnNow);
        items_[r]->setText(ColumnAfter, after);
    }
    const int open = chosen.OpenConflicts();
    // With three changing rows and one conflict still open the button stays disabled and its tip
    // says that 1 is left; with no conflict open but nothing ticked it is disabled as well.
    apply_->setEnabled(taken > 0 && open == 0);
    apply_->setToolTip(open > 0 ? tr("还有 %1 处冲突没有选择").arg(open) : QString());
}

// The window must have a document, as the file is read through it; both callers check this first.
// On false the caller must not use the mod.
bool ReadModFile(TWindowHost& window, TPrompts& prompts, TMod* mod)
{
    const QString path = prompts.OpenFileName(
        window.Window(),
        QCoreApplication::translate("TApplyDialog",
                                    "补丁或修改集 (*.xdelta *.vcdiff *.ppf *.ips *.bps *.csv);;所有文件 (*)"),
        QCoreApplication::translate("TApplyDialog", "选择补丁"));
    // An empty path means the file picker was cancelled, so nothing is reported.
    if (path.isEmpty())
        return false;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        prompts.Fail(window.Window(), QCoreApplication::translate("TApplyDialog", "无法读取文件!\n%1").arg(path));
        return false;
    }
    // The span handed to ReadMod only views these bytes, so they have to live until RunLongWork
    // has returned.
    const QByteArray bytes = in.readAll();
    TStatus status;
    const TLongWorkResult read = RunLongWork(
        window.Window(), QCoreApplication::translate("TApplyDialog", "正在读取补丁…"), [&](const TProgress&) {
            return window.Document()->ReadMod(
                QFileInfo(path).fileName().toStdString(),
                std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())), mod);
        });
    // Tested before the status, so that a read the user stopped himself does not end in a warning.
    if (read.Cancelled)
        return false;
    if (!read.Status) {
        // A patch of another file or a damaged one: the user chooses another.
        prompts.Warn(window.Window(),
                     QCoreApplication::translate("TApplyDialog", "无法应用这个补丁，没有写入任何数据。\n%1\n%2")
                         .arg(path, ReasonText(read.Status)));
        return false;
    }
    return true;
}

bool TApplyDialog::AddMod()
{
    if (!window_.Document())
        return false;
    TMod mod;
    if (!ReadModFile(window_, prompts_, &mod))
        return false;
    // A copy, because plan_ must stay whole until the new plan replaces it.
    std::vector<TMod> mods = plan_.Mods;
    mods.push_back(std::move(mod));
    // All mods are planned again, not just the new one, as another mod can put a settled row in
    // conflict.
    plan_ = window_.Document()->PlanApply(std::move(mods));
    // Until this call items_ still describes the old plan, so nothing may read the choices in
    // between. Ticks and choices start over from the new plan.
    Fill();
    return true;
}

bool TApplyDialog::ApplyChosen()
{
    const TApplyPlan chosen = ChosenPlan();
    // The button is disabled in this case, but the method is public and can be called without it.
    if (const int open = chosen.OpenConflicts(); open > 0) {
        prompts_.Warn(this, tr("还有 %1 处冲突没有选择。").arg(open));
        return false;
    }
    // The pages show the records afterwards: edits on the form go first.
    if (!window_.Document() || !window_.MayLeaveRecord())
        return false;
    uint64_t sequence = 0;
    const TStatus written = window_.Document()->Apply(chosen, &sequence);
    // Done before the result is looked at, so the pages show what the document holds after a
    // failed write too.
    window_.ShowRecordsAgain();
    if (!written) {
        prompts_.Fail(this, tr("写入失败!\n%1").arg(ReasonText(written)));
        return false;
    }
    int fields = 0;
    // Counted with the same test as in Refresh, so rows left out or kept as they were do not add
    // to the number.
    for (const TApplyRow& row : chosen.Rows)
        fields += row.Changes() ? 1 : 0;
    window_.SetStatusText(tr("已应用补丁: 修改 #%1, %2 处").arg(sequence).arg(fields));
    return true;
}

// The checks run from cheap to costly: a missing or read-only file is told before the user is
// asked to pick a patch.
void ApplyPatches(TWindowHost& window, TPrompts& prompts)
{
    TDocument* document = window.Document();
    if (!document) {
        prompts.Warn(window.Window(), QCoreApplication::translate("TApplyDialog", "请先打开文件!"));
        return;
    }
    if (TStatus writable = document->Writable(); !writable) {
        prompts.Warn(window.Window(),
                     QCoreApplication::translate("TApplyDialog", "写入失败!\n%1").arg(ReasonText(writable)));
        return;
    }
    TMod mod;
    if (!ReadModFile(window, prompts, &mod))
        return;
    std::vector<TMod> mods;
    mods.push_back(std::move(mod));
    TApplyPlan plan = document->PlanApply(std::move(mods));
    // show() returns at once, so the dialog lives on the heap, takes the plan over and deletes
    // itself when closed.
    auto* dialog = new TApplyDialog(window, prompts, std::move(plan));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// Only reads the document, so unlike applying it does not ask whether the file may be written.
void CompareWithOriginal(TWindowHost& window, TPrompts& prompts)
{
    const TDocument* document = window.Document();
    if (!document) {
        prompts.Warn(window.Window(), QCoreApplication::translate("TApplyDialog", "请先打开文件!"));
        return;
    }
    std::vector<TFieldDifference> changes = document->NetChanges();
    if (changes.empty()) {
        prompts.Inform(window.Window(),
                       QCoreApplication::translate("TApplyDialog", "自原始文件以来没有修改任何字段。"));
        return;
    }
    // The list is moved into the dialog, which outlives this function and deletes itself on
    // closing.
    auto* dialog =
        new TCompareDialog(window, QString(), std::move(changes), window.Edition(), TCompareDialog::Original);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// To be called whenever the open file changes, with null when none is open. Both actions must
// already exist, as AddApplyCommands leaves them.
void TApplyCommands::FileChanged(const TDocument* document) const
{
    Apply->setEnabled(document && document->Writable());
    CompareWithOriginal->setEnabled(document != nullptr);
}

// The menu owns both actions. The handlers keep references to window and prompts, so these two
// must live as long as the menu can trigger them.
TApplyCommands AddApplyCommands(TWindowHost& window, TPrompts& prompts, QMenu* fileMenu, QAction* before)
{
    TApplyCommands commands;
    auto* apply = new QAction(QCoreApplication::translate("TApplyDialog", "应用补丁(&L)…"), fileMenu);
    apply->setObjectName("ApplyPatches");
    fileMenu->insertAction(before, apply);
    QObject::connect(apply, &QAction::triggered, fileMenu, [&window, &prompts] { ApplyPatches(window, prompts); });
    auto* original = new QAction(QCoreApplication::translate("TApplyDialog", "与原始文件比较(&G)…"), fileMenu);
    original->setObjectName("CompareWithOriginal");
    // Inserted before the same action as the first command, so it lands after that one.
    fileMenu->insertAction(before, original);
    QObject::connect(original, &QAction::triggered, fileMenu,
                     [&window, &prompts] { CompareWithOriginal(window, prompts); });
    commands.Apply = apply;
    commands.CompareWithOriginal = original;
    // Null stands for no open file and disables both.
    commands.FileChanged(nullptr);
    return commands;
}

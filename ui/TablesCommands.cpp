// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TablesCommands.h"

#include "ui/Paths.h"

#include "data/TableFiles.h"
#include "data/Tables.h"
#include "data/Workbook.h"
#include "document/Document.h"
#include "ui/ChangeTexts.h"
#include "ui/CompareDialog.h"
#include "ui/LongWork.h"
#include "ui/PageHost.h"
#include "ui/WindowHost.h"
#include "ui/Prompts.h"
#include "ui/ReasonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace {

// The window shows one edition's names; its captions go with them.
TEdition EditionOf(const TWindowHost* window) { return window->Edition(); }

// A long list of errors or warnings is cut for the message box.
constexpr size_t ShownLines = 20;

}  // namespace

TTablesCommands::TTablesCommands(TWindowHost* window, TPrompts* prompts, QMenu* fileMenu, QAction* before)
    : QObject(window->Window()), window_(window), prompts_(prompts)
{
    auto add = [&](const QString& text, const char* name, void (TTablesCommands::*handler)()) {
        auto* action = new QAction(text, fileMenu);
        action->setObjectName(name);
        fileMenu->insertAction(before, action);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    export_ = add(tr("导出表格(&T)…"), "ExportTables", &TTablesCommands::ExportTables);
    import_ = add(tr("导入表格(&I)…"), "ImportTables", &TTablesCommands::ImportTables);
    compare_ = add(tr("与另一文件比较(&M)…"), "CompareFiles", &TTablesCommands::CompareWithFile);
    FileChanged();
}

void TTablesCommands::FileChanged()
{
    // Each needs an open file; the import one that may be written.
    const TDocument* document = window_->Document();
    export_->setEnabled(document != nullptr);
    import_->setEnabled(document && document->Writable());
    compare_->setEnabled(document != nullptr);
}

TCompareDialog* TTablesCommands::Comparison() const { return comparison_; }

std::optional<TTableFormat> TTablesCommands::ChosenFormat(bool import)
{
    if (!window_->Data()) {
        prompts_->Warn(window_->Window(), tr("请先打开文件!"));
        return std::nullopt;
    }
    const std::optional<TTableFormat> format = prompts_->TableFormat(window_->Window(), import, format_);
    if (format)
        format_ = *format;
    return format;
}

QString TTablesCommands::WorkbookFilter() { return tr("Excel 工作簿 (*.xlsx)"); }

void TTablesCommands::ExportTables()
{
    const std::optional<TTableFormat> format = ChosenFormat(false);
    if (!format)
        return;
    if (*format == TTableFormat::Workbook) {
        ExportWorkbookFile();
        return;
    }
    const QString folder = prompts_->FolderName(window_->Window(), tr("导出表格到文件夹"));
    if (folder.isEmpty())
        return;
    // Each file is written new and renamed into place; a folder that holds
    // other files is written into only when the user says so.
    const TDocument* document = window_->Document();
    size_t files = 0;
    TStatus status = document->ExportTables(ToCorePath(folder), EditionOf(window_), false, std::nullopt, &files);
    if (status.Refused() && status.RefusalKind() == TRefusal::FolderHoldsOtherFiles) {
        const QString question =
            tr("文件夹 %1 中还有 %2 个其他文件。\n仍要把表格导出到这个文件夹吗？其他文件不会被改动，同名的表格文件会被替换。")
                .arg(folder)
                .arg(status.FirstChange());
        if (!prompts_->AskYesNo(window_->Window(), question))
            return;
        status = document->ExportTables(ToCorePath(folder), EditionOf(window_), true, std::nullopt, &files);
    }
    if (!status) {
        prompts_->Fail(window_->Window(), tr("无法写入文件!\n%1").arg(folder + "\n" + ReasonText(status)));
        return;
    }
    prompts_->Inform(window_->Window(), tr("已导出 %1 个文件到 %2").arg(files).arg(folder));
}

void TTablesCommands::ExportWorkbookFile()
{
    const QFileInfo opened(FromCorePath(window_->Data()->FileName));
    const QString suggested = opened.dir().filePath(opened.completeBaseName() + ".xlsx");
    QString path = prompts_->SaveFileName(window_->Window(), suggested, WorkbookFilter(), tr("导出表格"));
    if (path.isEmpty())
        return;
    if (!IsWorkbookPath(ToCorePath(path)))
        path += ".xlsx";
    const TStatus status = window_->Document()->ExportWorkbook(ToCorePath(path), EditionOf(window_));
    if (!status) {
        // The writer's reason is the core's English; the file's name says enough.
        prompts_->Fail(window_->Window(), tr("无法写入文件!\n%1").arg(path));
        return;
    }
    prompts_->Inform(window_->Window(), tr("已导出到 %1").arg(path));
}

bool TTablesCommands::ReadSheets(TTableFormat format, std::vector<TTableSheet>* sheets)
{
    if (format == TTableFormat::Workbook) {
        const QString path = prompts_->OpenFileName(window_->Window(), WorkbookFilter(), tr("导入表格"));
        if (path.isEmpty())
            return false;
        std::string bytes;
        if (const TStatus read = ReadTableFile(ToCorePath(path), &bytes); !read) {
            prompts_->Warn(window_->Window(), tr("无法读取文件!\n%1").arg(path + "\n" + ReasonText(read)));
            return false;
        }
        const TStatus status = ReadWorkbook(bytes, sheets);
        if (!status) {
            prompts_->Warn(window_->Window(),
                           tr("无法读取文件!\n%1\n%2").arg(path, tr("这不是可以读取的 Excel 工作簿。")));
            return false;
        }
        return true;
    }
    const QString folder = prompts_->FolderName(window_->Window(), tr("从文件夹导入表格"));
    if (folder.isEmpty())
        return false;
    for (const QString& name : QDir(folder).entryList({"*.csv"}, QDir::Files, QDir::Name)) {
        if (name.toStdString() == ColumnsFileName)
            continue;
        // Regular files of a table's size only, opened without waiting (a
        // FIFO under a table's name would hold the window for ever).
        const QString path = QDir(folder).filePath(name);
        std::string text;
        if (const TStatus read = ReadTableFile(ToCorePath(path), &text); !read) {
            prompts_->Warn(window_->Window(), tr("无法读取文件!\n%1").arg(path + "\n" + ReasonText(read)));
            return false;
        }
        sheets->push_back(SheetOfCsv({name.toStdString(), std::move(text)}, EditionOf(window_)));
    }
    return true;
}

void TTablesCommands::ImportTables()
{
    const std::optional<TTableFormat> format = ChosenFormat(true);
    if (!format)
        return;
    std::vector<TTableSheet> sheets;
    if (!ReadSheets(*format, &sheets))
        return;

    TDocument* document = window_->Document();
    // Reading every table takes a while: the window keeps turning.
    TImportPlan plan;
    const TLongWorkResult checked = RunLongWork(window_->Window(), tr("正在检查表格…"), [&](const TProgress&) {
        plan = document->PlanImport(sheets);
        return TStatus::Success();
    });
    if (checked.Cancelled) {
        window_->SetStatusText(tr("导入已取消，没有写入任何数据。"));
        return;
    }
    if (!checked.Status) {
        prompts_->Fail(window_->Window(), tr("写入失败!\n%1").arg(ReasonText(checked.Status)));
        return;
    }
    // In the edition's language; a long list is cut for the message box.
    // (The core keeps the first errors and counts the others.)
    auto listed = [this](const std::vector<TMessage>& messages, int more, const QString& total) {
        QStringList shown;
        for (size_t i = 0; i < messages.size() && i < ShownLines; ++i)
            shown << QString::fromStdString(FormatMessage(messages[i], LanguageOf(EditionOf(window_))));
        const qsizetype count = static_cast<qsizetype>(messages.size()) + more;
        if (count > static_cast<qsizetype>(ShownLines))
            shown << total.arg(count);
        return shown.join('\n');
    };
    if (!plan.Ok()) {
        prompts_->Warn(
            window_->Window(),
            tr("表格有错误, 没有写入任何数据:\n%1").arg(listed(plan.Errors, plan.MoreErrors, tr("……共 %1 处错误"))));
        return;
    }
    const QString warnings =
        plan.Warnings.empty()
            ? QString()
            : tr("注意 (不影响导入):\n%1\n\n").arg(listed(plan.Warnings, plan.MoreWarnings, tr("……共 %1 处注意")));
    const std::map<std::string, int> changed = plan.ChangedRecords();
    if (changed.empty()) {
        prompts_->Inform(window_->Window(), warnings + tr("没有需要修改的数据。"));
        return;
    }
    QStringList summary;
    for (const auto& [table, records] : changed)
        summary << tr("%1: %2 条记录").arg(PageTitle(PageOfTable(*FindTable(table)))).arg(records);
    // The pages show the imported records afterwards: edits on the form go first.
    if (!window_->MayLeaveRecord())
        return;
    if (!prompts_->AskYesNo(window_->Window(), warnings + tr("将修改以下记录:\n%1\n是否写入?").arg(summary.join('\n'))))
        return;
    // One change: every record or none; a cancel stops it before anything is
    // written. The form's edits may have been written since the check: the
    // import is checked again against the records as they are now, so that
    // it never writes one back as it was.
    const TLongWorkResult written = RunLongWork(window_->Window(), tr("正在导入表格…"), [&](const TProgress& progress) {
        plan = document->RecheckImport(std::move(plan), sheets);
        return document->Import(plan, progress);
    });
    window_->ShowRecordsAgain();
    if (written.Cancelled && !written.Status) {
        window_->SetStatusText(tr("导入已取消，没有写入任何数据。"));
        return;
    }
    if (!plan.Ok()) {
        prompts_->Warn(
            window_->Window(),
            tr("表格有错误, 没有写入任何数据:\n%1").arg(listed(plan.Errors, plan.MoreErrors, tr("……共 %1 处错误"))));
        return;
    }
    if (!written.Status) {
        prompts_->Fail(window_->Window(), tr("写入失败!\n%1").arg(ReasonText(written.Status)));
        return;
    }
    int records = 0;
    for (const auto& [table, count] : plan.ChangedRecords())
        records += count;
    window_->SetStatusText(tr("导入完毕: 已写入 %1 条记录").arg(records));
}

void TTablesCommands::CompareWithFile()
{
    if (!window_->Data()) {
        prompts_->Warn(window_->Window(), tr("请先打开文件!"));
        return;
    }
    const QString path = prompts_->OpenFileName(window_->Window(), QString(), tr("选择要比较的文件"));
    if (path.isEmpty())
        return;
    TStatus status;
    // The other file is only read (a disc image with only a BOOT.BIN too):
    // nothing is written to it, not even the first-open conversion.
    TOpenRequest request;
    request.Path = ToCorePath(path);
    request.Access = TFileStore::TAccess::ReadOnly;
    request.AllowBootBin = true;
    const std::unique_ptr<TDocument> other = TDocument::Open(request, &status);
    if (!other) {
        prompts_->Warn(window_->Window(), tr("无法载入要比较的文件!\n%1\n%2").arg(path, ReasonText(status)));
        return;
    }
    std::vector<TFieldDifference> differences = window_->Document()->Compare(*other);
    if (differences.empty()) {
        prompts_->Inform(window_->Window(), tr("两个文件的表格没有差别。"));
        return;
    }
    if (comparison_)
        comparison_->close();
    comparison_ = new TCompareDialog(*window_, path, std::move(differences), EditionOf(window_));
    comparison_->setAttribute(Qt::WA_DeleteOnClose);
    comparison_->show();
}

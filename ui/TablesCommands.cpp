// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TablesCommands.h"

#include "ui/Paths.h"

#include "data/Tables.h"
#include "doc/Document.h"
#include "ui/CompareDialog.h"
#include "ui/PageHost.h"
#include "ui/Prompts.h"

#include <QDir>
#include <QFile>
#include <QMenu>

namespace {

// The window shows one edition's names; its captions go with them.
TEdition EditionOf(const TPageHost* main) { return main->Edition(); }

// A long list of errors is cut for the message box.
constexpr int ShownErrors = 20;

}  // namespace

TTablesCommands::TTablesCommands(TPageHost* main, TPrompts* prompts, QMenu* fileMenu, QAction* before)
    : QObject(main->Window()), main_(main), prompts_(prompts)
{
    auto add = [&](const QString& text, const char* name, void (TTablesCommands::*handler)()) {
        auto* action = new QAction(text, fileMenu);
        action->setObjectName(name);
        fileMenu->insertAction(before, action);
        connect(action, &QAction::triggered, this, handler);
    };
    add(tr("导出表格…"), "ExportTables", &TTablesCommands::ExportTables);
    add(tr("导入表格…"), "ImportTables", &TTablesCommands::ImportTables);
    add(tr("与另一文件比较…"), "CompareFiles", &TTablesCommands::CompareWithFile);
}

TCompareDialog* TTablesCommands::Comparison() const { return comparison_; }

QString TTablesCommands::ChosenFolder()
{
    if (!main_->Data()) {
        prompts_->Inform(main_->Window(), tr("请先打开文件!"));
        return {};
    }
    return prompts_->FolderName(main_->Window());
}

void TTablesCommands::ExportTables()
{
    const QString folder = ChosenFolder();
    if (folder.isEmpty())
        return;
    const std::vector<TTableFile> files = ::ExportTables(*main_->Data(), EditionOf(main_), main_->Names());
    for (const TTableFile& file : files) {
        const QString path = QDir(folder).filePath(QString::fromStdString(file.Name));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(file.Text.data(), static_cast<qint64>(file.Text.size())) != static_cast<qint64>(file.Text.size())) {
            prompts_->Inform(main_->Window(), tr("无法写入文件!\n%1").arg(path));
            return;
        }
    }
    prompts_->Inform(main_->Window(), tr("已导出 %1 个文件到 %2").arg(files.size()).arg(folder));
}

void TTablesCommands::ImportTables()
{
    const QString folder = ChosenFolder();
    if (folder.isEmpty())
        return;
    std::vector<TTableFile> files;
    for (const QString& name : QDir(folder).entryList({"*.csv"}, QDir::Files, QDir::Name)) {
        QFile in(QDir(folder).filePath(name));
        if (!in.open(QIODevice::ReadOnly)) {
            prompts_->Inform(main_->Window(), tr("无法读取文件!\n%1").arg(in.fileName()));
            return;
        }
        const QByteArray text = in.readAll();
        files.push_back({name.toStdString(), text.toStdString()});
    }

    TDocument* document = main_->Document();
    const TImportPlan plan = document->PlanImport(files);
    if (!plan.Ok()) {
        QStringList lines;
        for (size_t i = 0; i < plan.Errors.size() && i < ShownErrors; ++i)
            lines << QString::fromStdString(plan.Errors[i]);
        if (plan.Errors.size() > ShownErrors)
            lines << tr("……共 %1 处错误").arg(plan.Errors.size());
        prompts_->Inform(main_->Window(), tr("表格有错误, 没有写入任何数据:\n%1").arg(lines.join('\n')));
        return;
    }
    const std::map<std::string, int> changed = plan.ChangedRecords();
    if (changed.empty()) {
        prompts_->Inform(main_->Window(), tr("没有需要修改的数据。"));
        return;
    }
    QStringList summary;
    for (const auto& [table, records] : changed)
        summary << tr("%1: %2 条记录").arg(QString::fromStdString(table)).arg(records);
    if (!prompts_->AskYesNo(main_->Window(), tr("将修改以下记录:\n%1\n是否写入?").arg(summary.join('\n'))))
        return;
    // One change: every record or none.
    const TStatus status = document->Import(plan);
    main_->ShowRecordsAgain();
    if (!status)
        prompts_->Inform(main_->Window(), tr("写入失败!\n%1").arg(QString::fromStdString(status.Reason())));
}

void TTablesCommands::CompareWithFile()
{
    if (!main_->Data()) {
        prompts_->Inform(main_->Window(), tr("请先打开文件!"));
        return;
    }
    const QString path = prompts_->OpenFileName(main_->Window());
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
        prompts_->Inform(main_->Window(), tr("无法载入要比较的文件!\n%1\n%2").arg(path, QString::fromStdString(status.Reason())));
        return;
    }
    std::vector<TFieldDifference> differences = main_->Document()->Compare(*other);
    if (differences.empty()) {
        prompts_->Inform(main_->Window(), tr("两个文件的表格没有差别。"));
        return;
    }
    if (comparison_)
        comparison_->close();
    comparison_ = new TCompareDialog(*main_, path, std::move(differences), EditionOf(main_));
    comparison_->setAttribute(Qt::WA_DeleteOnClose);
    comparison_->show();
}

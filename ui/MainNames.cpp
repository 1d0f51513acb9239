// SPDX-License-Identifier: GPL-3.0-or-later
// The window's name tables: the tables in effect (the user's files where
// they are good, else the built-in ones), renaming a list row in place, and
// copying a whole set of name files in or out.

#include "ui/Controls.h"
#include "ui/MainFrm.h"
#include "ui/Page.h"
#include "ui/Paths.h"
#include "ui/Prompts.h"
#include "ui/ReasonText.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringListModel>

#include <algorithm>

namespace {

// The list pages whose rows are names of a table, and the id of a row.
struct TNamedList {
    int Page;
    TNameTable TNameTables::*Table;
    int (*IdOfRow)(const TListMaps& maps, int row);
    int FirstId;  // the id of the table's element 0
};

const TNamedList NamedLists[] = {
    {PageJob, &TNameTables::JobNames, [](const TListMaps& m, int row) { return m.JobList.Map.IdOf(row); }, 1},
    {PageLearn, &TNameTables::SkillSetNames, [](const TListMaps& m, int row) { return m.LearnList.Map.IdOf(row); }, 0},
    {PageJp, &TNameTables::SkillNames, [](const TListMaps& m, int row) { return m.Skills.Map.IdOfTrimmedRow(row); }, 0},
    {PageSkill, &TNameTables::SkillNames, [](const TListMaps& m, int row) { return m.Skills.Map.IdOfTrimmedRow(row); },
     0},
    {PageItem, &TNameTables::ItemNames, [](const TListMaps& m, int row) { return m.Items.Map.IdOfTrimmedRow(row); }, 0},
    {PageHunt, &TNameTables::HuntNames, [](const TListMaps&, int row) { return row; }, 0},
};

const TNamedList* NamedListOf(int page)
{
    for (const TNamedList& list : NamedLists)
        if (list.Page == page)
            return &list;
    return nullptr;
}

}  // namespace

QString TMain::UserNamesFolder() const
{
    // The folder quarnel-tables reads too: one rule for both.
    return FromCorePath(DefaultUserNamesFolder(edition_));
}

QString TMain::NameProblemText(const TNameProblem& problem) const
{
    const QString file = QString::fromStdString(problem.File);
    QString why;
    switch (problem.Fault) {
    case TNameFault::Unreadable: why = tr("无法读取"); break;
    case TNameFault::LineCount:
        why = tr("行数应为 %1，实为 %2").arg(NameFileOf(NameTableOf(problem.File))->Lines).arg(problem.Found);
        break;
    case TNameFault::InvalidUtf8: why = tr("不是有效的 UTF-8 文本"); break;
    case TNameFault::TooLong:
        why = tr("名称过长（%1 个字，最多 %2 个）")
                  .arg(problem.Found)
                  .arg(NameFileOf(NameTableOf(problem.File))->MaxLength);
        break;
    case TNameFault::NameMissing: why = tr("此行应有名称"); break;
    case TNameFault::NameNotAllowed: why = tr("此行应为空"); break;
    }
    return problem.Line == 0 ? tr("%1: %2").arg(file, why) : tr("%1 第 %2 行: %3").arg(file).arg(problem.Line).arg(why);
}

TNameTable TNameTables::*TMain::NameTableOf(const std::string& fileName)
{
    for (const TNameFile& file : NameFiles())
        if (file.FileName == fileName)
            return file.Table;
    return &TNameTables::JobNames;
}

void TMain::ReportNameProblems(const std::vector<TNameProblem>& problems, const QString& folder)
{
    if (problems.empty())
        return;
    QStringList lines;
    for (const TNameProblem& problem : problems)
        lines.append(NameProblemText(problem));
    prompts_->Warn(
        this,
        tr("以下名称表文件有误，改用内置的名称:\n%1\n%2").arg(QDir::toNativeSeparators(folder), lines.join('\n')));
}

void TMain::RefreshNames()
{
    if (document_)
        document_->SetNames(names_);
    maps_ = BuildListMaps(names_, NameTables(edition_));
    UpdateRowTexts(rows_.Jobs, maps_.JobList.Texts);
    UpdateRowTexts(rows_.SkillSets, maps_.SkillSets.Texts);
    UpdateRowTexts(rows_.Skills, maps_.Skills.Texts);
    UpdateRowTexts(rows_.SkillsWithoutEmpty, maps_.Skills.Texts, 1);
    UpdateRowTexts(rows_.Effects, maps_.Effects.Texts);
    UpdateRowTexts(rows_.LearnSets, maps_.LearnList.Texts);
    UpdateRowTexts(rows_.Items, maps_.Items.Texts);
    UpdateRowTexts(rows_.ItemsWithoutNone, maps_.Items.Texts, 1);
    // Rows that pages keep of their own (the monster types, the passive
    // abilities) and lists made from names (the jobs of a set, the items of
    // an attribute).
    for (TPage* page : pages_)
        if (page->IsBuilt())
            page->NamesChanged();
}

void TMain::RenameSelected()
{
    const int page = pagesControl_->currentIndex();
    const TNamedList* named = NamedListOf(page);
    TListBox* list = PageList(page);
    if (!named || !list || list->Row() < 0)
        return;
    const int id = named->IdOfRow(maps_, list->Row());
    const size_t element = static_cast<size_t>(id - named->FirstId);
    TNameTable& table = names_.*named->Table;
    if (id < named->FirstId || element >= table.size())
        return;
    const TNameFile& file = *NameFileOf(named->Table);
    const QString current = QString::fromStdString(table[element]);
    const QString label = page == PageHunt
                              ? tr("新名称:")
                              : tr("%1 的新名称:").arg(QString::fromStdString(FormatListEntry(id, "")).trimmed());
    // A name the table cannot take asks again, with what the user typed
    // and why it cannot be taken.
    QString entered = current;
    QString problem;
    for (;;) {
        entered = prompts_->AskText(this, problem.isEmpty() ? label : problem + "\n" + label, entered);
        if (entered.isNull())
            return;
        entered = entered.simplified();
        if (entered.isEmpty())
            problem = tr("名称不能为空。");
        else if (Utf8Length(entered.toStdString()) > file.MaxLength)
            problem = tr("名称不能超过 %1 个字。").arg(file.MaxLength);
        else
            break;
    }
    if (entered == current)
        return;

    // The user's file of the table, made from the tables in effect the first time.
    TNameTable renamed = table;
    renamed[element] = entered.toStdString();
    const QString path =
        QDir(UserNamesFolder())
            .filePath(QString::fromUtf8(file.FileName.data(), static_cast<qsizetype>(file.FileName.size())));
    // A file there that is not what is in effect (it broke a rule, or was
    // changed since the start) is the user's own work: it is kept under
    // another name, never replaced.
    QString keptAs, why;
    if (QFileInfo::exists(path)) {
        std::vector<TNameProblem> problems;
        const TNameTables onDisk = LoadNameTables(edition_, ToCorePath(UserNamesFolder()), &problems);
        const auto problem = std::find_if(problems.begin(), problems.end(),
                                          [&](const TNameProblem& p) { return p.File == file.FileName; });
        if (problem != problems.end() || onDisk.*named->Table != table) {
            why = problem != problems.end() ? NameProblemText(*problem) : tr("与本程序启动时载入的名称不同");
            for (int n = 1; keptAs.isEmpty() || QFileInfo::exists(keptAs); ++n)
                keptAs = path + (n == 1 ? QString(".bak") : QString(".bak%1").arg(n));
            if (!QFile::rename(path, keptAs)) {
                prompts_->Fail(
                    this,
                    tr("无法保存名称表:\n%1\n%2").arg(QDir::toNativeSeparators(path), tr("无法改名保留原有的文件")));
                return;
            }
        }
    }
    if (TStatus saved = SaveNameTable(ToCorePath(path), renamed); !saved) {
        prompts_->Fail(this, tr("无法保存名称表:\n%1\n%2").arg(QDir::toNativeSeparators(path), ReasonText(saved)));
        return;
    }
    table = std::move(renamed);
    RefreshNames();
    SetStatusText(tr("已改名为“%1”，保存在 %2").arg(entered, QDir::toNativeSeparators(path)));
    if (!keptAs.isEmpty())
        prompts_->Inform(this, tr("原有的名称表文件未被使用（%1），已改名保留为:\n%2\n新的 %3 由当前使用的名称生成。")
                                   .arg(why, QDir::toNativeSeparators(keptAs), QDir::toNativeSeparators(path)));
}

void TMain::ExportNames()
{
    const QString folder = prompts_->FolderName(this, tr("导出名称表到文件夹"));
    if (folder.isEmpty())
        return;
    for (const TNameFile& file : NameFiles()) {
        const QString path = QDir(folder).filePath(
            QString::fromUtf8(file.FileName.data(), static_cast<qsizetype>(file.FileName.size())));
        if (TStatus saved = SaveNameTable(ToCorePath(path), names_.*file.Table); !saved) {
            prompts_->Fail(this, tr("无法保存名称表:\n%1\n%2").arg(QDir::toNativeSeparators(path), ReasonText(saved)));
            return;
        }
    }
    prompts_->Inform(this,
                     tr("已导出 %1 个名称表到:\n%2").arg(NameFiles().size()).arg(QDir::toNativeSeparators(folder)));
}

void TMain::ImportNames()
{
    const QString folder = prompts_->FolderName(this, tr("从文件夹导入名称表"));
    if (folder.isEmpty())
        return;
    // Only the files found there, and only the good ones, take effect and
    // become the user's own.
    std::vector<TNameProblem> problems;
    const TNameTables found = LoadNameTables(edition_, ToCorePath(folder), &problems);
    int imported = 0;
    for (const TNameFile& file : NameFiles()) {
        const QString name = QString::fromUtf8(file.FileName.data(), static_cast<qsizetype>(file.FileName.size()));
        const bool bad = std::any_of(problems.begin(), problems.end(),
                                     [&](const TNameProblem& p) { return p.File == file.FileName; });
        if (bad || !QFileInfo::exists(QDir(folder).filePath(name)))
            continue;
        const QString path = QDir(UserNamesFolder()).filePath(name);
        if (TStatus saved = SaveNameTable(ToCorePath(path), found.*file.Table); !saved) {
            prompts_->Fail(this, tr("无法保存名称表:\n%1\n%2").arg(QDir::toNativeSeparators(path), ReasonText(saved)));
            break;
        }
        names_.*file.Table = found.*file.Table;
        ++imported;
    }
    RefreshNames();
    QString text = tr("已导入 %1 个名称表。").arg(imported);
    for (const TNameProblem& problem : problems)
        text += "\n" + NameProblemText(problem);
    // Files that were not taken are an error of the user's to set right.
    if (problems.empty())
        prompts_->Inform(this, text);
    else
        prompts_->Warn(this, text);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ChangeTexts.h"

#include "data/Captions.h"
#include "data/History.h"
#include "ui/Edition.h"
#include "ui/PageHost.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// The texts are the history's own.
QString Text(const char* source) { return QCoreApplication::translate("TEditHistory", source); }

}  // namespace

QString DescribeChange(const TTransaction& change, std::span<const TTransaction> changes, const TNameTables* names)
{
    const QString number = QStringLiteral("#%1 ").arg(change.Sequence);
    QStringList targets;
    for (uint64_t target : change.Targets) {
        const TTransaction* reversed = FindTransaction(changes, target);
        targets << (reversed ? DescribeChange(*reversed, changes, names) : QStringLiteral("#%1").arg(target));
    }
    switch (change.Kind) {
    case TChangeKind::Conversion: return number + Text("首次打开时的密猎表转换");
    case TChangeKind::RevertAll: return number + Text("全部还原");
    case TChangeKind::Apply: {
        QStringList mods;
        for (const std::string& mod : change.Mods)
            mods << QString::fromStdString(mod);
        return number + QCoreApplication::translate("TEditHistory", "应用补丁 %1").arg(mods.join(QStringLiteral("、")));
    }
    case TChangeKind::Undo: return number + Text("撤销 %1").arg(targets.join(QStringLiteral("、")));
    case TChangeKind::Redo: return number + Text("重做 %1").arg(targets.join(QStringLiteral("、")));
    case TChangeKind::Import: return number + Text("导入表格（%1 条记录）").arg(RecordCount(change));
    case TChangeKind::Switch:
    case TChangeKind::Write: break;
    }
    for (const TRecordChange& record : RecordChanges(change)) {
        if (record.Switch)
            return number + Text("开关 %1").arg(ColumnText("special", record.Switch->Key));
        if (record.Table)
            return number + RecordText(*record.Table, record.Id, names);
    }
    // Bytes that no table names: a change of this program's own data.
    return number + Text("其他数据");
}

QString ColumnText(const std::string& table, const std::string& key)
{
    return QString::fromStdString(ColumnCaption(table, key, WindowEdition()));
}

QString RecordText(const TTableDef& table, int id, const TNameTables* names)
{
    const QString page = PageTitle(PageOfTable(table));
    // A table of one row (the special settings) is named by its page alone.
    if (table.FirstId == table.LastId)
        return page;
    if (!names)
        return page + " " + QString::fromStdString(FormatListEntry(id, "")).trimmed();
    const TNameTable* list = nullptr;
    int first = 0;
    switch (table.Names) {
    case TRowNames::Jobs: list = &names->JobNames, first = 1; break;
    case TRowNames::SkillSets: list = &names->SkillSetNames; break;
    case TRowNames::Skills: list = &names->SkillNames; break;
    case TRowNames::Items: list = &names->ItemNames; break;
    case TRowNames::Hunts: list = &names->HuntNames; break;
    case TRowNames::None: break;
    }
    const size_t k = static_cast<size_t>(id - first);
    const std::string name = list && id >= first && k < list->size() ? (*list)[k] : std::string();
    return page + " " + QString::fromStdString(FormatListEntry(id, name)).trimmed();
}

QString UnitText(const TJournalEntry& unit, const TNameTables& names)
{
    TTransaction alone;
    alone.Entries.push_back(unit);
    const std::vector<TRecordChange> records = RecordChanges(alone);
    if (!records.empty() && records.front().Table)
        return RecordText(*records.front().Table, records.front().Id, &names);
    return Text("其他数据");
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ChangeTexts.h"

#include "data/Captions.h"
#include "data/History.h"
#include "ui/Edition.h"
#include "ui/PageHost.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// The texts are the history's own, built away from its widgets: marked here
// for the translation and translated in the history's context when used.
constexpr const char* ConversionText = QT_TRANSLATE_NOOP("TEditHistory", "首次打开时的密猎表转换");
constexpr const char* RevertAllText = QT_TRANSLATE_NOOP("TEditHistory", "全部还原");
constexpr const char* UndoText = QT_TRANSLATE_NOOP("TEditHistory", "撤销 %1");
constexpr const char* RedoText = QT_TRANSLATE_NOOP("TEditHistory", "重做 %1");
constexpr const char* ImportText = QT_TRANSLATE_NOOP("TEditHistory", "导入表格（%1 条记录）");
constexpr const char* ApplyText = QT_TRANSLATE_NOOP("TEditHistory", "应用补丁 %1");
constexpr const char* SwitchText = QT_TRANSLATE_NOOP("TEditHistory", "开关 %1");
constexpr const char* OtherDataText = QT_TRANSLATE_NOOP("TEditHistory", "其他数据");

QString Text(const char* source) { return QCoreApplication::translate("TEditHistory", source); }

}  // namespace

QString DescribeChange(const TTransaction& change, std::span<const TTransaction> changes, const TNameTables* names)
{
    return QStringLiteral("#%1 ").arg(change.Sequence) + ChangeSummary(change, changes, names);
}

QString ChangeSummary(const TTransaction& change, std::span<const TTransaction> changes, const TNameTables* names)
{
    QStringList targets;
    for (uint64_t target : change.Targets) {
        const TTransaction* reversed = FindTransaction(changes, target);
        targets << (reversed ? DescribeChange(*reversed, changes, names) : QStringLiteral("#%1").arg(target));
    }
    switch (change.Kind) {
    case TChangeKind::Conversion: return Text(ConversionText);
    case TChangeKind::RevertAll: return Text(RevertAllText);
    case TChangeKind::Apply: {
        QStringList mods;
        for (const std::string& mod : change.Mods)
            mods << QString::fromStdString(mod);
        return Text(ApplyText).arg(mods.join(QStringLiteral("、")));
    }
    case TChangeKind::Undo: return Text(UndoText).arg(targets.join(QStringLiteral("、")));
    case TChangeKind::Redo: return Text(RedoText).arg(targets.join(QStringLiteral("、")));
    case TChangeKind::Import: return Text(ImportText).arg(RecordCount(change));
    case TChangeKind::Switch:
    case TChangeKind::Write: break;
    }
    for (const TRecordChange& record : RecordChanges(change)) {
        if (record.Switch)
            return Text(SwitchText).arg(ColumnText("special", record.Switch->Key));
        if (record.Table)
            return RecordText(*record.Table, record.Id, names);
    }
    // Bytes that no table names: a change of this program's own data.
    return Text(OtherDataText);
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
    return Text(OtherDataText);
}

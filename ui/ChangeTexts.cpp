// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ChangeTexts.h"

#include "data/Captions.h"
#include "data/History.h"
#include "document/Document.h"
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

// An undo or a redo names what it reversed, which is a change of the user's
// own (never another undo), so one level of it is all a journal of this
// program holds; a damaged one that names itself stops there too.
constexpr int DeepestTarget = 2;

QString Summary(const TTransaction& change, const TTransactionLookup& lookup, const TNameTables* names, int depth);

QString Describe(const TTransaction& change, const TTransactionLookup& lookup, const TNameTables* names, int depth)
{
    return QStringLiteral("#%1 ").arg(change.Sequence) + Summary(change, lookup, names, depth);
}

QString Summary(const TTransaction& change, const TTransactionLookup& lookup, const TNameTables* names, int depth)
{
    // Only an undo's and a redo's text reads the changes it names.
    const auto targets = [&] {
        QStringList texts;
        for (uint64_t target : change.Targets) {
            const std::optional<TTransaction> reversed =
                depth < DeepestTarget && lookup ? lookup(target) : std::optional<TTransaction>();
            texts << (reversed ? Describe(*reversed, lookup, names, depth + 1) : QStringLiteral("#%1").arg(target));
        }
        return texts.join(QStringLiteral("、"));
    };
    switch (change.Kind) {
    case TChangeKind::Conversion: return Text(ConversionText);
    case TChangeKind::RevertAll: return Text(RevertAllText);
    case TChangeKind::Apply: {
        QStringList mods;
        for (const std::string& mod : change.Mods)
            mods << QString::fromStdString(mod);
        return Text(ApplyText).arg(mods.join(QStringLiteral("、")));
    }
    case TChangeKind::Undo: return Text(UndoText).arg(targets());
    case TChangeKind::Redo: return Text(RedoText).arg(targets());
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

}  // namespace

TTransactionLookup TransactionsOf(const TDocument& document)
{
    return [&document](uint64_t sequence) { return document.Transaction(sequence); };
}

QString DescribeChange(const TTransaction& change, const TTransactionLookup& lookup, const TNameTables* names)
{
    return Describe(change, lookup, names, 0);
}

QString ChangeSummary(const TTransaction& change, const TTransactionLookup& lookup, const TNameTables* names)
{
    return Summary(change, lookup, names, 0);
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

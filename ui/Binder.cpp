// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Binder.h"

#include "data/Captions.h"
#include "ui/Controls.h"
#include "ui/Edition.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QString>

#include <bit>

#include <cstdlib>

// Ties the widgets of a page to the fields of one table part. The Bind methods fill a list of
// bindings; Show reads each bound field into its widget and remembers the value together with the
// state the widget then took; Store writes the fields back. Comparing with what was remembered
// lets Store keep the stored value of a field nobody touched, even one its widget cannot express.
// Binding therefore comes first, and Show must run before the remembered pair means anything.
TBinder::TBinder(const TPartDef& part) : part_(part) {}

const TFieldDef& TBinder::Field(std::string_view key) const
{
    // The Bind methods look keys up through here, so a misspelt key stops the program as soon as
    // the page is bound, not when a record is edited.
    const TFieldDef* field = part_.Field(key);
    if (!field)
        std::abort();  // a bind names a field the schema does not declare
    return *field;
}

QString TBinder::Caption(std::string_view key) const
{
    return QString::fromStdString(Field(key).Caption.In(WindowEdition()));
}

// The row, map and row set are placeholders here; only check rows and map lists read them.
void TBinder::Bind(TSpinner* spinner, std::string_view key)
{
    bindings_.push_back(
        {&Field(key), TControl::Spinner, spinner, 0, nullptr, TMapRows::All, std::nullopt, std::nullopt, 0});
}

void TBinder::Bind(QCheckBox* box, std::string_view key)
{
    bindings_.push_back(
        {&Field(key), TControl::CheckBox, box, 0, nullptr, TMapRows::All, std::nullopt, std::nullopt, 0});
}

void TBinder::BindRows(TCheckList* list, const std::vector<std::string>& keys, int firstRow)
{
    // Key i goes to list row firstRow + i: with firstRow 8, the third key controls row 10. The
    // order of keys must therefore match the order of the rows.
    for (size_t i = 0; i < keys.size(); ++i)
        bindings_.push_back({&Field(keys[i]), TControl::CheckRow, list, firstRow + static_cast<int>(i), nullptr,
                             TMapRows::All, std::nullopt, std::nullopt, 0});
}

void TBinder::BindId(TComboList* combo, std::string_view key, const TListMap& map, TMapRows rows,
                     std::optional<int> noRow)
{
    // The map is kept by address and must outlive the binder. noRow is the value to write when the
    // selected row stands for no id; left empty, the stored value is kept.
    bindings_.push_back({&Field(key), TControl::MapCombo, combo, 0, &map, rows, noRow, std::nullopt, 0});
}

void TBinder::BindChoice(TComboList* combo, std::string_view key)
{
    bindings_.push_back(
        {&Field(key), TControl::ChoiceCombo, combo, 0, nullptr, TMapRows::All, std::nullopt, std::nullopt, 0});
}

void TBinder::Show(std::span<const uint8_t> unit) const
{
    for (const TBinding& b : bindings_) {
        const int value = ReadField(*b.Field, unit);
        switch (b.Control) {
        case TControl::Spinner: static_cast<TSpinner*>(b.Widget)->SetPosition(value); break;
        case TControl::CheckBox: {
            auto* box = static_cast<QCheckBox*>(b.Widget);
            // Without this, showing a record would reach the box's listeners like a tick by the
            // user.
            const QSignalBlocker quiet(box);
            box->setChecked(value != 0);
            break;
        }
        case TControl::CheckRow: static_cast<TCheckList*>(b.Widget)->SetChecked(b.Row, value != 0); break;
        case TControl::MapCombo: {
            auto* combo = static_cast<TComboList*>(b.Widget);
            // Trimmed lists number their rows differently, so reading back in ValueOf has to
            // choose the same pair of map methods.
            combo->SetRow(b.Rows == TMapRows::Trimmed ? b.Map->TrimmedRowOf(value) : b.Map->RowOf(value));
            // An id without a row shows as its number (and is written back as
            // it is, see ValueOf).
            combo->setPlaceholderText(QString::fromStdString(FormatListEntry(value, "")).trimmed());
            break;
        }
        case TControl::ChoiceCombo:
            static_cast<TComboList*>(b.Widget)->SetRow(ChoiceRowOf(b.Field->Rows, value));
            break;
        }
        // Read back from the widget, not derived from the value, since the two can differ. Should
        // a spinner hold 99 for a stored 120, Shown is 99 and ShownValue 120, and Store later
        // keeps 120 unless the spinner is moved.
        b.Shown = StateOf(b);
        b.ShownValue = value;
    }
}

namespace {

// The table a part belongs to.
const TTableDef* TableOfPart(const TPartDef& part)
{
    // Parts are compared by address, so this finds only the schema's own objects; an equal copy
    // would give null.
    for (const TTableDef& table : Schema())
        for (const TPartDef& own : table.Parts)
            if (&own == &part)
                return &table;
    return nullptr;
}

QString Hex(int64_t value, int digits = 2)
{
    // Digits is a minimum: 10 becomes 0x0A, while 0x1234 keeps its four digits.
    return "0x" + QString::number(value, 16).toUpper().rightJustified(digits, '0');
}

}  // namespace

std::span<const uint8_t> TBinder::Show(const TGameData* data, int id) const
{
    const std::span<const uint8_t> unit = PartUnit(data, part_, id);
    const std::optional<TUnitRef> ref = FindUnit(part_, id);
    const TTableDef* table = TableOfPart(part_);
    // When something is missing the widgets keep what they showed before, and the empty result
    // tells the caller so.
    if (unit.empty() || !ref || !table)
        return {};
    // Comes before the tips, which quote the ShownValue set here.
    Show(unit);
    const uint32_t unitOffset = AreaInfo(ref->Area).UnitOffset(ref->Index);
    for (const TBinding& b : bindings_)
        SetTip(b, FieldTip(*table, *b.Field, b.ShownValue, data->BaseOffset,
                           unitOffset + static_cast<uint32_t>(b.Field->Offset)));
    return unit;
}

QString TBinder::FieldTip(const TTableDef& table, const TFieldDef& field, int value, int64_t baseOffset,
                          uint32_t exeOffset)
{
    // Ids read as the lists show them, in hexadecimal; amounts in decimal.
    const bool hexRange = field.Kind == TFieldKind::Id || field.Kind == TFieldKind::Choice;
    // Captures the choice of base, so both ends of the range are written alike.
    const auto bound = [hexRange](int v) { return hexRange ? Hex(v) : QString::number(v); };
    // The stored bits as a modder reads them in a dump: a negative number
    // as its two's complement in the field's bits.
    const int bits = std::popcount(static_cast<unsigned>(field.Mask)) + (field.HighOffset >= 0 ? 1 : 0);
    // For an 8-bit field -3 gives 0xFD. A ninth bit kept elsewhere widens the mask to 9 bits, so
    // 261 gives 0x105 instead of losing its top bit. The 64-bit one keeps the shift in range.
    const int64_t raw = value & ((int64_t(1) << bits) - 1);
    QStringList lines;
    lines << QString::fromStdString(ColumnCaption(table.Key, field.Key, WindowEdition()));
    lines << QCoreApplication::translate("TBinder", "范围: %1 – %2").arg(bound(field.Min), bound(field.Max));
    lines << QCoreApplication::translate("TBinder", "文件中的值: %1（%2）").arg(Hex(raw, field.Width * 2)).arg(value);
    QString where = QCoreApplication::translate("TBinder", "位置: %1 + %2 = %3")
                        .arg(Hex(baseOffset, 1), Hex(exeOffset, 6), Hex(baseOffset + exeOffset, 6));
    const int wholeMask = field.Width == 2 ? 0xFFFF : 0xFF;
    // The mask is named only when the field does not fill its bytes, because the other bits there
    // are not its own.
    if (field.Mask != wholeMask)
        where += QCoreApplication::translate("TBinder", "，掩码 %1").arg(Hex(field.Mask, field.Width * 2));
    else if (field.Width == 2)
        where += QCoreApplication::translate("TBinder", "，2 字节（低字节在前）");
    lines << where;
    if (field.HighOffset >= 0) {
        // exeOffset already includes the field's offset; taking it off gives the start of the
        // unit. With a unit at 0x1000, Offset 4 and HighOffset 20, exeOffset is 0x1004 and the
        // ninth bit lies at 0x1014.
        const uint32_t high = exeOffset - static_cast<uint32_t>(field.Offset) + static_cast<uint32_t>(field.HighOffset);
        lines << QCoreApplication::translate("TBinder", "第九位: %1 + %2 = %3，掩码 %4")
                     .arg(Hex(baseOffset, 1), Hex(high, 6), Hex(baseOffset + high, 6), Hex(field.HighMask));
    }
    lines << QCoreApplication::translate("TBinder", "表格列: %1").arg(QString::fromStdString(field.Key));
    return lines.join('\n');
}

void TBinder::SetTip(const TBinding& b, const QString& tip)
{
    // The casts rely on Control naming the widget's real type, which the Bind methods set
    // together.
    switch (b.Control) {
    case TControl::Spinner: static_cast<TSpinner*>(b.Widget)->setToolTip(tip); break;
    case TControl::CheckBox: static_cast<QCheckBox*>(b.Widget)->setToolTip(tip); break;
    case TControl::MapCombo:
    case TControl::ChoiceCombo: static_cast<TComboList*>(b.Widget)->setToolTip(tip); break;
    case TControl::CheckRow: {
        // Quietly: a changed row tells the list, which would take it for the user's tick.
        auto* list = static_cast<TCheckList*>(b.Widget);
        const QSignalBlocker quiet(list);
        if (QListWidgetItem* row = list->item(b.Row))
            row->setToolTip(tip);
        break;
    }
    }
}

// The raw state of the widget, for comparing with Shown only: a list gives its row here, not the
// id or choice behind it.
int TBinder::StateOf(const TBinding& b)
{
    switch (b.Control) {
    case TControl::Spinner: return static_cast<const TSpinner*>(b.Widget)->Position();
    case TControl::CheckBox: return static_cast<const QCheckBox*>(b.Widget)->isChecked() ? 1 : 0;
    case TControl::CheckRow: return static_cast<const TCheckList*>(b.Widget)->Checked(b.Row) ? 1 : 0;
    case TControl::MapCombo:
    case TControl::ChoiceCombo: return static_cast<const TComboList*>(b.Widget)->Row();
    }
    return 0;
}

// The field value the widget stands for. An empty result means it has none to offer, and Store
// then writes the stored value.
std::optional<int> TBinder::ValueOf(const TBinding& b) const
{
    switch (b.Control) {
    case TControl::Spinner: return static_cast<const TSpinner*>(b.Widget)->Position();
    case TControl::CheckBox: return static_cast<const QCheckBox*>(b.Widget)->isChecked() ? 1 : 0;
    case TControl::CheckRow: return static_cast<const TCheckList*>(b.Widget)->Checked(b.Row) ? 1 : 0;
    case TControl::MapCombo: {
        const int row = static_cast<const TComboList*>(b.Widget)->Row();
        const int id = b.Rows == TMapRows::Trimmed ? b.Map->IdOfTrimmedRow(row) : b.Map->IdOf(row);
        // A negative id marks a row that stands for none.
        if (id >= 0)
            return id;
        return b.NoRow;
    }
    case TControl::ChoiceCombo: return ChoiceValueOf(b.Field->Rows, static_cast<const TComboList*>(b.Widget)->Row());
    }
    return std::nullopt;
}

namespace {

// A count and not a flag, so that scopes can nest: clearing resumes only when the last one ends.
// It is shared by all binders.
int keepingClearedBits = 0;  // TKeepClearedBits alive

}  // namespace

TBinder::TKeepClearedBits::TKeepClearedBits() { ++keepingClearedBits; }
TBinder::TKeepClearedBits::~TKeepClearedBits() { --keepingClearedBits; }

// The two spans must not overlap, because out changes while stored is still being read.
void TBinder::Store(std::span<const uint8_t> stored, std::span<uint8_t> out) const
{
    // Must come before the loop, so that clearing cannot undo a field just written.
    if (keepingClearedBits == 0)
        ClearForWrite(part_, out);
    for (const TBinding& b : bindings_) {
        const int storedValue = ReadField(*b.Field, stored);
        // Both halves are needed. A moved widget carries a new value, and a stored value other
        // than the one shown means the widget's content is to be written over it.
        const bool untouched = b.Shown == StateOf(b) && b.ShownValue == storedValue;
        const std::optional<int> value = untouched ? std::nullopt : ValueOf(b);
        // Written even when untouched, since the clearing above may have altered its bits in out.
        StoreField(*b.Field, out, value ? *value : storedValue);
    }
}

std::vector<uint8_t> TBinder::Changed(std::span<const uint8_t> stored) const
{
    // Starts from a copy, so bytes that neither a binding nor the clearing touches come through
    // unchanged.
    std::vector<uint8_t> out(stored.begin(), stored.end());
    Store(stored, out);
    return out;
}

std::vector<std::string> GroupKeys(const TPartDef& part, std::string_view group)
{
    std::vector<std::string> keys;
    // The size test guards the index after it, and the dot keeps longer names out: group "A" takes
    // "A.x" but neither "AB.x" nor "A" itself. Keys stay in schema order.
    for (const TFieldDef& f : part.Fields)
        if (f.Key.size() > group.size() && f.Key.starts_with(group) && f.Key[group.size()] == '.')
            keys.push_back(f.Key);
    return keys;
}

// Interleaves the groups row by row: with a.1, a.2 and b.1, b.2 the result is a.1, b.1, a.2, b.2.
// It needs at least one kind, and every group must have at least as many keys as the first, whose
// size sets the number of rows.
std::vector<std::string> ElementGridKeys(const TPartDef& part, std::span<const std::string_view> kinds)
{
    std::vector<std::vector<std::string>> columns;
    for (std::string_view kind : kinds)
        columns.push_back(GroupKeys(part, kind));
    std::vector<std::string> keys;
    for (size_t e = 0; e < columns.front().size(); ++e)
        for (const auto& column : columns)
            keys.push_back(column[e]);
    return keys;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Binds a page's controls to the fields of one part of a table: one line a
// control. Show fills every bound control from a unit's bytes (quietly, as
// the controls' own setters are); Store builds the changed copy of a unit
// from them. A control that still holds what Show put there, for a field
// that still holds what Show showed, stores the field's stored bits, whatever
// its range or rows can express, so a Write changes only the fields the user
// changed. What a page does beyond that
// (forms, exclusive rows, values kept under a condition) stays as code in the
// page, beside its binds.

#include "data/Names.h"
#include "data/Schema.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QString;
class TCheckList;
class TComboList;
class TSpinner;

// How a combo's rows stand for a list map's rows.
enum class TMapRows {
    All,      // combo row r is map row r
    Trimmed,  // the combo leaves out the map's row 0: combo row r is map row r + 1
};

class TBinder {
public:
    // While one lives, Store leaves the bits a write clears (the part's
    // ClearedOnWrite, which no control shows) as they are stored: what a
    // Write would change then is only what the user changed.
    class TKeepClearedBits {
    public:
        TKeepClearedBits();
        ~TKeepClearedBits();
        TKeepClearedBits(const TKeepClearedBits&) = delete;
        TKeepClearedBits& operator=(const TKeepClearedBits&) = delete;
    };

    explicit TBinder(const TPartDef& part);

    const TPartDef& Part() const { return part_; }
    const TFieldDef& Field(std::string_view key) const;  // must exist
    // The field's caption in the window's language: the text of the label
    // that names its control (or of its check box).
    QString Caption(std::string_view key) const;

    // Spinner position = the field's value (shown exactly, see TSpinner).
    void Bind(TSpinner* spinner, std::string_view key);
    // Ticked = the flag is set.
    void Bind(QCheckBox* box, std::string_view key);
    // Rows firstRow, firstRow + 1, ... = the flag fields of keys, in order.
    void BindRows(TCheckList* list, const std::vector<std::string>& keys, int firstRow = 0);
    // A combo of a list map's rows shows the row of the field's id. Without a
    // row a Store keeps the stored value, or stores noRow when given.
    void BindId(TComboList* combo, std::string_view key, const TListMap& map, TMapRows rows,
                std::optional<int> noRow = std::nullopt);
    // A combo of the field's choice list (its Rows).
    void BindChoice(TComboList* combo, std::string_view key);

    void Show(std::span<const uint8_t> unit) const;
    // Shows the unit of id in data, as above, and gives every bound control
    // a tooltip: the field's caption, its range, the value the file holds
    // (in hexadecimal) and where it lies in the file, as the executable's
    // position in the file plus the field's offset in the executable. The
    // unit shown; empty (and nothing shown) when the part does not serve id.
    std::span<const uint8_t> Show(const TGameData* data, int id) const;
    // The tooltip of a field at exeOffset in an executable at baseOffset,
    // holding value.
    static QString FieldTip(const TTableDef& table, const TFieldDef& field, int value, int64_t baseOffset,
                            uint32_t exeOffset);
    // out starts as a copy of stored; the bits a write clears are cleared and
    // every bound field stored from its control, or with its stored value when
    // neither the control nor the field changed since Show.
    void Store(std::span<const uint8_t> stored, std::span<uint8_t> out) const;
    // The changed copy of stored, built by Store.
    std::vector<uint8_t> Changed(std::span<const uint8_t> stored) const;

private:
    enum class TControl { Spinner, CheckBox, CheckRow, MapCombo, ChoiceCombo };
    struct TBinding {
        const TFieldDef* Field;
        TControl Control;
        void* Widget;
        int Row = 0;
        const TListMap* Map = nullptr;
        TMapRows Rows = TMapRows::All;
        std::optional<int> NoRow;
        // What Show left in the control (position, tick or row) and the
        // field's value it showed; nothing before the first Show.
        mutable std::optional<int> Shown;
        mutable int ShownValue = 0;
    };
    // The state of the control: position, tick (0 or 1) or row.
    static int StateOf(const TBinding& b);
    // The value the control holds; nothing when the stored value is kept.
    std::optional<int> ValueOf(const TBinding& b) const;
    static void SetTip(const TBinding& b, const QString& tip);

    const TPartDef& part_;
    std::vector<TBinding> bindings_;
};

// The keys of a part's fields in a group ("equip.dagger", ... for "equip"),
// in declaration order: the rows of a check list.
std::vector<std::string> GroupKeys(const TPartDef& part, std::string_view group);
// The keys of an element grid: row kinds.size() * e + k is element e of group
// kinds[k] ("absorb.fire", "nullify.fire", ...).
std::vector<std::string> ElementGridKeys(const TPartDef& part, std::span<const std::string_view> kinds);

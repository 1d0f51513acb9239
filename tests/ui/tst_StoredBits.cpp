// SPDX-License-Identifier: GPL-3.0-or-later
// Only what the user changes changes: on every page, a record holding values
// that no control could enter (outside a spinner's range, ids and choices
// without a row) shows them as they are, and a Write after one edit changes
// the bytes of the edited field and nothing else.

#include "support/PageFixture.h"
#include "support/UiTest.h"

#include "data/Schema.h"
#include "ui/Controls.h"

#include <QLineEdit>

#include <set>

namespace {

// Bytes placed in the record's unit of a part (at a byte of the unit).
struct TStoredBytes {
    const char* Part;
    int Offset;
    std::vector<uint8_t> Bytes;
};

struct TCase {
    const char* Name;
    int Page;
    const char* Table;
    int Id;
    std::vector<TStoredBytes> Stored;
    // A spinner that must show a stored value outside its range, as it is.
    const char* Shown;
    int ShownValue;
    // The one edit: a value typed into a spinner, or the row of an id chosen
    // in a combo; then the field it edits.
    const char* Control;
    int Value;
    const char* Part;
    const char* Key;
};

const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = {
        // Byte 13's low bits are cleared by every job write; 0x18 has none of them.
        {"job: Move 200, Jump 0; HP growth typed",
         PageJob,
         "jobs",
         33,
         {{"job", 13, {0x18}}, {"job", 24, {200}}, {"job", 25, {0x00}}},
         "UDMove",
         200,
         "UDHPD",
         77,
         "job",
         "hp_growth"},
        {"job: Move 0, Jump 0 on a stepping stone; Move typed",
         PageJob,
         "jobs",
         34,
         {{"job", 13, {0x18}}, {"job", 24, {0}}, {"job", 25, {0x80}}},
         "UDJump",
         0,
         "UDMove",
         9,
         "job",
         "move"},
        {"job levels above 9999; Lv8 typed",
         PageSpecial,
         "special",
         0,
         {{"level1", 0, {0x5B, 0xDE}},
          {"level2", 0, {0x10, 0x27}},
          {"level3", 0, {0xFF, 0xFF}},
          {"level4", 0, {0x39, 0x30}},
          {"level5", 0, {0x00, 0x80}},
          {"level6", 0, {0x0F, 0x27}}},
         "UDJL1",
         56923,
         "UDJL8",
         500,
         "level8",
         "level8_jp"},
        {"jp: a negative cost, chance 200; chance typed",
         PageJp,
         "jp",
         5,
         {{"jp", 0, {0x5B, 0xDE, 200}}},
         "UDJp",
         56923 - 65536,
         "UDL2",
         40,
         "jp",
         "hit_chance"},
        {"skill: speed 150; power typed",
         PageSkill,
         "skills",
         2,
         {{"skill", 12, {150}}},
         "UDSpeed",
         150,
         "UDPower",
         40,
         "skill",
         "power"},
        {"jump range 9 by 12; vertical typed",
         PageSkill,
         "skills",
         395,
         {{"jump", 0, {9, 12}}},
         "UDJHorz",
         9,
         "UDJVert",
         3,
         "jump",
         "vertical"},
        {"charge 150, bonus 0; bonus typed",
         PageSkill,
         "skills",
         407,
         {{"charge", 0, {150, 0}}},
         "UDChSpeed",
         150,
         "UDChBonus",
         7,
         "charge",
         "charge_bonus"},
        {"charge 20, bonus 0; speed typed",
         PageSkill,
         "skills",
         408,
         {{"charge", 0, {20, 0}}},
         "UDChBonus",
         0,
         "UDChSpeed",
         30,
         "charge",
         "charge_speed"},
        {"weapon power 223, price 40000, period 0, attribute 150; range typed",
         PageItem,
         "items",
         5,
         {{"weapon", 4, {223, 180}}, {"item", 7, {150, 0x40, 0x9C, 0}}},
         "UDWp",
         223,
         "UDWRange",
         3,
         "weapon",
         "range"},
        {"shield evade 150; price typed",
         PageItem,
         "items",
         130,
         {{"evade", 0, {150, 120}}},
         "UDPEV",
         150,
         "UDSPrice",
         900,
         "item",
         "price"},
        {"attribute Move 200, Jump 255; PA typed",
         PageItemSt,
         "item_attrs",
         3,
         {{"attr", 3, {200, 255}}},
         "UDIMV",
         200,
         "UDIAT",
         12,
         "attr",
         "pa"},
        // Slot 1 holds 511, which has no row; bits 22 and 23 are clear.
        {"learn set: a skill without a row; slot 2 chosen",
         PageLearn,
         "learn_sets",
         5,
         {{"long", 0, {0x80, 0x00, 0x00, 0xFF}}},
         nullptr,
         0,
         "SelLearn2",
         300,
         "long",
         "slot2"},
        {"poach: an item without a row; item 1 chosen",
         PageHunt,
         "poach",
         3,
         {{"second", 0, {0x90, 0x01}}},
         nullptr,
         0,
         "SelHunt1",
         300,
         "first",
         "poach1"},
    };
    return cases;
}

const TPartDef& PartOf(const TCase& c, const char* part) { return SchemaPart(c.Table, part); }

// Executable positions of the bytes that hold a field of the record.
std::set<int64_t> FieldPositions(const TCase& c, const TPartDef& part, const TFieldDef& field)
{
    const TUnitRef unit = *FindUnit(part, c.Id);
    const int64_t at = AreaInfo(unit.Area).UnitOffset(unit.Index);
    std::set<int64_t> positions = {at + field.Offset};
    if (field.Width == 2)
        positions.insert(at + field.Offset + 1);
    if (field.HighOffset >= 0)
        positions.insert(at + field.HighOffset);
    return positions;
}

}  // namespace

class StoredBitsTest : public QObject {
    Q_OBJECT

private slots:
    void oneEditChangesOnlyItsField_data();
    void oneEditChangesOnlyItsField();
    void theUserEntersOnlyTheRange_data();
    void theUserEntersOnlyTheRange();
};

void StoredBitsTest::oneEditChangesOnlyItsField_data()
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < Cases().size(); ++i)
        QTest::newRow(Cases()[i].Name) << static_cast<int>(i);
}

void StoredBitsTest::oneEditChangesOnlyItsField()
{
    QFETCH(int, index);
    const TCase& c = Cases()[static_cast<size_t>(index)];
    fixtures::TExeImage exe;
    for (const TStoredBytes& s : c.Stored) {
        const TUnitRef unit = *FindUnit(PartOf(c, s.Part), c.Id);
        const int64_t at = AreaInfo(unit.Area).UnitOffset(unit.Index) + s.Offset;
        for (size_t b = 0; b < s.Bytes.size(); ++b)
            exe.SetByte(static_cast<uint32_t>(at + static_cast<int64_t>(b)), s.Bytes[b]);
    }
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    if (c.Page == PageHunt) {
        w.ShowPage(PageHunt);
        w.ClickRow("HuntList", c.Id);
    } else if (c.Page == PageSpecial) {
        w.ShowPage(PageSpecial);
    } else {
        w.Main->JumpTo(c.Page, c.Id);
    }
    QVERIFY(w.Find<QPushButton>("BtnWrite")->isEnabled());
    if (c.Shown) {
        auto* shown = w.Find<TSpinner>(c.Shown);
        QCOMPARE(shown->Position(), c.ShownValue);
        QCOMPARE(shown->findChild<QLineEdit*>()->text(), QString::number(c.ShownValue));
    }

    const std::vector<uint8_t> before = f.FileBytes();
    if (w.Main->findChild<TSpinner*>(c.Control)) {
        w.TypeValue(c.Control, c.Value);
    } else {
        const TListMaps& maps = w.Main->Maps();
        const int row = c.Page == PageHunt ? maps.Items.Map.TrimmedRowOf(c.Value) : maps.Skills.Map.RowOf(c.Value);
        QVERIFY(row >= 0);
        w.ChooseRow(c.Control, row);
    }
    w.Write();
    QVERIFY2(w.Prompts->Messages.isEmpty(), qPrintable(w.Prompts->Messages.join('\n')));

    const std::vector<uint8_t> after = f.FileBytes();
    const TPartDef& part = PartOf(c, c.Part);
    const TFieldDef& field = *part.Field(c.Key);
    const TUnitRef unit = *FindUnit(part, c.Id);
    const auto unitAt = static_cast<std::ptrdiff_t>(AreaInfo(unit.Area).UnitOffset(unit.Index));
    const std::vector<uint8_t> written(after.begin() + unitAt, after.begin() + unitAt + AreaInfo(unit.Area).UnitSize);
    QCOMPARE(ReadField(field, written), c.Value);
    const std::set<int64_t> allowed = FieldPositions(c, part, field);
    QStringList stray;
    for (const QString& line : DifferingBytes(before, after))
        if (!allowed.contains(line.section(':', 0, 0).toLongLong()))
            stray.append(line);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(' ')));
}

// Move has the range 1..127; a stored 200 is shown. Keys and typing reach the
// range or keep 200, never another value outside the range: a keystroke that
// would leave it is refused, as in any spin box ("150" stops at 15).
void StoredBitsTest::theUserEntersOnlyTheRange_data()
{
    QTest::addColumn<QString>("typed");  // "" for none
    QTest::addColumn<int>("key");        // a key pressed after it, 0 for none
    QTest::addColumn<int>("shown");
    QTest::newRow("150 typed") << "150" << 0 << 15;
    QTest::newRow("128 typed") << "128" << 0 << 12;
    QTest::newRow("0 typed") << "0" << 0 << 200;
    QTest::newRow("127 typed") << "127" << 0 << 127;
    QTest::newRow("200 typed again") << "200" << 0 << 200;
    QTest::newRow("up") << "" << int(Qt::Key_Up) << 200;
    QTest::newRow("down") << "" << int(Qt::Key_Down) << 127;
    QTest::newRow("page down") << "" << int(Qt::Key_PageDown) << 127;
    QTest::newRow("127 typed, up") << "127" << int(Qt::Key_Up) << 127;
}

void StoredBitsTest::theUserEntersOnlyTheRange()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, shown);
    const int id = 33;
    fixtures::TExeImage exe;
    const TUnitRef unit = *FindUnit(SchemaPart("jobs", "job"), id);
    const auto moveAt = AreaInfo(unit.Area).UnitOffset(unit.Index) + TJobRecord::Move;
    exe.SetByte(moveAt, 200);
    TOpenedExe f(exe);
    QVERIFY(f.Opened());
    TWindow& w = f.Window;
    w.Main->JumpTo(PageJob, id);
    auto* move = w.Find<TSpinner>("UDMove");
    QLineEdit* edit = move->findChild<QLineEdit*>();
    edit->setFocus();
    if (!typed.isEmpty()) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        edit->setFocus();
    }
    if (key)
        QTest::keyClick(edit, static_cast<Qt::Key>(key));
    QCOMPARE(move->Position(), shown);
    w.Write();
    QCOMPARE(int(f.FileBytes()[moveAt]), shown);
}

QTEST_MAIN(StoredBitsTest)
#include "tst_StoredBits.moc"

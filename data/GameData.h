// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game data image: an in-memory copy of every editable table of the game
// executable, loaded from the opened file (the bare executable, or a disc
// image holding it at BaseOffset), and the setters that write one unit
// straight back into that file.
//
// Every table is described once, in the offset map (OffsetMap()): the load,
// the setters and the tests all read it.
//
// Setters hand their unit to the open file's writer (TUnitWriter): inside a
// transaction it is staged, and the copy shows it at once; on its own it is
// written at once. When a transaction is abandoned or fails, the copy is
// brought back to what the file holds; a setter says whether it wrote and,
// when not, why. Two areas share bytes (the 317th item record slot is the
// start of WeaponData2; PoachItem2 lies inside LearnSets, slots 126 to 130):
// a write shows in every area that holds its bytes.

#include "base/Executable.h"
#include "data/JournalEntry.h"
#include "data/Records.h"
#include "base/Status.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TArea {
    Jobs,
    LearnSets,
    MonsterSkillSets,
    Skills,
    SkillItemIds,
    SkillThrowTypes,
    SkillJumpRanges,
    SkillChargeParams,
    SkillCalcTypes,
    SkillPassiveAttrs,
    WeaponData,
    ShieldData,
    ArmourData,
    AccessoryData,
    KindTrailer,  // 21 words after the accessory table: loaded, never shown or written
    WeaponData2,
    ShieldData2,
    ArmourData2,
    AccessoryData2,
    ItemAttrs,
    ItemRecords,
    JpRecords,
    PoachItem1,
    PoachItem2,
    JobLevelJp,
    DkKillCount,
    Count
};

// One contiguous run of units in the executable.
struct TAreaPiece {
    uint32_t ExeOffset = 0;
    uint32_t Units = 0;
};

struct TAreaInfo {
    TArea Area;
    std::string_view Name;
    uint32_t UnitSize;                 // bytes of one record or value
    std::array<TAreaPiece, 2> Pieces;  // second piece has Units == 0 when the area is one run

    constexpr uint32_t Units() const { return Pieces[0].Units + Pieces[1].Units; }
    constexpr uint32_t Bytes() const { return Units() * UnitSize; }
    // Position inside the executable of unit `index` (0-based over both pieces).
    uint32_t UnitOffset(int index) const;
};

std::span<const TAreaInfo> OffsetMap();  // in TArea order
const TAreaInfo& AreaInfo(TArea area);

// Where the setters send their changes: the transaction of the open file
// (FileStore.h). Without one (a file opened for reading only) every setter
// fails and nothing is written.
class TUnitWriter {
public:
    // Takes a unit's change: its pieces' Old bytes are what the file holds
    // there as far as the copy knows (the copy is brought up to the New
    // bytes at once); kind is the transaction's when the change is made on
    // its own, outside a transaction. A change that changes no byte is
    // dropped.
    virtual TStatus Write(TJournalEntry entry, TChangeKind kind) = 0;
    // What the file holds at exeOffset (from the executable's start; negative
    // before it) with the changes taken so far, for bytes no area of the copy
    // holds.
    virtual TStatus ReadCurrent(int64_t exeOffset, std::span<uint8_t> out) = 0;

protected:
    ~TUnitWriter() = default;
};

struct TGameData {
    std::filesystem::path FileName;
    int64_t BaseOffset = 0;  // byte position of the executable in the file; 64-bit, images may be large

    std::array<TJobRecord, 169> Jobs{};
    std::array<TLearnSet, 179> LearnSets{};
    std::array<TMonsterSkillSet, 48> MonsterSkillSets{};
    std::array<TSkill, 368> Skills{};
    std::array<uint8_t, 14> SkillItemIds{};
    std::array<uint8_t, 12> SkillThrowTypes{};
    std::array<uint8_t, 24> SkillJumpRanges{};    // 12 little-endian words
    std::array<uint8_t, 16> SkillChargeParams{};  // 8 words
    std::array<uint8_t, 8> SkillCalcTypes{};
    std::array<uint8_t, 88> SkillPassiveAttrs{};
    std::array<TWeapon, 128> WeaponData{};
    std::array<uint8_t, 32> ShieldData{};     // 16 words
    std::array<uint8_t, 128> ArmourData{};    // 64 words
    std::array<uint8_t, 64> AccessoryData{};  // 32 words
    std::array<uint8_t, 42> KindTrailer{};    // 21 words
    std::array<TWeapon, 32> WeaponData2{};
    std::array<uint8_t, 8> ShieldData2{};      // 4 words
    std::array<uint8_t, 32> ArmourData2{};     // 16 words
    std::array<uint8_t, 16> AccessoryData2{};  // 8 words
    std::array<TItemAttr, 101> ItemAttrs{};
    std::array<TItemRecord, 317> ItemRecords{};
    std::array<TJpRecord, 510> JpRecords{};
    std::array<uint8_t, 96> PoachItem1{};  // 48 words
    std::array<uint8_t, 96> PoachItem2{};  // 48 words
    std::array<uint8_t, 16> JobLevelJp{};  // 8 words
    std::array<uint8_t, 1> DkKillCount{};
    bool BraveFaithFlag = false;
    bool ExpFlag1 = false;
    bool ExpFlag2 = false;

    // The file holds the converted poach table (a load converts it in place;
    // an open that may not write converts it in the copy only). Then the
    // PoachItem2 bytes inside the learn sets belong to the poach table.
    bool PoachConvertedInFile = false;
    // The conversion was made in the copy only (the file may not be written):
    // the tables are shown as the first open for writing will leave them, so
    // those learn-set bytes are the poach table's in this view too.
    bool PoachConvertedInCopy = false;

    TUnitWriter* Writer = nullptr;  // where the setters write; nullptr: read only
};

// The bytes of an area inside the copy.
std::span<uint8_t> AreaBytes(TGameData& data, TArea area);
std::span<const uint8_t> AreaBytes(const TGameData& data, TArea area);
// The bytes of unit `index` of an area inside the copy.
std::span<const uint8_t> UnitBytes(const TGameData& data, TArea area, int index);

// Reads every area and the switches of the executable at data.BaseOffset
// through `read` (which fills `out` from an absolute position of a file of
// fileSize bytes); *unconverted says whether the poach table still has the
// shipped layout (PoachItem2 is then not read, and stays zero). Fails, with
// nothing read, unless the whole executable lies in the file.
using TImageReader = std::function<TStatus(int64_t pos, std::span<uint8_t> out)>;
TStatus LoadGameData(const TImageReader& read, int64_t fileSize, TGameData& data, bool* unconverted);
// Lets go of a copy made for a load; no file is held between operations, so
// there is nothing else to close.
void FreeGameData(std::unique_ptr<TGameData>& data);

// The first-open conversion: the shipped executable keeps both poach items
// of an entry in one word of PoachItem1 (first item in the low byte). The
// conversion splits them into two tables and patches four bytes of the code
// that reads them. Its units, in the order they are written: the two tables,
// then the code bytes with the marker last, so that the marker says
// "converted" only once everything else is in place. The pieces' Old bytes
// are left empty for the writer to fill from the file.
std::vector<TJournalEntry> PoachConversion(const TGameData& data);
// The same in the copy only, for a file opened for reading: the tables as
// the conversion would write them; the learn sets keep the file's bytes
// (PoachConvertedInFile stays false, PoachConvertedInCopy is set).
void ConvertInCopy(TGameData& data);

// Puts bytes that now stand at exeOffset (from the executable's start, as a
// journal piece's) into every area of the copy that covers them, and into the
// flag of a switch whose deciding byte they hold; bytes outside the
// executable touch nothing of the copy.
void ApplyToCopy(TGameData& data, int64_t exeOffset, std::span<const uint8_t> bytes);

// The key of a unit of bytes of a disc image outside the executable (its
// own tables, its other files), as an apply writes them.
inline constexpr const char* DiscBytesKey = "disc";

// The record a change touched, for messages: "Jobs 168", "the ExpFlag1 switch".
std::string ChangeName(const TJournalEntry& entry);

// Getters: nullptr or 0 while data is nullptr; indexes are not tested.
// Setters: data must exist and the index lie in the area's range.
const TJobRecord* GetJob(const TGameData* data, int id);
TStatus SetJob(TGameData* data, int id, const TJobRecord& record);

// Long-form learn sets: set ids 0..175 (slot = id) and 224..226 (slot =
// id - 48); ids 176..223 are the short-form sets and take no slot.
int LearnSetSlot(int setId);
const TLearnSet* GetLearnSet(const TGameData* data, int setId);
TStatus SetLearnSet(TGameData* data, int setId, const TLearnSet& record);
// Short-form sets 176..223, index = id - 176.
const TMonsterSkillSet* GetMonsterSkillSet(const TGameData* data, int index);
TStatus SetMonsterSkillSet(TGameData* data, int index, const TMonsterSkillSet& record);

const TSkill* GetSkill(const TGameData* data, int id);
TStatus SetSkill(TGameData* data, int id, const TSkill& record);
int GetSkillItem(const TGameData* data, int index);
TStatus SetSkillItem(TGameData* data, int index, uint8_t value);
int GetSkillThrow(const TGameData* data, int index);
TStatus SetSkillThrow(TGameData* data, int index, uint8_t value);
int GetSkillJump(const TGameData* data, int index);
TStatus SetSkillJump(TGameData* data, int index, uint16_t value);
int GetSkillCharge(const TGameData* data, int index);
TStatus SetSkillCharge(TGameData* data, int index, uint16_t value);
int GetSkillCalc(const TGameData* data, int index);
TStatus SetSkillCalc(TGameData* data, int index, uint8_t value);
int GetSkillPassive(const TGameData* data, int index);
TStatus SetSkillPassive(TGameData* data, int index, uint8_t value);

const TJpRecord* GetJpRecord(const TGameData* data, int skillId);
TStatus SetJpRecord(TGameData* data, int skillId, const TJpRecord& record);

const TWeapon* GetWeapon(const TGameData* data, int index);
TStatus SetWeapon(TGameData* data, int index, const TWeapon& record);
const TWeapon* GetWeapon2(const TGameData* data, int index);
TStatus SetWeapon2(TGameData* data, int index, const TWeapon& record);
int GetShield(const TGameData* data, int index);
TStatus SetShield(TGameData* data, int index, uint16_t value);
int GetArmour(const TGameData* data, int index);
TStatus SetArmour(TGameData* data, int index, uint16_t value);
int GetAccessory(const TGameData* data, int index);
TStatus SetAccessory(TGameData* data, int index, uint16_t value);
int GetShield2(const TGameData* data, int index);
TStatus SetShield2(TGameData* data, int index, uint16_t value);
int GetArmour2(const TGameData* data, int index);
TStatus SetArmour2(TGameData* data, int index, uint16_t value);
int GetAccessory2(const TGameData* data, int index);
TStatus SetAccessory2(TGameData* data, int index, uint16_t value);

const TItemAttr* GetItemAttr(const TGameData* data, int id);
TStatus SetItemAttr(TGameData* data, int id, const TItemAttr& record);
const TItemRecord* GetItemRecord(const TGameData* data, int id);
TStatus SetItemRecord(TGameData* data, int id, const TItemRecord& record);

int GetPoachItem1(const TGameData* data, int entry);
TStatus SetPoachItem1(TGameData* data, int entry, uint16_t itemId);
int GetPoachItem2(const TGameData* data, int entry);
TStatus SetPoachItem2(TGameData* data, int entry, uint16_t itemId);

// Writes unit `index` of an area through the setter of that area, with its
// rules (a job level JP that is unchanged is not written). The loaded-only
// trailer of the kind tables is refused, as is a unit of the wrong size.
TStatus SetUnit(TGameData* data, TArea area, int index, std::span<const uint8_t> unit);

// Special settings. SetJobLevelJp does nothing when the value is unchanged;
// the flag setters do nothing when the flag is unchanged and otherwise write
// their byte patterns, then store the flag that the deciding byte now holds.
int GetJobLevelJp(const TGameData* data, int level);
TStatus SetJobLevelJp(TGameData* data, int level, uint16_t value);
int GetDkKillCount(const TGameData* data);
TStatus SetDkKillCount(TGameData* data, uint8_t value);  // always writes
int GetBraveFaithFlag(const TGameData* data);
TStatus SetBraveFaithFlag(TGameData* data, bool on);
int GetExpFlag1(const TGameData* data);
TStatus SetExpFlag1(TGameData* data, bool on);
int GetExpFlag2(const TGameData* data);
TStatus SetExpFlag2(TGameData* data, bool on);

// The bytes of the code the switches' patterns write, and those the
// first-open conversion writes outside the tables (its marker included): in
// order, without repeats. Bytes that belong to a setting, not to the code.
std::vector<uint32_t> SwitchPatternOffsets();
std::vector<uint32_t> ConversionCodeOffsets();

// Executable offsets outside the tables.
namespace ExeOffsets {
constexpr uint32_t ConversionMarker = 726001;  // 0x8B: poach table not converted yet
constexpr uint8_t MarkerUnconverted = 0x8B;
constexpr uint8_t MarkerConverted = 0x81;
constexpr uint32_t BraveFaithDeciding = 1328496;
constexpr uint32_t ExpFlag1Byte = 853292;
constexpr uint32_t ExpFlag2Byte = 853280;
}  // namespace ExeOffsets

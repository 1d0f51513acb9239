// SPDX-License-Identifier: GPL-3.0-or-later
// The game data image: the offset map, the reading of every area with the
// first-open conversion of the poach table, and the one write routine behind
// every setter.

#include "data/GameData.h"

#include "data/Bits.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- the offset map ----

using enum TArea;

// Executable offsets; the first piece is ids 0.., the second continues the id
// range at another place of the executable.
constexpr std::array<TAreaInfo, static_cast<size_t>(Count)> Map = {{
    {Jobs, "Jobs", 49, {{{2561388, 169}, {}}}},
    {LearnSets, "LearnSets", 25, {{{2569672, 179}, {}}}},
    {MonsterSkillSets, "MonsterSkillSets", 5, {{{2574148, 48}, {}}}},
    {Skills, "Skills", 14, {{{2556068, 368}, {}}}},
    {SkillItemIds, "SkillItemIds", 1, {{{2561220, 14}, {}}}},
    {SkillThrowTypes, "SkillThrowTypes", 1, {{{2561236, 12}, {}}}},
    {SkillJumpRanges, "SkillJumpRanges", 2, {{{2561248, 12}, {}}}},
    {SkillChargeParams, "SkillChargeParams", 2, {{{2561272, 8}, {}}}},
    {SkillCalcTypes, "SkillCalcTypes", 1, {{{2561288, 8}, {}}}},
    {SkillPassiveAttrs, "SkillPassiveAttrs", 1, {{{2561296, 88}, {}}}},
    {WeaponData, "WeaponData", 8, {{{3191860, 128}, {}}}},
    {ShieldData, "ShieldData", 2, {{{3192884, 16}, {}}}},
    {ArmourData, "ArmourData", 2, {{{3192916, 64}, {}}}},
    {AccessoryData, "AccessoryData", 2, {{{3193044, 32}, {}}}},
    {KindTrailer, "KindTrailer", 2, {{{3193108, 21}, {}}}},
    {WeaponData2, "WeaponData2", 8, {{{2444912, 32}, {}}}},
    {ShieldData2, "ShieldData2", 2, {{{2445168, 4}, {}}}},
    {ArmourData2, "ArmourData2", 2, {{{2445176, 16}, {}}}},
    {AccessoryData2, "AccessoryData2", 2, {{{2445208, 8}, {}}}},
    // Ids 80..100 live in a second piece.
    {ItemAttrs, "ItemAttrs", 25, {{{3193920, 80}, {2445228, 21}}}},
    // Ids 256..316; slot 316 is the first 12 bytes of WeaponData2, loaded only.
    {ItemRecords, "ItemRecords", 12, {{{3188788, 256}, {2444192, 61}}}},
    {JpRecords, "JpRecords", 8, {{{2551972, 510}, {}}}},
    {PoachItem1, "PoachItem1", 2, {{{2575284, 48}, {}}}},
    {PoachItem2, "PoachItem2", 2, {{{2572832, 48}, {}}}},
    {JobLevelJp, "JobLevelJp", 2, {{{2575644, 8}, {}}}},
    {DkKillCount, "DkKillCount", 1, {{{2191044, 1}, {}}}},
}};

// AreaInfo() finds a row by using the TArea value as an index, so a row out of place would hand
// one area's offsets to another. A forgotten row is caught too: it would be zero-initialised and
// claim to be Jobs.
constexpr bool MapInAreaOrder()
{
    for (size_t i = 0; i < Map.size(); ++i)
        if (Map[i].Area != static_cast<TArea>(i))
            return false;
    return true;
}
static_assert(MapInAreaOrder());

// Every area of the map is a member of TGameData of the same name and size.
#define QUARNEL_AREAS(X)                                                                                              \
    X(Jobs)                                                                                                           \
    X(LearnSets)                                                                                                      \
    X(MonsterSkillSets) X(Skills) X(SkillItemIds) X(SkillThrowTypes) X(SkillJumpRanges) X(SkillChargeParams)          \
        X(SkillCalcTypes) X(SkillPassiveAttrs) X(WeaponData) X(ShieldData) X(ArmourData) X(AccessoryData)             \
            X(KindTrailer) X(WeaponData2) X(ShieldData2) X(ArmourData2) X(AccessoryData2) X(ItemAttrs) X(ItemRecords) \
                X(JpRecords) X(PoachItem1) X(PoachItem2) X(JobLevelJp) X(DkKillCount)

// Ties each member's size to its row in the map, so that a changed count or record layout stops
// the build instead of shifting bytes at run time. ItemAttrs, for example, must take (80 + 21) *
// 25 = 2525 bytes.
#define QUARNEL_CHECK_SIZE(name) \
    static_assert(sizeof(TGameData::name) == Map[static_cast<size_t>(name)].Bytes(), #name " size");
QUARNEL_AREAS(QUARNEL_CHECK_SIZE)
#undef QUARNEL_CHECK_SIZE

// The records are their bytes (Records.h), so an area is its members' bytes.
template <class T, size_t N>
std::span<uint8_t> RawBytes(std::array<T, N>& area)
{
    // The returned span covers the whole array object, so there must be no padding after the last
    // record.
    static_assert(sizeof(area) == sizeof(T) * N);
    return {reinterpret_cast<uint8_t*>(area.data()), sizeof(area)};
}

// Bytes outside the tables.
constexpr uint32_t ConversionPatch1 = 725995;  // 0x94
constexpr uint32_t ConversionPatch2 = 726011;  // 0x94
constexpr uint32_t ConversionPatch3 = 726000;  // 0xDC, written just before the marker

// ---- writing ----

// A switch is on when its deciding byte is 0.
constexpr bool FlagOf(uint8_t decidingByte) { return decidingByte == 0; }

// Puts bytes that now stand in the file at exeOffset into every area of the
// copy that covers them, and into the flag of a switch whose deciding byte
// they hold. Areas can share bytes: the 317th item record slot is the start
// of WeaponData2, and the converted PoachItem2 table lies inside LearnSets
// (slots 126 to 130).
void MirrorIntoCopy(TGameData& data, uint32_t exeOffset, std::span<const uint8_t> bytes)
{
    // The range is half-open and held in 64 bits, so adding the length to a 32-bit offset cannot
    // wrap.
    const uint64_t begin = exeOffset, end = begin + bytes.size();
    for (const TAreaInfo& info : Map) {
        // The pieces of an area lie apart in the executable but back to back in the copy. For
        // ItemAttrs this is 0 during the first piece and 80 * 25 = 2000 during the second, so the
        // byte at 2445228 lands at position 2000 of the area.
        uint64_t before = 0;  // bytes of the area that lie in earlier pieces
        for (const TAreaPiece& piece : info.Pieces) {
            const uint64_t pieceBegin = piece.ExeOffset, pieceEnd = pieceBegin + uint64_t{piece.Units} * info.UnitSize;
            // The overlap of the written range with this piece. Writing item record 316 covers
            // 2444912 to 2444923, which is also all of WeaponData2's unit 0 and the first four
            // bytes of its unit 1, so both areas are updated.
            const uint64_t from = std::max(begin, pieceBegin), to = std::min(end, pieceEnd);
            // An empty second piece has offset and length 0, so its end is 0 and it can never
            // overlap. memmove keeps the copying defined even if the given bytes are a view into
            // the copy itself.
            if (from < to)
                std::memmove(AreaBytes(data, info.Area).data() + before + (from - pieceBegin),
                             bytes.data() + (from - begin), to - from);
            before += pieceEnd - pieceBegin;
        }
    }
    const struct {
        uint32_t ExeOffset;
        bool TGameData::*Flag;
    } flags[] = {{ExeOffsets::BraveFaithDeciding, &TGameData::BraveFaithFlag},
                 {ExeOffsets::ExpFlag1Byte, &TGameData::ExpFlag1},
                 {ExeOffsets::ExpFlag2Byte, &TGameData::ExpFlag2}};
    // A flag follows its deciding byte alone. Bytes from the rest of a switch's pattern pass
    // through here without changing anything, as they lie in no area and decide no flag.
    for (const auto& f : flags)
        if (f.ExeOffset >= begin && f.ExeOffset < end)
            data.*f.Flag = FlagOf(bytes[f.ExeOffset - begin]);
}

TStatus NoWriter() { return TStatus::Failure("the file is open for reading only"); }

// The one write behind every record and value setter: unit `index` of `area`
// with the copy's bytes as its old ones. `unit` may be the copy's own bytes.
TStatus WriteUnit(TGameData& data, TArea area, int index, std::span<const uint8_t> unit)
{
    // Tested before anything is built, so a read-only copy gives a plain failure and stays as it
    // was.
    if (!data.Writer)
        return NoWriter();
    const TAreaInfo& info = AreaInfo(area);
    // The place in the copy is simply index * UnitSize, because the copy has no gap between
    // pieces. The place in the file needs UnitOffset(): unit 80 of ItemAttrs is at 2000 in the
    // copy's area but at 2445228 in the executable.
    const std::span<const uint8_t> copy =
        AreaBytes(std::as_const(data), area).subspan(static_cast<size_t>(index) * info.UnitSize, info.UnitSize);
    TJournalEntry entry;
    entry.Key = info.Name;
    entry.RecordId = index;
    entry.UnitOffset = info.UnitOffset(index);
    entry.UnitLength = info.UnitSize;
    // Both the old and the new bytes are copied into vectors owned by the entry. That is what
    // allows `unit` to point into the copy, since the copy may change while the writer works.
    entry.Pieces.push_back({entry.UnitOffset, {copy.begin(), copy.end()}, {unit.begin(), unit.end()}});
    // The copy is not touched here. Bringing it up to the new bytes is the writer's part of the
    // TUnitWriter contract, so a failure returned from here has not altered it in this function.
    return data.Writer->Write(std::move(entry), TChangeKind::Write);
}

TStatus WriteU8(TGameData* data, TArea area, int index, uint8_t value)
{
    const uint8_t unit[1] = {value};
    return WriteUnit(*data, area, index, unit);
}

TStatus WriteU16(TGameData* data, TArea area, int index, uint16_t value)
{
    // Low byte first, the order in which the tables keep their words: 0x1234 is written as 0x34,
    // 0x12.
    const uint8_t unit[2] = {LowByte(value), HighByte(value)};
    return WriteUnit(*data, area, index, unit);
}

int ReadU8(const TGameData* data, TArea area, int index)
{
    // The index doubles as the byte position because these areas have one-byte units. A missing
    // copy reads as 0, which a caller cannot tell from a stored 0.
    return data ? AreaBytes(*data, area)[static_cast<size_t>(index)] : 0;
}

int ReadU16(const TGameData* data, TArea area, int index)
{
    // The index counts words, so it is doubled to get the byte position: word 3 is bytes 6 and 7.
    return data ? LoadU16(AreaBytes(*data, area), 2 * static_cast<size_t>(index)) : 0;
}

// ---- the switches of the special settings ----

struct TPatchByte {
    // Counted from the start of the executable, not from the first byte of the pattern.
    uint32_t ExeOffset;
    uint8_t Value;
};

// Each pattern starts with its deciding byte, the one the load reads.
constexpr TPatchByte BraveFaithOn[] = {{1328496, 0x00}, {1328512, 0x00}, {1328524, 0x00}, {1329600, 0x00},
                                       {1328520, 0x70}, {1328924, 0x70}, {1328936, 0x70}, {1330040, 0x70}};
// Covers the same eight offsets as the On pattern, so each direction overwrites everything the
// other wrote. The two lists are not in the same order, so they must be matched by offset and not
// by position.
constexpr TPatchByte BraveFaithOff[] = {{1328496, 0x06}, {1328512, 0x06}, {1329600, 0x06}, {1328524, 0x10},
                                        {1328520, 0x55}, {1328924, 0x55}, {1328936, 0x5F}, {1330040, 0x5F}};
constexpr TPatchByte ExpFlag1On[] = {{ExeOffsets::ExpFlag1Byte, 0x00}};
constexpr TPatchByte ExpFlag1Off[] = {{ExeOffsets::ExpFlag1Byte, 0xA1}};
constexpr TPatchByte ExpFlag2On[] = {{ExeOffsets::ExpFlag2Byte, 0x00}};
constexpr TPatchByte ExpFlag2Off[] = {{ExeOffsets::ExpFlag2Byte, 0xA4}};
// SetSwitch() takes the first entry of a pattern as the deciding byte, so reordering either list
// must not move another byte to the front. The ExpFlag patterns need no such check: they have one
// entry, named by the same constant.
static_assert(BraveFaithOn[0].ExeOffset == ExeOffsets::BraveFaithDeciding &&
              BraveFaithOff[0].ExeOffset == ExeOffsets::BraveFaithDeciding);

// Ties a flag in the copy to the two byte patterns that stand for its states in the file.
// SetSwitch() works from this description alone, so the three switches share one routine.
struct TSwitch {
    const char* Key;  // the journal's name for it
    bool TGameData::*Flag;
    std::span<const TPatchByte> On;
    std::span<const TPatchByte> Off;
};

// One unit with a piece per byte of the pattern, the deciding byte first.
// The old bytes are what the file holds; the deciding one must still read
// as the flag the copy has.
TStatus SetSwitch(TGameData* data, const TSwitch& sw, bool on)
{
    // Compared before the writer is looked for, so asking for the state already held succeeds even
    // when the file is open for reading only.
    const bool flag = data->*sw.Flag;
    if (flag == on)
        return TStatus::Success();
    if (!data->Writer)
        return NoWriter();
    const std::span<const TPatchByte> pattern = on ? sw.On : sw.Off;
    TJournalEntry entry;
    entry.Key = sw.Key;
    // The deciding byte stands for the whole switch as the unit's position, although the pieces
    // may lie far from it. RecordId is left alone because ChangeName() recognises a switch by its
    // key.
    entry.UnitOffset = pattern.front().ExeOffset;
    entry.UnitLength = 1;
    for (const TPatchByte& byte : pattern) {
        // Old starts with one byte so that ReadCurrent() has a one-byte buffer to fill.
        TJournalPiece piece{byte.ExeOffset, {0}, {byte.Value}};
        // These are code bytes that no area of the copy holds, so unlike in WriteUnit() the old
        // bytes have to come from the file. Nothing has been handed to the writer yet if a read
        // fails here.
        if (TStatus read = data->Writer->ReadCurrent(byte.ExeOffset, piece.Old); !read)
            return read.Within("reading " + ChangeName(entry) + " before writing it failed");
        entry.Pieces.push_back(std::move(piece));
    }
    // If the copy says off but the deciding byte now reads 0, the file's state no longer matches
    // the copy and the change is refused. Only the deciding byte is compared; the other bytes are
    // recorded as old bytes whatever they hold.
    if (FlagOf(entry.Pieces.front().Old.front()) != flag)
        return TStatus::Failure(TReason::ChangedOnDisk,
                                ChangeName(entry) + " was changed in the file since it was loaded");
    // The flag itself is not set here. It follows from the new deciding byte once that is put into
    // the copy, see MirrorIntoCopy().
    return data->Writer->Write(std::move(entry), TChangeKind::Switch);
}

// The keys of these three are also what ChangeName() compares with, so a message names the switch
// rather than a bare key.
constexpr TSwitch BraveFaithSwitch{"BraveFaithFlag", &TGameData::BraveFaithFlag, BraveFaithOn, BraveFaithOff};
constexpr TSwitch ExpFlag1Switch{"ExpFlag1", &TGameData::ExpFlag1, ExpFlag1On, ExpFlag1Off};
constexpr TSwitch ExpFlag2Switch{"ExpFlag2", &TGameData::ExpFlag2, ExpFlag2On, ExpFlag2Off};

// ---- loading ----

TStatus ReadArea(const TImageReader& read, TGameData& data, TArea area)
{
    const TAreaInfo& info = AreaInfo(area);
    // Shrinks from the front as pieces are read, so the second piece continues in the copy where
    // the first one ended. For ItemRecords that is after 256 * 12 = 3072 bytes.
    std::span<uint8_t> bytes = AreaBytes(data, area);
    for (const TAreaPiece& piece : info.Pieces) {
        // Areas made of one run have an empty second piece with offset 0; there is nothing to read
        // for it.
        if (piece.Units == 0)
            continue;
        const size_t size = size_t{piece.Units} * info.UnitSize;
        TStatus status = read(data.BaseOffset + piece.ExeOffset, bytes.first(size));
        // The name of the area is added to the reader's own failure. Pieces read before the
        // failing one stay in the copy.
        if (!status)
            return status.Within("reading " + std::string(info.Name) + " failed");
        bytes = bytes.subspan(size);
    }
    return TStatus::Success();
}

constexpr const char* ConversionKey = "Conversion";

// The two poach tables as the conversion makes them from the shipped pairs.
void SplitPairs(const TGameData& data, std::vector<uint8_t>* first, std::vector<uint8_t>* second)
{
    // Starts as a copy of the pairs and only gives the right size; every word is replaced in the
    // loop. The input itself is never changed, which lets PoachConversion() work on a const copy.
    first->assign(data.PoachItem1.begin(), data.PoachItem1.end());
    second->assign(first->size(), 0);
    for (size_t e = 0; e < first->size() / 2; ++e) {
        // The pair 0x5A07 becomes 0x0007 in the first table and 0x005A in the second. The tables
        // must still be in the shipped layout: after a split the high bytes are 0, so splitting
        // again would fill the second table with zeros.
        const uint16_t pair = LoadU16(data.PoachItem1, 2 * e);
        StoreU16(*second, 2 * e, HighByte(pair));
        StoreU16(*first, 2 * e, LowByte(pair));
    }
}

}  // namespace

// ---- writing ----

std::string ChangeName(const TJournalEntry& entry)
{
    // The fixed keys are tested before the general form below, since they name no record of an
    // area.
    if (entry.Key == ConversionKey)
        return "the poach table's conversion";
    if (entry.Key == DiscBytesKey)
        return "the disc image's bytes outside the executable";
    for (const TSwitch* sw : {&BraveFaithSwitch, &ExpFlag1Switch, &ExpFlag2Switch})
        if (entry.Key == sw->Key)
            return "the " + entry.Key + " switch";
    // A negative RecordId means that the entry is not about a numbered record, so the key stands
    // alone.
    return entry.RecordId >= 0 ? entry.Key + " " + std::to_string(entry.RecordId) : entry.Key;
}

void ApplyToCopy(TGameData& data, int64_t exeOffset, std::span<const uint8_t> bytes)
{
    // Only the part inside the executable is the copy's.
    const int64_t from = std::max<int64_t>(exeOffset, 0);
    // Six bytes given at position -2 are cut to 0 up to 4, and the part passed on starts at the
    // third byte given. Cutting comes before the conversion to 32 bits, where a negative position
    // would wrap.
    const int64_t to = std::min<int64_t>(exeOffset + static_cast<int64_t>(bytes.size()), ExecutableSize);
    if (from < to)
        MirrorIntoCopy(data, static_cast<uint32_t>(from),
                       bytes.subspan(static_cast<size_t>(from - exeOffset), static_cast<size_t>(to - from)));
}

// ---- the map ----

uint32_t TAreaInfo::UnitOffset(int index) const
{
    // The index is not tested and must lie in 0 to Units() - 1; a negative one would turn into a
    // huge unsigned number.
    const uint32_t i = static_cast<uint32_t>(index);
    if (i < Pieces[0].Units)
        return Pieces[0].ExeOffset + i * UnitSize;
    // Continues counting in the second piece. Item record 256 is at 2444192, and 316 is at 2444192
    // + 60 * 12 = 2444912, the start of WeaponData2.
    return Pieces[1].ExeOffset + (i - Pieces[0].Units) * UnitSize;
}

std::span<const TAreaInfo> OffsetMap() { return Map; }

// Relies on the order checked by MapInAreaOrder(). Count is not an area and must not be passed.
const TAreaInfo& AreaInfo(TArea area) { return Map[static_cast<size_t>(area)]; }

std::span<uint8_t> AreaBytes(TGameData& data, TArea area)
{
    // One case per entry of QUARNEL_AREAS, each giving the member of the same name. A new area
    // needs an entry there as well as a row in the map; without it the call would end in the empty
    // span below.
    switch (area) {
#define QUARNEL_AREA_CASE(name) \
    case name: return RawBytes(data.name);
        QUARNEL_AREAS(QUARNEL_AREA_CASE)
#undef QUARNEL_AREA_CASE
    case Count: break;
    }
    return {};
}

std::span<const uint8_t> AreaBytes(const TGameData& data, TArea area)
{
    // Casting const away is sound because the other overload only forms a view and writes nothing,
    // and the result is made read-only again on return.
    return AreaBytes(const_cast<TGameData&>(data), area);
}

std::span<const uint8_t> UnitBytes(const TGameData& data, TArea area, int index)
{
    const uint32_t size = AreaInfo(area).UnitSize;
    // No regard for pieces is needed, since the units of an area are contiguous in the copy. The
    // index must be in range, as subspan does not test it.
    return AreaBytes(data, area).subspan(static_cast<size_t>(index) * size, size);
}

// ---- load ----

void FreeGameData(std::unique_ptr<TGameData>& data) { data.reset(); }

// A failure can come after some areas have been filled, so the copy is only usable when this
// succeeds. The position test subtracts from the file size instead of adding to BaseOffset, which
// keeps a very large BaseOffset from overflowing a sum.
TStatus LoadGameData(const TImageReader& read, int64_t size, TGameData& data, bool* unconverted)
{
    *unconverted = false;
    // Nothing is read unless the whole executable lies in the file.
    if (data.BaseOffset < 0 || data.BaseOffset > size - ExecutableSize)
        return TStatus::Failure(TReason::TooShort,
                                "the file does not hold the whole executable: " + std::to_string(ExecutableSize) +
                                    " bytes from position " + std::to_string(data.BaseOffset) +
                                    " would end beyond its " + std::to_string(size) + " bytes");
    // PoachItem2 has to wait for the marker. Its 96 bytes run from byte 10 of learn set slot 126
    // to byte 5 of slot 130, and before the conversion they are learn set data only.
    for (const TAreaInfo& info : Map) {
        if (info.Area == PoachItem2)
            continue;  // read below, or built by the conversion
        if (TStatus status = ReadArea(read, data, info.Area); !status)
            return status;
    }

    uint8_t marker = 0;
    TStatus status = read(data.BaseOffset + ExeOffsets::ConversionMarker, std::span<uint8_t>(&marker, 1));
    if (!status)
        return status.Within("reading the poach table's marker failed");

    struct {
        uint32_t ExeOffset;
        bool* Flag;
    } const flags[] = {{ExeOffsets::BraveFaithDeciding, &data.BraveFaithFlag},
                       {ExeOffsets::ExpFlag1Byte, &data.ExpFlag1},
                       {ExeOffsets::ExpFlag2Byte, &data.ExpFlag2}};
    // Only the deciding byte of each switch is read; the rest of a pattern is not compared at
    // load.
    for (const auto& f : flags) {
        uint8_t byte = 0;
        status = read(data.BaseOffset + f.ExeOffset, std::span<uint8_t>(&byte, 1));
        if (!status)
            return status.Within("reading the special settings failed");
        *f.Flag = FlagOf(byte);
    }

    *unconverted = marker == ExeOffsets::MarkerUnconverted;
    // Any marker value other than MarkerUnconverted counts as converted, not just MarkerConverted.
    data.PoachConvertedInFile = !*unconverted;
    return *unconverted ? TStatus::Success() : ReadArea(read, data, PoachItem2);
}

std::vector<TJournalEntry> PoachConversion(const TGameData& data)
{
    // The split is made in scratch vectors, so the copy still shows the shipped layout afterwards.
    // As with SplitPairs(), the copy must not have been converted yet.
    std::vector<uint8_t> first, second;
    SplitPairs(data, &first, &second);
    auto unit = [](std::string key, uint32_t at, std::vector<uint8_t> bytes, int recordId = -1) {
        TJournalEntry entry;
        entry.Key = std::move(key);
        entry.RecordId = recordId;
        entry.UnitOffset = at;
        // Taken before the vector is moved into the piece below.
        entry.UnitLength = static_cast<uint32_t>(bytes.size());
        // Old gets zeros as placeholders of the same length as the new bytes. The members in
        // braces are evaluated left to right, so the size is read before the vector is given away.
        entry.Pieces.push_back({at, std::vector<uint8_t>(bytes.size()), std::move(bytes)});
        return entry;
    };
    TJournalEntry code;
    code.Key = ConversionKey;
    // The unit is known by its marker byte, though its pieces start six bytes earlier, at 725995.
    code.UnitOffset = ExeOffsets::ConversionMarker;
    code.UnitLength = 1;
    // The order of the pieces matters: the marker is last, so it must stay at the end if another
    // patch is added.
    code.Pieces = {{ConversionPatch1, {0}, {0x94}},
                   {ConversionPatch2, {0}, {0x94}},
                   {ConversionPatch3, {0}, {0xDC}},
                   {ExeOffsets::ConversionMarker, {0}, {ExeOffsets::MarkerConverted}}};
    return {unit(ConversionKey, AreaInfo(PoachItem1).Pieces[0].ExeOffset, std::move(first)),
            unit(ConversionKey, AreaInfo(PoachItem2).Pieces[0].ExeOffset, std::move(second)), std::move(code)};
}

std::vector<uint32_t> SwitchPatternOffsets()
{
    std::vector<uint32_t> offsets;
    for (const TSwitch* sw : {&BraveFaithSwitch, &ExpFlag1Switch, &ExpFlag2Switch})
        for (const std::span<const TPatchByte> pattern : {sw->On, sw->Off})
            for (const TPatchByte& byte : pattern)
                offsets.push_back(byte.ExeOffset);
    // unique() only drops equal neighbours, so the list must be sorted first. The On and Off
    // patterns name the same bytes, so 20 collected offsets shrink to 10.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

std::vector<uint32_t> ConversionCodeOffsets()
{
    std::vector<uint32_t> offsets = {ConversionPatch1, ConversionPatch2, ConversionPatch3,
                                     ExeOffsets::ConversionMarker};
    // The constants are not in ascending order: sorted, they are 725995, 726000, 726001, 726011.
    // They are all different, so no repeats need dropping.
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

void ConvertInCopy(TGameData& data)
{
    std::vector<uint8_t> first, second;
    // Must run once only: a second run would find the high bytes empty and clear PoachItem2.
    SplitPairs(data, &first, &second);
    // Straight into the two tables: the learn sets keep what the file holds.
    std::copy(first.begin(), first.end(), data.PoachItem1.begin());
    // MirrorIntoCopy() is bypassed on purpose of the overlap: it would put these bytes into learn
    // set slots 126 to 130 as well.
    std::copy(second.begin(), second.end(), data.PoachItem2.begin());
    data.PoachConvertedInFile = false;
    data.PoachConvertedInCopy = true;
}

// ---- getters and setters ----

const TJobRecord* GetJob(const TGameData* data, int id)
{
    // The pointer leads into the copy itself, so it shows later changes and is valid only as long
    // as the copy lives. The same holds for the other getters that return a record.
    return data ? &data->Jobs[static_cast<size_t>(id)] : nullptr;
}
// The copy is dereferenced without a test, here and in the other record and value setters; a
// caller that may have no copy goes through SetUnit(), which tests for it.
TStatus SetJob(TGameData* data, int id, const TJobRecord& record) { return WriteUnit(*data, Jobs, id, record.Span()); }

int LearnSetSlot(int setId)
{
    constexpr int FirstShortForm = 176, LastShortForm = 223;
    // Closes the gap of 48 ids: 175 stays 175, 224 becomes 176 and 226 becomes 178, the last slot.
    // Ids 176 to 223 must not be passed, as they would land on slots of other sets: 200 would give
    // 152.
    return setId < FirstShortForm ? setId : setId - (LastShortForm - FirstShortForm + 1);
}

const TLearnSet* GetLearnSet(const TGameData* data, int setId)
{
    return data ? &data->LearnSets[static_cast<size_t>(LearnSetSlot(setId))] : nullptr;
}
TStatus SetLearnSet(TGameData* data, int setId, const TLearnSet& record)
{
    // Slots 126 to 130 share bytes with PoachItem2, so once the poach table is converted, writing
    // one of them can change poach entries too.
    return WriteUnit(*data, LearnSets, LearnSetSlot(setId), record.Span());
}

const TMonsterSkillSet* GetMonsterSkillSet(const TGameData* data, int index)
{
    return data ? &data->MonsterSkillSets[static_cast<size_t>(index)] : nullptr;
}
TStatus SetMonsterSkillSet(TGameData* data, int index, const TMonsterSkillSet& record)
{
    return WriteUnit(*data, MonsterSkillSets, index, record.Span());
}

const TSkill* GetSkill(const TGameData* data, int id)
{
    return data ? &data->Skills[static_cast<size_t>(id)] : nullptr;
}
TStatus SetSkill(TGameData* data, int id, const TSkill& record) { return WriteUnit(*data, Skills, id, record.Span()); }

// In this and the following value tables the index counts from the start of the table, here 0 to
// 13.
int GetSkillItem(const TGameData* data, int index) { return ReadU8(data, SkillItemIds, index); }
TStatus SetSkillItem(TGameData* data, int index, uint8_t value) { return WriteU8(data, SkillItemIds, index, value); }
int GetSkillThrow(const TGameData* data, int index) { return ReadU8(data, SkillThrowTypes, index); }
TStatus SetSkillThrow(TGameData* data, int index, uint8_t value)
{
    return WriteU8(data, SkillThrowTypes, index, value);
}
int GetSkillJump(const TGameData* data, int index) { return ReadU16(data, SkillJumpRanges, index); }
TStatus SetSkillJump(TGameData* data, int index, uint16_t value)
{
    return WriteU16(data, SkillJumpRanges, index, value);
}
int GetSkillCharge(const TGameData* data, int index) { return ReadU16(data, SkillChargeParams, index); }
TStatus SetSkillCharge(TGameData* data, int index, uint16_t value)
{
    return WriteU16(data, SkillChargeParams, index, value);
}
int GetSkillCalc(const TGameData* data, int index) { return ReadU8(data, SkillCalcTypes, index); }
TStatus SetSkillCalc(TGameData* data, int index, uint8_t value) { return WriteU8(data, SkillCalcTypes, index, value); }
int GetSkillPassive(const TGameData* data, int index) { return ReadU8(data, SkillPassiveAttrs, index); }
TStatus SetSkillPassive(TGameData* data, int index, uint8_t value)
{
    return WriteU8(data, SkillPassiveAttrs, index, value);
}

const TJpRecord* GetJpRecord(const TGameData* data, int skillId)
{
    return data ? &data->JpRecords[static_cast<size_t>(skillId)] : nullptr;
}
TStatus SetJpRecord(TGameData* data, int skillId, const TJpRecord& record)
{
    return WriteUnit(*data, JpRecords, skillId, record.Span());
}

const TWeapon* GetWeapon(const TGameData* data, int index)
{
    return data ? &data->WeaponData[static_cast<size_t>(index)] : nullptr;
}
TStatus SetWeapon(TGameData* data, int index, const TWeapon& record)
{
    return WriteUnit(*data, WeaponData, index, record.Span());
}
const TWeapon* GetWeapon2(const TGameData* data, int index)
{
    // Slot 0 and the first half of slot 1 are the same executable bytes as item record 316, so a
    // change to either shows in both.
    return data ? &data->WeaponData2[static_cast<size_t>(index)] : nullptr;
}
TStatus SetWeapon2(TGameData* data, int index, const TWeapon& record)
{
    return WriteUnit(*data, WeaponData2, index, record.Span());
}
int GetShield(const TGameData* data, int index) { return ReadU16(data, ShieldData, index); }
TStatus SetShield(TGameData* data, int index, uint16_t value) { return WriteU16(data, ShieldData, index, value); }
int GetArmour(const TGameData* data, int index) { return ReadU16(data, ArmourData, index); }
TStatus SetArmour(TGameData* data, int index, uint16_t value) { return WriteU16(data, ArmourData, index, value); }
int GetAccessory(const TGameData* data, int index) { return ReadU16(data, AccessoryData, index); }
TStatus SetAccessory(TGameData* data, int index, uint16_t value) { return WriteU16(data, AccessoryData, index, value); }
int GetShield2(const TGameData* data, int index) { return ReadU16(data, ShieldData2, index); }
TStatus SetShield2(TGameData* data, int index, uint16_t value) { return WriteU16(data, ShieldData2, index, value); }
int GetArmour2(const TGameData* data, int index) { return ReadU16(data, ArmourData2, index); }
TStatus SetArmour2(TGameData* data, int index, uint16_t value) { return WriteU16(data, ArmourData2, index, value); }
int GetAccessory2(const TGameData* data, int index) { return ReadU16(data, AccessoryData2, index); }
TStatus SetAccessory2(TGameData* data, int index, uint16_t value)
{
    return WriteU16(data, AccessoryData2, index, value);
}

const TItemAttr* GetItemAttr(const TGameData* data, int id)
{
    // Ids 80 to 100 need no special case, because the two pieces are joined in the copy.
    return data ? &data->ItemAttrs[static_cast<size_t>(id)] : nullptr;
}
TStatus SetItemAttr(TGameData* data, int id, const TItemAttr& record)
{
    return WriteUnit(*data, ItemAttrs, id, record.Span());
}
const TItemRecord* GetItemRecord(const TGameData* data, int id)
{
    return data ? &data->ItemRecords[static_cast<size_t>(id)] : nullptr;
}
TStatus SetItemRecord(TGameData* data, int id, const TItemRecord& record)
{
    return WriteUnit(*data, ItemRecords, id, record.Span());
}

// Entries run from 0 to 47. The word is a single item only after the conversion; in the shipped
// layout it still holds both.
int GetPoachItem1(const TGameData* data, int entry) { return ReadU16(data, PoachItem1, entry); }
TStatus SetPoachItem1(TGameData* data, int entry, uint16_t itemId) { return WriteU16(data, PoachItem1, entry, itemId); }
int GetPoachItem2(const TGameData* data, int entry) { return ReadU16(data, PoachItem2, entry); }
TStatus SetPoachItem2(TGameData* data, int entry, uint16_t itemId) { return WriteU16(data, PoachItem2, entry, itemId); }

// ---- special settings ----

int GetJobLevelJp(const TGameData* data, int level) { return ReadU16(data, JobLevelJp, level); }
TStatus SetJobLevelJp(TGameData* data, int level, uint16_t value)
{
    // Compared with the copy, before any writer is needed, so an unchanged value succeeds on a
    // read-only copy as well.
    if (GetJobLevelJp(data, level) == value)
        return TStatus::Success();  // unchanged: the file is not opened
    return WriteU16(data, JobLevelJp, level, value);
}

int GetDkKillCount(const TGameData* data) { return ReadU8(data, DkKillCount, 0); }
// Makes no comparison of its own, so without a writer this fails even when the value is the one
// already held.
TStatus SetDkKillCount(TGameData* data, uint8_t value) { return WriteU8(data, DkKillCount, 0, value); }

// Gives 0 both for a switch that is off and for a missing copy.
int GetBraveFaithFlag(const TGameData* data) { return data && data->BraveFaithFlag ? 1 : 0; }
TStatus SetBraveFaithFlag(TGameData* data, bool on) { return SetSwitch(data, BraveFaithSwitch, on); }
int GetExpFlag1(const TGameData* data) { return data && data->ExpFlag1 ? 1 : 0; }
TStatus SetExpFlag1(TGameData* data, bool on) { return SetSwitch(data, ExpFlag1Switch, on); }
int GetExpFlag2(const TGameData* data) { return data && data->ExpFlag2 ? 1 : 0; }
TStatus SetExpFlag2(TGameData* data, bool on) { return SetSwitch(data, ExpFlag2Switch, on); }

// ---- any unit ----

TStatus SetUnit(TGameData* data, TArea area, int index, std::span<const uint8_t> unit)
{
    if (!data)
        return TStatus::Failure("no file is loaded");
    const TAreaInfo& info = AreaInfo(area);
    // The negative test comes before the cast, which would otherwise turn -1 into a large number.
    // The exact size is required because WriteUnit() takes the length of the new bytes from `unit`
    // but that of the old ones from the map.
    if (area == KindTrailer || unit.size() != info.UnitSize || index < 0 ||
        static_cast<uint32_t>(index) >= info.Units())
        return TStatus::Failure("the unit " + std::to_string(index) + " of " + std::string(info.Name) +
                                " cannot be written");
    // The one area whose setter has a rule of its own. For the others, writing the unit's bytes
    // directly comes to the same as calling the setter.
    if (area == JobLevelJp)
        return SetJobLevelJp(data, index, LoadU16(unit, 0));
    return WriteUnit(*data, area, index, unit);
}

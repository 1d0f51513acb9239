// SPDX-License-Identifier: GPL-3.0-or-later
// The game data image: the offset map, the load with the first-open
// conversion of the poach table, and the one write routine behind every
// setter.

#include "data/GameData.h"

#include "data/FileIO.h"
#include "data/Schema.h"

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

constexpr bool MapInAreaOrder()
{
    for (size_t i = 0; i < Map.size(); ++i)
        if (Map[i].Area != static_cast<TArea>(i))
            return false;
    return true;
}
static_assert(MapInAreaOrder());

// Every area of the map is a member of TGameData of the same name and size.
#define QUARNEL_AREAS(X)                                                                                  \
    X(Jobs) X(LearnSets) X(MonsterSkillSets) X(Skills) X(SkillItemIds) X(SkillThrowTypes)                 \
    X(SkillJumpRanges) X(SkillChargeParams) X(SkillCalcTypes) X(SkillPassiveAttrs) X(WeaponData)          \
    X(ShieldData) X(ArmourData) X(AccessoryData) X(KindTrailer) X(WeaponData2) X(ShieldData2)             \
    X(ArmourData2) X(AccessoryData2) X(ItemAttrs) X(ItemRecords) X(JpRecords) X(PoachItem1) X(PoachItem2) \
    X(JobLevelJp) X(DkKillCount)

#define QUARNEL_CHECK_SIZE(name) \
    static_assert(sizeof(TGameData::name) == Map[static_cast<size_t>(name)].Bytes(), #name " size");
QUARNEL_AREAS(QUARNEL_CHECK_SIZE)
#undef QUARNEL_CHECK_SIZE

// The records are their bytes (Records.h), so an area is its members' bytes.
template <class T, size_t N>
std::span<uint8_t> RawBytes(std::array<T, N>& area)
{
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

// Reads what the file holds at pos into out, through a fresh handle; used
// after a failed close, when the first handle is gone.
bool ReadBack(const std::filesystem::path& path, int64_t pos, std::span<uint8_t> out)
{
    TStatus opened;
    TFile file = TFile::Open(path, TOpenMode::ReadShared, &opened);
    return opened && file.ReadExactAt(pos, out);
}

// Puts bytes that now stand in the file at exeOffset into every area of the
// copy that covers them, and into the flag of a switch whose deciding byte
// they hold. Areas can share bytes: the 317th item record slot is the start
// of WeaponData2, and the converted PoachItem2 table lies inside LearnSets
// (slots 126 to 130).
void MirrorIntoCopy(TGameData& data, uint32_t exeOffset, std::span<const uint8_t> bytes)
{
    const uint64_t begin = exeOffset, end = begin + bytes.size();
    for (const TAreaInfo& info : Map) {
        uint64_t before = 0;  // bytes of the area that lie in earlier pieces
        for (const TAreaPiece& piece : info.Pieces) {
            const uint64_t pieceBegin = piece.ExeOffset, pieceEnd = pieceBegin + uint64_t{piece.Units} * info.UnitSize;
            const uint64_t from = std::max(begin, pieceBegin), to = std::min(end, pieceEnd);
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
    for (const auto& f : flags)
        if (f.ExeOffset >= begin && f.ExeOffset < end)
            data.*f.Flag = FlagOf(bytes[f.ExeOffset - begin]);
}

// Puts what the file holds under every piece of `entry` into the copy, read
// through `file` or, when it is closed, a fresh handle. False when a read
// fails (that piece keeps what the copy had).
bool MirrorFromFile(TGameData& data, TFile& file, const TJournalEntry& entry)
{
    bool all = true;
    for (const TJournalPiece& piece : entry.Pieces) {
        std::vector<uint8_t> held(piece.New.size());
        const int64_t pos = data.BaseOffset + piece.ExeOffset;
        const bool read = file.IsOpen() ? file.ReadExactAt(pos, held).Ok() : ReadBack(data.FileName, pos, held);
        if (read)
            MirrorIntoCopy(data, piece.ExeOffset, held);
        all = all && read;
    }
    return all;
}

// What a setter checks on its open handle before it writes anything: the
// file still holds the whole executable where it was loaded. Another program
// may have cut it short; writing then would extend it with zeros.
TStatus CheckStillWhole(TFile& file, const TGameData& data)
{
    int64_t size = 0;
    if (TStatus sized = file.Size(&size); !sized)
        return sized.Within("the size of the file cannot be read");
    if (data.BaseOffset > size - ExecutableSize)
        return TStatus::Failure(TReason::SizeChanged, "the file has changed size since it was opened: it now ends at " +
                                                          std::to_string(size) + ", before the end of the executable");
    return TStatus::Success();
}

// Reads what the file holds under every piece of `entry` into `held`.
TStatus ReadPieces(TFile& file, int64_t base, const TJournalEntry& entry, std::vector<std::vector<uint8_t>>* held)
{
    held->clear();
    for (const TJournalPiece& piece : entry.Pieces) {
        held->emplace_back(piece.New.size());
        if (TStatus read = file.ReadExactAt(base + piece.ExeOffset, held->back()); !read)
            return read.Within("reading " + ChangeName(entry) + " before writing it failed");
    }
    return TStatus::Success();
}

// Journals `entry`, then writes its pieces in order through the open file,
// whose bytes there are the pieces' Old ones. The journal entry is durable
// before the first byte of the file changes, and the file is durable before
// this returns success. When a write fails, the pieces written are put back,
// newest first, and the entry is taken out of the journal again; whatever
// fails, the copy ends up holding what the file holds.
TStatus JournalAndWrite(TGameData& data, TFile& file, TJournalEntry& entry)
{
    if (data.Journalled) {
        // Another instance of the program may have appended meanwhile; under
        // the lock held here it cannot.
        TStatus journalled = data.Journal.Refresh();
        if (journalled)
            journalled = data.Journal.Append(entry);
        if (!journalled)
            return journalled;  // the file is not touched
    }

    const int64_t base = data.BaseOffset;
    for (size_t k = 0; k < entry.Pieces.size(); ++k) {
        TStatus written = file.WriteAt(base + entry.Pieces[k].ExeOffset, entry.Pieces[k].New);
        if (written)
            continue;
        // The failed piece may be partly there: it is put back too.
        bool restored = true;
        for (size_t j = k + 1; j-- > 0;)
            restored = file.WriteAt(base + entry.Pieces[j].ExeOffset, entry.Pieces[j].Old).Ok() && restored;
        if (restored) {
            // Should this fail, the next load finds the change not applied
            // and takes it out then.
            if (data.Journalled)
                static_cast<void>(data.Journal.DropLast());
            return written.Adding(" (the file keeps its previous bytes)");
        }
        // The journal keeps the entry: the next load finds the file holding
        // neither side and asks.
        return written.Adding(MirrorFromFile(data, file, entry)
                                  ? " (the file now holds a partly written change, shown as it stands)"
                                  : " (the file may hold a partly written change)");
    }

    if (data.Journalled)
        if (TStatus synced = file.Sync(); !synced) {
            MirrorFromFile(data, file, entry);
            return synced.Within("the change was written but may not have reached the disk");
        }
    for (const TJournalPiece& piece : entry.Pieces)
        MirrorIntoCopy(data, piece.ExeOffset, piece.New);
    return TStatus::Success();
}

// Opens the file, lets `check` look at it (the executable is still whole
// when it is called), writes the change and closes the file.
template <class TCheck>
TStatus WriteChecked(TGameData& data, TJournalEntry& entry, TCheck check)
{
    TStatus status;
    TFile file = TFile::Open(data.FileName, TOpenMode::ReadWriteExclusive, &status);
    if (!status)
        return status;
    if (!(status = CheckStillWhole(file, data)) || !(status = check(file)))
        return status;
    status = JournalAndWrite(data, file, entry);
    if (!status) {
        file.Close();
        return status;
    }
    TStatus closed = file.Close();
    if (!closed) {
        // The bytes were handed to the system, which may or may not keep
        // them; the copy shows what can be read back.
        MirrorFromFile(data, file, entry);
        return closed.Within("closing the file failed");
    }
    return TStatus::Success();
}

// The one write behind every record and value setter: unit `index` of `area`
// goes to the file first and into the copy only once it is there. `unit` may
// be the copy's own bytes.
TStatus WriteUnit(TGameData& data, TArea area, int index, std::span<const uint8_t> unit)
{
    const TAreaInfo& info = AreaInfo(area);
    const std::span<const uint8_t> copy = AreaBytes(std::as_const(data), area)
                                              .subspan(static_cast<size_t>(index) * info.UnitSize, info.UnitSize);
    TJournalEntry entry;
    entry.Kind = TChangeKind::RecordWrite;
    entry.Key = info.Name;
    entry.RecordId = index;
    entry.UnitOffset = info.UnitOffset(index);
    entry.UnitLength = info.UnitSize;
    entry.Pieces.push_back({entry.UnitOffset, {copy.begin(), copy.end()}, {unit.begin(), unit.end()}});
    return WriteChange(&data, entry);
}

TStatus WriteU8(TGameData* data, TArea area, int index, uint8_t value)
{
    const uint8_t unit[1] = {value};
    return WriteUnit(*data, area, index, unit);
}

TStatus WriteU16(TGameData* data, TArea area, int index, uint16_t value)
{
    const uint8_t unit[2] = {LowByte(value), HighByte(value)};
    return WriteUnit(*data, area, index, unit);
}

int ReadU8(const TGameData* data, TArea area, int index)
{
    return data ? AreaBytes(*data, area)[static_cast<size_t>(index)] : 0;
}

int ReadU16(const TGameData* data, TArea area, int index)
{
    return data ? LoadU16(AreaBytes(*data, area), 2 * static_cast<size_t>(index)) : 0;
}

// ---- the switches of the special settings ----

struct TPatchByte {
    uint32_t ExeOffset;
    uint8_t Value;
};

// Each pattern starts with its deciding byte, the one the load reads.
constexpr TPatchByte BraveFaithOn[] = {{1328496, 0x00}, {1328512, 0x00}, {1328524, 0x00}, {1329600, 0x00},
                                       {1328520, 0x70}, {1328924, 0x70}, {1328936, 0x70}, {1330040, 0x70}};
constexpr TPatchByte BraveFaithOff[] = {{1328496, 0x06}, {1328512, 0x06}, {1329600, 0x06}, {1328524, 0x10},
                                        {1328520, 0x55}, {1328924, 0x55}, {1328936, 0x5F}, {1330040, 0x5F}};
constexpr TPatchByte ExpFlag1On[] = {{ExeOffsets::ExpFlag1Byte, 0x00}};
constexpr TPatchByte ExpFlag1Off[] = {{ExeOffsets::ExpFlag1Byte, 0xA1}};
constexpr TPatchByte ExpFlag2On[] = {{ExeOffsets::ExpFlag2Byte, 0x00}};
constexpr TPatchByte ExpFlag2Off[] = {{ExeOffsets::ExpFlag2Byte, 0xA4}};
static_assert(BraveFaithOn[0].ExeOffset == ExeOffsets::BraveFaithDeciding &&
              BraveFaithOff[0].ExeOffset == ExeOffsets::BraveFaithDeciding);

struct TSwitch {
    const char* Key;  // the journal's name for it
    bool TGameData::*Flag;
    std::span<const TPatchByte> On;
    std::span<const TPatchByte> Off;
};

// One journal entry with a piece per byte of the pattern, the deciding byte
// first.
TStatus SetSwitch(TGameData* data, const TSwitch& sw, bool on)
{
    const bool flag = data->*sw.Flag;
    if (flag == on)
        return TStatus::Success();
    const std::span<const TPatchByte> pattern = on ? sw.On : sw.Off;
    TJournalEntry entry;
    entry.Kind = TChangeKind::Switch;
    entry.Key = sw.Key;
    entry.UnitOffset = pattern.front().ExeOffset;
    entry.UnitLength = 1;
    for (const TPatchByte& byte : pattern)
        entry.Pieces.push_back({byte.ExeOffset, {}, {byte.Value}});

    return WriteChecked(*data, entry, [&](TFile& file) {
        // The switch still stands as loaded: its deciding byte reads as the flag.
        std::vector<std::vector<uint8_t>> held;
        if (TStatus read = ReadPieces(file, data->BaseOffset, entry, &held); !read)
            return read;
        if (FlagOf(held.front().front()) != flag)
            return TStatus::Failure(TReason::ChangedOnDisk, ChangeName(entry) + " was changed in the file since it was loaded");
        for (size_t i = 0; i < held.size(); ++i)
            entry.Pieces[i].Old = std::move(held[i]);
        return TStatus::Success();
    });
}

constexpr TSwitch BraveFaithSwitch{"BraveFaithFlag", &TGameData::BraveFaithFlag, BraveFaithOn, BraveFaithOff};
constexpr TSwitch ExpFlag1Switch{"ExpFlag1", &TGameData::ExpFlag1, ExpFlag1On, ExpFlag1Off};
constexpr TSwitch ExpFlag2Switch{"ExpFlag2", &TGameData::ExpFlag2, ExpFlag2On, ExpFlag2Off};

// ---- loading ----

TStatus ReadArea(TFile& file, TGameData& data, TArea area)
{
    const TAreaInfo& info = AreaInfo(area);
    std::span<uint8_t> bytes = AreaBytes(data, area);
    for (const TAreaPiece& piece : info.Pieces) {
        if (piece.Units == 0)
            continue;
        const size_t size = size_t{piece.Units} * info.UnitSize;
        TStatus read = file.ReadExactAt(data.BaseOffset + piece.ExeOffset, bytes.first(size));
        if (!read)
            return read.Within("reading " + std::string(info.Name) + " failed");
        bytes = bytes.subspan(size);
    }
    return TStatus::Success();
}

constexpr const char* ConversionKey = "Conversion";

// The shipped executable keeps both poach items of an entry in one word of
// PoachItem1 (first item in the low byte). Split them into two tables and
// patch the code that reads them; the marker byte goes last of the four code
// bytes so that it says "converted" only once they are in place. One journal
// entry of six pieces.
TStatus ConvertPoachTable(TFile& file, TGameData& data)
{
    std::vector<uint8_t> first(data.PoachItem1.begin(), data.PoachItem1.end()), second(first.size());
    for (size_t e = 0; e < first.size() / 2; ++e) {
        const uint16_t pair = LoadU16(data.PoachItem1, 2 * e);
        StoreU16(second, 2 * e, HighByte(pair));
        StoreU16(first, 2 * e, LowByte(pair));
    }
    TJournalEntry entry;
    entry.Kind = TChangeKind::Conversion;
    entry.Key = ConversionKey;
    entry.UnitOffset = ExeOffsets::ConversionMarker;
    entry.UnitLength = 1;
    entry.Pieces = {{ConversionPatch1, {}, {0x94}},
                    {ConversionPatch2, {}, {0x94}},
                    {ConversionPatch3, {}, {0xDC}},
                    {ExeOffsets::ConversionMarker, {}, {ExeOffsets::MarkerConverted}},
                    {AreaInfo(PoachItem1).Pieces[0].ExeOffset, {}, first},
                    {AreaInfo(PoachItem2).Pieces[0].ExeOffset, {}, second}};
    std::vector<std::vector<uint8_t>> held;
    if (TStatus read = ReadPieces(file, data.BaseOffset, entry, &held); !read)
        return read;
    for (size_t i = 0; i < held.size(); ++i)
        entry.Pieces[i].Old = std::move(held[i]);
    return JournalAndWrite(data, file, entry);
}

// Reads every area and the switches; *unconverted says whether the poach
// table still has the shipped layout (PoachItem2 is then not read).
TStatus LoadInto(TFile& file, TGameData& data, bool* unconverted)
{
    for (const TAreaInfo& info : Map) {
        if (info.Area == PoachItem2)
            continue;  // read below, or built by the conversion
        TStatus read = ReadArea(file, data, info.Area);
        if (!read)
            return read;
    }

    uint8_t marker = 0;
    TStatus read = file.ReadExactAt(data.BaseOffset + ExeOffsets::ConversionMarker, std::span<uint8_t>(&marker, 1));
    if (!read)
        return read.Within("reading the poach table's marker failed");

    struct {
        uint32_t ExeOffset;
        bool* Flag;
    } const flags[] = {{ExeOffsets::BraveFaithDeciding, &data.BraveFaithFlag},
                       {ExeOffsets::ExpFlag1Byte, &data.ExpFlag1},
                       {ExeOffsets::ExpFlag2Byte, &data.ExpFlag2}};
    for (const auto& f : flags) {
        uint8_t byte = 0;
        read = file.ReadExactAt(data.BaseOffset + f.ExeOffset, std::span<uint8_t>(&byte, 1));
        if (!read)
            return read.Within("reading the special settings failed");
        *f.Flag = FlagOf(byte);
    }

    *unconverted = marker == ExeOffsets::MarkerUnconverted;
    return *unconverted ? TStatus::Success() : ReadArea(file, data, PoachItem2);
}

// Reads the journal beside the file and checks its last change against the
// file's bytes. Only the last change can have been under way when the
// program stopped; one that never reached the file is taken out.
TStatus CheckJournal(TFile& file, TGameData& data, int64_t fileSize)
{
    TJournalCheck& check = data.JournalCheck;
    // A journal that cannot be read does not stop the load; it stops every change.
    check.ReadStatus = TJournal::Open(data.FileName, fileSize, data.BaseOffset, &data.Journal);
    check.State = data.Journal.Scan().State;
    if (!data.Journal.Usable() || data.Journal.Entries().empty())
        return TStatus::Success();
    const TJournalEntry& last = data.Journal.Entries().back();
    check.LastChange = last.Sequence;
    check.LastChangeState =
        ClassifyRecovery(last, [&file](int64_t pos, std::span<uint8_t> out) { return file.ReadExactAt(pos, out).Ok(); });
    if (check.LastChangeState == TRecovery::NotApplied)
        return data.Journal.DropLast();
    return TStatus::Success();
}

}  // namespace

// ---- writing ----

std::string ChangeName(const TJournalEntry& entry)
{
    switch (entry.Kind) {
    case TChangeKind::Switch: return "the " + entry.Key + " switch";
    case TChangeKind::Conversion: return "the poach table's conversion";
    case TChangeKind::RevertAll: return "the return to the original bytes";
    default: break;
    }
    return entry.RecordId >= 0 ? entry.Key + " " + std::to_string(entry.RecordId) : entry.Key;
}

TStatus WriteChange(TGameData* data, TJournalEntry& entry)
{
    return WriteChecked(*data, entry, [&](TFile& file) {
        std::vector<std::vector<uint8_t>> held;
        if (TStatus read = ReadPieces(file, data->BaseOffset, entry, &held); !read)
            return read;
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i] == entry.Pieces[i].Old)
                continue;
            const bool follows = entry.Kind == TChangeKind::Undo || entry.Kind == TChangeKind::Redo;
            return TStatus::Failure(TReason::ChangedOnDisk,
                                    ChangeName(entry) + (follows ? " was changed in the file since change " +
                                                                       std::to_string(entry.Target) + " wrote it"
                                                                 : " was changed in the file since it was loaded"));
        }
        return TStatus::Success();
    });
}

// ---- the map ----

uint32_t TAreaInfo::UnitOffset(int index) const
{
    const uint32_t i = static_cast<uint32_t>(index);
    if (i < Pieces[0].Units)
        return Pieces[0].ExeOffset + i * UnitSize;
    return Pieces[1].ExeOffset + (i - Pieces[0].Units) * UnitSize;
}

std::span<const TAreaInfo> OffsetMap() { return Map; }

const TAreaInfo& AreaInfo(TArea area) { return Map[static_cast<size_t>(area)]; }

std::span<uint8_t> AreaBytes(TGameData& data, TArea area)
{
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
    return AreaBytes(const_cast<TGameData&>(data), area);
}

std::span<const uint8_t> UnitBytes(const TGameData& data, TArea area, int index)
{
    const uint32_t size = AreaInfo(area).UnitSize;
    return AreaBytes(data, area).subspan(static_cast<size_t>(index) * size, size);
}

// ---- load ----

std::unique_ptr<TGameData> LoadGameData(const std::filesystem::path& fileName, int64_t baseOffset, TStatus* status,
                                        TJournalling journalling)
{
    auto fail = [status](TStatus failure) -> std::unique_ptr<TGameData> {
        if (status)
            *status = std::move(failure);
        return nullptr;
    };

    auto data = std::make_unique<TGameData>();
    data->FileName = fileName;
    data->BaseOffset = baseOffset;
    data->Journalled = journalling == TJournalling::On;
    if (baseOffset < 0)
        return fail(TStatus::Failure("the executable cannot lie at a negative position (" + std::to_string(baseOffset) + ")"));

    TStatus opened;
    TFile file = TFile::Open(fileName, TOpenMode::ReadWriteExclusive, &opened);
    if (!opened)
        return fail(opened);

    // Nothing is read or written unless the whole executable lies in the file.
    int64_t size = 0;
    TStatus sized = file.Size(&size);
    if (!sized)
        return fail(sized.Within("the size of the file cannot be read"));
    if (baseOffset > size - ExecutableSize)
        return fail(TStatus::Failure(TReason::TooShort, "the file does not hold the whole executable: " +
                                                            std::to_string(ExecutableSize) + " bytes from position " +
                                                            std::to_string(baseOffset) + " would end beyond its " +
                                                            std::to_string(size) + " bytes"));

    bool unconverted = false;
    TStatus loaded = LoadInto(file, *data, &unconverted);
    if (!loaded)
        return fail(loaded);
    if (data->Journalled)
        if (TStatus checked = CheckJournal(file, *data, size); !checked)
            return fail(checked);
    if (unconverted)
        if (TStatus written = ConvertPoachTable(file, *data); !written)
            return fail(written.Within("the first-open conversion of the poach table could not be written"));
    data->PoachConvertedInFile = true;

    // A failed close matters only when the conversion has written.
    TStatus closed = file.Close();
    if (!closed && unconverted)
        return fail(closed.Within("the first-open conversion of the poach table may not have reached the file: closing it failed"));
    if (status)
        *status = TStatus::Success();
    return data;
}

void FreeGameData(std::unique_ptr<TGameData>& data) { data.reset(); }

// ---- getters and setters ----

const TJobRecord* GetJob(const TGameData* data, int id) { return data ? &data->Jobs[static_cast<size_t>(id)] : nullptr; }
TStatus SetJob(TGameData* data, int id, const TJobRecord& record) { return WriteUnit(*data, Jobs, id, record.Span()); }

const TLearnSet* GetLearnSet(const TGameData* data, int setId)
{
    return data ? &data->LearnSets[static_cast<size_t>(LearnSetSlot(setId))] : nullptr;
}
TStatus SetLearnSet(TGameData* data, int setId, const TLearnSet& record)
{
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

const TSkill* GetSkill(const TGameData* data, int id) { return data ? &data->Skills[static_cast<size_t>(id)] : nullptr; }
TStatus SetSkill(TGameData* data, int id, const TSkill& record) { return WriteUnit(*data, Skills, id, record.Span()); }

int GetSkillItem(const TGameData* data, int index) { return ReadU8(data, SkillItemIds, index); }
TStatus SetSkillItem(TGameData* data, int index, uint8_t value) { return WriteU8(data, SkillItemIds, index, value); }
int GetSkillThrow(const TGameData* data, int index) { return ReadU8(data, SkillThrowTypes, index); }
TStatus SetSkillThrow(TGameData* data, int index, uint8_t value) { return WriteU8(data, SkillThrowTypes, index, value); }
int GetSkillJump(const TGameData* data, int index) { return ReadU16(data, SkillJumpRanges, index); }
TStatus SetSkillJump(TGameData* data, int index, uint16_t value) { return WriteU16(data, SkillJumpRanges, index, value); }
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

int GetPoachItem1(const TGameData* data, int entry) { return ReadU16(data, PoachItem1, entry); }
TStatus SetPoachItem1(TGameData* data, int entry, uint16_t itemId) { return WriteU16(data, PoachItem1, entry, itemId); }
int GetPoachItem2(const TGameData* data, int entry) { return ReadU16(data, PoachItem2, entry); }
TStatus SetPoachItem2(TGameData* data, int entry, uint16_t itemId) { return WriteU16(data, PoachItem2, entry, itemId); }

// ---- special settings ----

int GetJobLevelJp(const TGameData* data, int level) { return ReadU16(data, JobLevelJp, level); }
TStatus SetJobLevelJp(TGameData* data, int level, uint16_t value)
{
    if (GetJobLevelJp(data, level) == value)
        return TStatus::Success();  // unchanged: the file is not opened
    return WriteU16(data, JobLevelJp, level, value);
}

int GetDkKillCount(const TGameData* data) { return ReadU8(data, DkKillCount, 0); }
TStatus SetDkKillCount(TGameData* data, uint8_t value) { return WriteU8(data, DkKillCount, 0, value); }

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
    if (area == KindTrailer || unit.size() != info.UnitSize || index < 0 || static_cast<uint32_t>(index) >= info.Units())
        return TStatus::Failure("the unit " + std::to_string(index) + " of " + std::string(info.Name) +
                                " cannot be written");
    if (area == JobLevelJp)
        return SetJobLevelJp(data, index, LoadU16(unit, 0));
    return WriteUnit(*data, area, index, unit);
}

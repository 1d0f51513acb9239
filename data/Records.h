// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Record layouts of the executable's tables. Each record is its bytes exactly
// as they stand in the file; the named offsets below say what they mean.

#include "data/Bits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

template <size_t N>
struct TRecordBytes {
    static constexpr size_t Size = N;
    std::array<uint8_t, N> Bytes{};

    uint8_t& operator[](size_t i) { return Bytes[i]; }
    uint8_t operator[](size_t i) const { return Bytes[i]; }
    std::span<uint8_t> Span() { return Bytes; }
    std::span<const uint8_t> Span() const { return Bytes; }
    // The n bytes from offset at, for the bit helpers.
    std::span<uint8_t> Field(size_t at, size_t n) { return std::span<uint8_t>(Bytes).subspan(at, n); }
    std::span<const uint8_t> Field(size_t at, size_t n) const { return std::span<const uint8_t>(Bytes).subspan(at, n); }
    uint16_t U16(size_t at) const { return LoadU16(Bytes, at); }
    void SetU16(size_t at, uint16_t v) { StoreU16(Bytes, at, v); }
    bool operator==(const TRecordBytes&) const = default;
};

// Job record, 49 bytes.
struct TJobRecord : TRecordBytes<49> {
    static constexpr size_t SkillSet = 0;      // u8 action skill set id
    static constexpr size_t InnateSkill1 = 1;  // u16 each, at 1, 3, 5, 7
    static constexpr size_t Equipment = 9;     // 5-byte bit set
    static constexpr size_t Growth = 14;       // bytes 14..23: HP growth, HP mult, MP.., Speed.., PA.., MA..
    static constexpr size_t Move = 24;
    static constexpr size_t JumpRide = 25;         // bits 0..6 Jump, mask 0x80 stepping stone
    static constexpr size_t StatusPermanent = 27;  // 5-byte status sets at 27, 32, 37
    static constexpr size_t StatusImmune = 32;
    static constexpr size_t StatusAtStart = 37;
    static constexpr size_t ElementAbsorb = 42;  // element sets at 42..45: absorb, nullify, halve, weak
    static constexpr size_t InnateSkillOffset(int k) { return InnateSkill1 + 2 * static_cast<size_t>(k); }
};

// Long learn table: 22 slots with 9-bit skill ids.
struct TLearnSet : TRecordBytes<25> {
    static constexpr int SlotCount = 22;
    static constexpr size_t HighBits = 0;  // bits 0..21 of bytes 0..2
    static constexpr size_t LowBytes = 3;
};

// Short learn table of the monster skill sets: 4 slots.
struct TMonsterSkillSet : TRecordBytes<5> {
    static constexpr int SlotCount = 4;
    static constexpr size_t HighBits = 0;  // masks 0x80 >> slot of byte 0
    static constexpr size_t LowBytes = 1;
};

struct TJpRecord : TRecordBytes<8> {
    static constexpr size_t Jp = 0;         // u16
    static constexpr size_t HitChance = 2;  // u8
    static constexpr size_t Flags = 3;      // mask 0x80: learned only by being hit
    static constexpr uint8_t OnlyByHitMask = 0x80;
};

struct TSkill : TRecordBytes<14> {
    static constexpr size_t Range = 0, Area = 1, Vertical = 2, FlagsA = 3, FlagsB = 4, FlagsC = 5, FlagsD = 6,
                            Elements = 7, Unedited = 8, Aim = 9, Power = 10, Effect = 11, Speed = 12, MpCost = 13;
    static constexpr int FlagCount = 37;
};

struct TItemRecord : TRecordBytes<12> {
    static constexpr size_t Attribute = 7;  // u8, 0 none, 1..100
    static constexpr size_t Price = 8;      // u16
    static constexpr size_t Period = 10;    // u8, 1..14, 20 = never
};

struct TWeapon : TRecordBytes<8> {
    static constexpr size_t Range = 0, Flags = 1, Power = 4, Evade = 5, Elements = 6;
};

struct TItemAttr : TRecordBytes<25> {
    static constexpr size_t PA = 0, MA = 1, Speed = 2, Move = 3, Jump = 4;
    static constexpr size_t StatusPermanent = 5, StatusImmune = 10, StatusAtStart = 15;
    static constexpr size_t ElementAbsorb = 20;  // 20..24: absorb, nullify, halve, weak, strengthen
};

static_assert(sizeof(TJobRecord) == 49 && sizeof(TLearnSet) == 25 && sizeof(TMonsterSkillSet) == 5 &&
              sizeof(TJpRecord) == 8 && sizeof(TSkill) == 14 && sizeof(TItemRecord) == 12 && sizeof(TWeapon) == 8 &&
              sizeof(TItemAttr) == 25);

// The 9-bit skill ids of the learn tables.
int LearnSlotSkill(const TLearnSet& set, int slot);
int MonsterSlotSkill(const TMonsterSkillSet& set, int slot);
// Rebuild every slot: clear the whole high-bit field (also the bits that
// belong to no slot), then store each id's low byte and its ninth bit.
void SetLearnSlots(TLearnSet& set, std::span<const int, TLearnSet::SlotCount> skills);
void SetMonsterSlots(TMonsterSkillSet& set, std::span<const int, TMonsterSkillSet::SlotCount> skills);

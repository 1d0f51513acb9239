// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte and bit helpers for the executable's record fields.
//
// Bit fields count from the most significant bit of their first byte: bit n
// of a field lies in byte n / 8 under mask 0x80 >> (n % 8). Status sets,
// equipment sets, element sets and the learn tables' high-bit fields all use
// this numbering. Multi-byte numbers are little-endian.

#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint8_t BitMask(int n) { return static_cast<uint8_t>(0x80u >> (n % 8)); }

constexpr bool FieldBit(std::span<const uint8_t> field, int n)
{
    return (field[static_cast<size_t>(n / 8)] & BitMask(n)) != 0;
}

constexpr void SetFieldBit(std::span<uint8_t> field, int n, bool on)
{
    uint8_t& byte = field[static_cast<size_t>(n / 8)];
    byte = on ? static_cast<uint8_t>(byte | BitMask(n)) : static_cast<uint8_t>(byte & ~BitMask(n));
}

constexpr uint16_t LoadU16(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

constexpr void StoreU16(std::span<uint8_t> bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

constexpr uint8_t LowByte(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
constexpr uint8_t HighByte(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
constexpr uint16_t MakeWord(uint8_t low, uint8_t high) { return static_cast<uint16_t>(low | (high << 8)); }

// Element e (0 fire, 1 lightning, 2 ice, 3 wind, 4 earth, 5 water, 6 holy,
// 7 dark) in a one-byte element set.
constexpr uint8_t ElementMask(int e) { return static_cast<uint8_t>(0x80u >> e); }

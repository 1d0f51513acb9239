// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fixture files of the item, item attribute and poach page tests: a
// synthetic executable written to a temporary directory and opened in a
// window, and the places of the item tables in the executable, written out
// here from the file format so that a page that picks the wrong table or
// index shows in the file's bytes.

#include "support/UiTest.h"
#include "tests/fixtures/ExeBuilder.h"

#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

namespace ItemOffsets {

// Item records, 12 bytes: ids 0..255 in the first piece, 256..315 in the second.
constexpr uint32_t Record(int id) { return id < 256 ? 3188788 + 12 * id : 2444192 + 12 * (id - 256); }
constexpr uint32_t RecordAttribute = 7, RecordPrice = 8, RecordPeriod = 10;
// Weapons, 8 bytes: ids 0..127 and 256..287.
constexpr uint32_t Weapon(int id) { return id < 256 ? 3191860 + 8 * id : 2444912 + 8 * (id - 256); }
// 16-bit kind words.
constexpr uint32_t Shield(int id) { return id < 256 ? 3192884 + 2 * (id - 128) : 2445168 + 2 * (id - 288); }
constexpr uint32_t Armour(int id) { return id < 256 ? 3192916 + 2 * (id - 144) : 2445176 + 2 * (id - 292); }
constexpr uint32_t Accessory(int id) { return id < 256 ? 3193044 + 2 * (id - 208) : 2445208 + 2 * (id - 308); }
// Item attributes, 25 bytes: ids 0..79 in the first piece, 80..100 in the second.
constexpr uint32_t Attribute(int id) { return id < 80 ? 3193920 + 25 * id : 2445228 + 25 * (id - 80); }
// Poach tables: 48 little-endian item ids each.
constexpr uint32_t Poach1(int entry) { return 2575284 + 2 * entry; }
constexpr uint32_t Poach2(int entry) { return 2572832 + 2 * entry; }

}  // namespace ItemOffsets

// A synthetic executable: set its bytes, then OpenIn a window.
struct TItemFile {
    fixtures::TExeImage Exe;
    TTempDir Dir;
    std::filesystem::path Path = Dir.Path("game.bin");
    std::vector<uint8_t> Before;  // the file as loaded

    // Writes the executable and opens it; false when no data was loaded.
    bool OpenIn(TWindow& window)
    {
        if (!Exe.WriteTo(Path))
            return false;
        window.Open(Path);
        Before = LoadFileBytes(Path);
        return window.Main->Data() != nullptr;
    }
    std::vector<uint8_t> Now() const { return LoadFileBytes(Path); }
    uint8_t ByteNow(uint32_t offset) const { return Now().at(offset); }
    std::vector<uint8_t> BytesNow(uint32_t offset, size_t count) const
    {
        const std::vector<uint8_t> now = Now();
        return std::vector<uint8_t>(now.begin() + offset, now.begin() + offset + static_cast<std::ptrdiff_t>(count));
    }
};

// The positions at which the file changed outside the given [first, first + size) ranges.
inline QStringList ChangesOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
    QStringList outside;
    for (const QString& line : DifferingBytes(before, after)) {
        const uint32_t pos = line.section(':', 0, 0).toUInt();
        bool inside = false;
        for (const auto& [first, size] : ranges)
            inside = inside || (pos >= first && pos < first + size);
        if (!inside)
            outside.append(line);
    }
    return outside;
}

// The id in the form a list row begins with: upper-case hexadecimal, two digits at least.
inline QString HexId(int id) { return QString("%1").arg(id, 2, 16, QChar('0')).toUpper(); }

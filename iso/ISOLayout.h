// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte layout of the ISO 9660 structures this program touches, written down
// once: the reader (ISO9660.cpp) and the test image writer
// (tests/fixtures/IsoBuilder.cpp) both take their offsets from here.
//
// Numbers that the format stores in both byte orders have a little-endian
// copy at the offset named ...LE and a big-endian copy at ...BE; the reader
// only ever uses the little-endian copy.

#include <cstddef>
#include <cstdint>

namespace IsoLayout {

// The volume descriptor the reader trusts: the block after the 16 system
// blocks of a 2,048-byte-block image. The reader copies 2,304 bytes from
// there (the descriptor and the 256 bytes after it).
constexpr int64_t DescriptorPosition = 32768;
constexpr size_t DescriptorCopySize = 2304;
constexpr size_t DescriptorSize = 2048;

// Primary volume descriptor.
namespace Pvd {
constexpr size_t Type = 0;                // 1 primary, 255 set terminator
constexpr size_t StandardId = 1;          // "CD001", 5 bytes
constexpr size_t Version = 6;             // 1
constexpr size_t SystemId = 8;            // 32 a-characters
constexpr size_t VolumeId = 40;           // 32 d-characters
constexpr size_t VolumeSpaceSizeLE = 80;  // blocks, u32
constexpr size_t VolumeSpaceSizeBE = 84;
constexpr size_t VolumeSetSizeLE = 120;  // u16
constexpr size_t VolumeSetSizeBE = 122;
constexpr size_t VolumeSequenceLE = 124;  // u16
constexpr size_t VolumeSequenceBE = 126;
constexpr size_t LogicalBlockSizeLE = 128;  // u16
constexpr size_t LogicalBlockSizeBE = 130;
constexpr size_t PathTableSizeLE = 132;  // bytes, u32
constexpr size_t PathTableSizeBE = 136;
constexpr size_t PathTableL = 140;  // block of the type-L table, u32 little-endian
constexpr size_t OptionalPathTableL = 144;
constexpr size_t PathTableM = 148;  // block of the type-M table, u32 big-endian
constexpr size_t OptionalPathTableM = 152;
constexpr size_t RootRecord = 156;           // 34-byte directory record of the root
constexpr size_t VolumeSetId = 190;          // 128 bytes
constexpr size_t PublisherId = 318;          // 128 bytes
constexpr size_t PreparerId = 446;           // 128 bytes
constexpr size_t ApplicationId = 574;        // 128 bytes
constexpr size_t CopyrightFileId = 702;      // 37 bytes
constexpr size_t AbstractFileId = 739;       // 37 bytes
constexpr size_t BibliographicFileId = 776;  // 37 bytes
constexpr size_t CreationTime = 813;         // 17-byte text date
constexpr size_t ModificationTime = 830;
constexpr size_t ExpirationTime = 847;
constexpr size_t EffectiveTime = 864;
constexpr size_t FileStructureVersion = 881;  // 1
}  // namespace Pvd

// Directory record. A record is at most 255 bytes (its length is one byte).
namespace Dir {
constexpr size_t Length = 0;
constexpr size_t ExtAttrLength = 1;
constexpr size_t ExtentLE = 2;  // block number, u32
constexpr size_t ExtentBE = 6;
constexpr size_t DataLengthLE = 10;  // bytes, u32
constexpr size_t DataLengthBE = 14;
constexpr size_t RecordingTime = 18;  // 7 bytes
constexpr size_t Flags = 25;          // 0x02 directory
constexpr size_t FileUnitSize = 26;
constexpr size_t InterleaveGap = 27;
constexpr size_t VolumeSequenceLE = 28;  // u16
constexpr size_t VolumeSequenceBE = 30;
constexpr size_t IdentifierLength = 32;
constexpr size_t Identifier = 33;  // then one zero byte when the length is even, then system use
constexpr size_t HeaderSize = 33;
constexpr size_t MaxLength = 255;
constexpr uint8_t FlagDirectory = 0x02;
// The one-byte identifiers of the records for the directory itself and its parent.
constexpr uint8_t SelfId = 0x00;
constexpr uint8_t ParentId = 0x01;
}  // namespace Dir

// Path table record. Records follow each other without gaps; an odd-length
// identifier is followed by one padding byte.
namespace PathRecord {
constexpr size_t IdentifierLength = 0;
constexpr size_t ExtAttrLength = 1;
constexpr size_t Extent = 2;        // u32, byte order of the table
constexpr size_t ParentNumber = 6;  // u16, 1-based; record 1 is the root
constexpr size_t Identifier = 8;
constexpr size_t HeaderSize = 8;
constexpr uint64_t Size(uint8_t identifierLength) { return HeaderSize + identifierLength + (identifierLength & 1u); }
}  // namespace PathRecord

constexpr uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr uint32_t LoadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace IsoLayout

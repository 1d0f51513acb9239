// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/xlsx/Zip.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// minizip's file functions over a buffer: the "file name" it opens is the
// buffer's state.
struct TMemoryStream {
    // A view, not a copy: the caller's archive has to stay alive and unmoved while minizip reads
    // through it.
    std::string_view Bytes;
    // Stays within 0 to Bytes.size(), since reads are clamped to the end and seeks beyond it are
    // refused.
    uint64_t Position = 0;
};

// minizip passes this result back as `stream` to the other callbacks, so returning the "name"
// pointer hands them the TMemoryStream. The const goes because reads and seeks move Position.
voidpf ZCALLBACK OpenMemory(voidpf, const void* stream, int) { return const_cast<void*>(stream); }

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* s = static_cast<TMemoryStream*>(stream);
    if (s->Position >= s->Bytes.size())
        return 0;
    // A read across the end is cut short: with 100 bytes and Position at 90, a request for 64
    // gives 10, and the next one gives 0.
    const uLong n = static_cast<uLong>(std::min<uint64_t>(size, s->Bytes.size() - s->Position));
    std::memcpy(buffer, s->Bytes.data() + s->Position, n);
    s->Position += n;
    return n;
}

// The stream is for reading, so a write reports that no bytes were taken.
uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) { return static_cast<TMemoryStream*>(stream)->Position; }

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<TMemoryStream*>(stream);
    uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = s->Position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = s->Bytes.size(); break;
    default: return -1;
    }
    // Compared by subtraction, because base + offset could wrap around in 64 bits. With 100 bytes
    // and base 90, an offset of 10 lands on the end and is allowed; 11 is refused and Position
    // stays where it was.
    if (offset > s->Bytes.size() || base > s->Bytes.size() - offset)
        return -1;
    s->Position = base + offset;
    return 0;
}

// Nothing to release: the buffer belongs to the caller and the stream to TState.
int ZCALLBACK CloseMemory(voidpf, voidpf) { return 0; }
int ZCALLBACK ErrorMemory(voidpf, voidpf) { return 0; }

// ---- writing ----

void PutLe(std::string& out, uint32_t value, int bytes)
{
    // Lowest byte first, as zip wants its numbers: 0x04034B50 in 4 bytes comes out as 50 4B 03 04,
    // the "PK" signature.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// What the central directory repeats from a part's local header. Name points into the caller's
// list of parts, so an entry is good only while ZipArchive runs.
struct TZipEntry {
    std::string_view Name;
    bool Deflated = false;
    uint32_t Crc = 0, Size = 0, Packed = 0, Offset = 0;
};

// Raw deflate at the fastest level, or the bytes as they are when that is
// not smaller.
bool Deflate(std::string_view bytes, std::string* packed)
{
    z_stream stream{};
    // The negative window size asks zlib for raw deflate, without its own header and checksum;
    // that is the form a zip entry of method 8 holds.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound is the worst case for this input, so one call with Z_FINISH has room to end the
    // stream. The buffer is cut to total_out afterwards.
    packed->resize(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed->data());
    stream.avail_out = static_cast<uInt>(packed->size());
    const int status = deflate(&stream, Z_FINISH);
    packed->resize(stream.total_out);
    deflateEnd(&stream);
    // Anything but a finished stream gives false, and ZipArchive then stores the part as it is.
    return status == Z_STREAM_END;
}

}  // namespace

// minizip keeps the address of Stream for as long as Zip is open, so the two live together on the
// heap, where that address does not move.
struct TZipReader::TState {
    TMemoryStream Stream;
    unzFile Zip = nullptr;
    // Where each part's entry lies, found in one pass over the central
    // directory (a name given twice: its first entry, as a search finds).
    // The directory is part of the archive, so this is bounded by its size.
    std::map<std::string, unz64_file_pos, std::less<>> Parts;
};

TZipReader::TZipReader(std::string_view archive) : state_(std::make_unique<TState>())
{
    state_->Stream.Bytes = archive;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenMemory;
    functions.zread_file = ReadMemory;
    functions.zwrite_file = WriteMemory;
    functions.ztell64_file = TellMemory;
    functions.zseek64_file = SeekMemory;
    functions.zclose_file = CloseMemory;
    functions.zerror_file = ErrorMemory;
    // The address of Stream goes in as the file name and comes back through OpenMemory. On failure
    // Zip stays null and Parts empty, so Has and Read find nothing.
    state_->Zip = unzOpen2_64(&state_->Stream, &functions);
    if (!state_->Zip)
        return;
    std::vector<char> name(65536);  // a name's length is 16 bits
    // The end of the directory and an error both stop the pass; the parts listed by then remain
    // readable.
    for (int at = unzGoToFirstFile(state_->Zip); at == UNZ_OK; at = unzGoToNextFile(state_->Zip)) {
        unz_file_info64 info{};
        unz64_file_pos position{};
        if (unzGetCurrentFileInfo64(state_->Zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(state_->Zip, &position) != UNZ_OK)
            break;
        // The length comes from the header, not from a terminating zero in the buffer.
        const size_t length = std::min<size_t>(info.size_filename, name.size());
        state_->Parts.emplace(std::string(name.data(), length), position);
    }
}

TZipReader::~TZipReader()
{
    if (state_->Zip)
        unzClose(state_->Zip);
}

bool TZipReader::IsOpen() const { return state_->Zip != nullptr; }

bool TZipReader::Has(const std::string& name) const { return state_->Parts.contains(name); }

// Moves the archive's one current-file position to the part, then unpacks it in pieces. The method
// is const, but that position is shared, so reads on one reader must not overlap. On failure *out
// is left empty.
TStatus TZipReader::Read(const std::string& name, size_t limit, std::string* out) const
{
    out->clear();
    unzFile zip = state_->Zip;
    const auto part = state_->Parts.find(name);
    if (!zip || part == state_->Parts.end())
        return TStatus::Failure(name + " is missing");
    unz64_file_pos position = part->second;
    if (unzGoToFilePos64(zip, &position) != UNZ_OK)
        return TStatus::Failure(name + " cannot be read");
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(zip) != UNZ_OK)
        return TStatus::Failure(name + " cannot be read");
    // The claimed size is merely a hint for the reservation, capped by the limit so that a huge
    // claim costs no memory.
    out->reserve(static_cast<size_t>(std::min<uint64_t>(info.uncompressed_size, limit)));
    char buffer[65536];
    int n = 0;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
        // *out never holds more than the limit, so the subtraction cannot wrap. With a limit of
        // 100000, a first piece of 65536 leaves room for 34464; a larger second piece is refused
        // before it is appended.
        if (static_cast<size_t>(n) > limit - out->size()) {
            unzCloseCurrentFile(zip);
            out->clear();
            return TStatus::Failure(name + " unpacks to more than " + std::to_string(limit >> 20) + " MiB");
        }
        out->append(buffer, static_cast<size_t>(n));
    }
    // Closing checks the CRC of a part read to its end.
    const int closed = unzCloseCurrentFile(zip);
    // A negative n is an unpacking error; a failed close is mostly a CRC that does not match.
    if (n < 0 || closed != UNZ_OK) {
        out->clear();
        return TStatus::Failure(name + " is damaged");
    }
    return TStatus::Success();
}

// Stamped 1980-01-01 00:00 (as Excel stamps its own), so that the same parts
// make the same bytes.
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& parts)
{
    // Year since 1980 from bit 9, month from bit 5, day in the low five bits: 0 + 32 + 1 = 33.
    constexpr uint16_t DosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
    std::string out;
    std::vector<TZipEntry> entries;
    std::string packed;
    for (const auto& [name, bytes] : parts) {
        TZipEntry entry;
        entry.Name = name;
        entry.Crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        entry.Size = static_cast<uint32_t>(bytes.size());
        // Taken before the local header is appended, since the directory has to point at that
        // header and not at the data.
        entry.Offset = static_cast<uint32_t>(out.size());
        // An empty part is stored: deflate makes 2 bytes of nothing, which is not smaller than 0.
        entry.Deflated = Deflate(bytes, &packed) && packed.size() < bytes.size();
        // May point into `packed`, which the next part overwrites, so it is appended within this
        // turn of the loop.
        const std::string_view stored = entry.Deflated ? std::string_view(packed) : std::string_view(bytes);
        entry.Packed = static_cast<uint32_t>(stored.size());
        // Sizes and CRC are known before the header is written, so the flags stay 0 and no data
        // descriptor follows the bytes.
        PutLe(out, 0x04034B50, 4);
        PutLe(out, 20, 2);  // version needed: 2.0
        PutLe(out, 0, 2);   // flags
        PutLe(out, entry.Deflated ? 8 : 0, 2);
        PutLe(out, 0, 2);  // time
        PutLe(out, DosDate, 2);
        PutLe(out, entry.Crc, 4);
        PutLe(out, entry.Packed, 4);
        PutLe(out, entry.Size, 4);
        PutLe(out, static_cast<uint32_t>(name.size()), 2);
        PutLe(out, 0, 2);  // extra field
        out += name;
        out += stored;
        entries.push_back(entry);
    }
    // The directory starts where the last part ends; the end record needs this offset.
    const auto directory = static_cast<uint32_t>(out.size());
    for (const TZipEntry& e : entries) {
        PutLe(out, 0x02014B50, 4);
        PutLe(out, 20, 2);  // made by: MS-DOS, 2.0
        PutLe(out, 20, 2);
        PutLe(out, 0, 2);
        PutLe(out, e.Deflated ? 8 : 0, 2);
        PutLe(out, 0, 2);
        PutLe(out, DosDate, 2);
        PutLe(out, e.Crc, 4);
        PutLe(out, e.Packed, 4);
        PutLe(out, e.Size, 4);
        PutLe(out, static_cast<uint32_t>(e.Name.size()), 2);
        PutLe(out, 0, 2);  // extra field
        PutLe(out, 0, 2);  // comment
        PutLe(out, 0, 2);  // disk
        PutLe(out, 0, 2);  // internal attributes
        PutLe(out, 0, 4);  // external attributes
        PutLe(out, e.Offset, 4);
        out += e.Name;
    }
    // Measured before the end record is appended, so that it covers the directory entries alone.
    const auto directorySize = static_cast<uint32_t>(out.size() - directory);
    // The end record, by which a reader finds the directory: two disk numbers, the entry count for
    // this disk and for the whole archive, the directory's size and offset, and an empty comment.
    PutLe(out, 0x06054B50, 4);
    PutLe(out, 0, 2);
    PutLe(out, 0, 2);
    PutLe(out, static_cast<uint32_t>(entries.size()), 2);
    PutLe(out, static_cast<uint32_t>(entries.size()), 2);
    PutLe(out, directorySize, 4);
    PutLe(out, directory, 4);
    PutLe(out, 0, 2);
    return out;
}

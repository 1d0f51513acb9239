// SPDX-License-Identifier: GPL-3.0-or-later
// The whole open path short of the dialog, on disc images of any content:
// find the executable, open it for reading (which writes nothing), open it
// for writing (converting the poach table when the marker asks for it), open
// it again, write one record. Besides crashes, it checks that looking
// changes no byte, that the converted copy an open for reading shows is the
// one the first open for writing makes, that a second open leaves the file
// as the first one left it, and that the copy equals the file after a write.

#include "FuzzSupport.h"

#include "base/FileIO.h"
#include "data/GameData.h"
#include "document/Document.h"
#include "iso/ExecutableSearch.h"
#include "iso/ISO9660.h"

#include <fstream>
#include <vector>

namespace {

constexpr int64_t MaxBaseOffset = int64_t{64} << 20;  // keeps the sparse scratch file small on disk

std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& file = ScratchFile("open");
    WriteScratch(file, data, size);

    TExecutableSearch search;
    if (std::unique_ptr<TISOImage> image = ISOOpen(file)) {
        search = FindExecutable(*image, static_cast<uint32_t>(ExecutableSize));
        ISOClose(image);
    }
    if (search.FoundKind == TExecutableSearch::NotFound || search.FoundOffset > MaxBaseOffset)
        return 0;
    const auto open = [&](TFileStore::TAccess access, TStatus* status) {
        TOpenRequest request;
        request.Path = file;
        request.BaseOffset = search.FoundOffset;
        request.Access = access;
        return TDocument::Open(request, status);
    };

    // Half of the time the image really holds the executable there (the rest
    // of it a hole); otherwise the load must refuse the short file.
    const bool whole = size > 0 && (data[size - 1] & 1);
    if (whole && static_cast<int64_t>(size) < search.FoundOffset + ExecutableSize)
        std::filesystem::resize_file(file, static_cast<uintmax_t>(search.FoundOffset + ExecutableSize));
    const bool fits = std::filesystem::file_size(file) >= static_cast<uintmax_t>(search.FoundOffset + ExecutableSize);

    const std::vector<uint8_t> before = FileBytes(file);
    TStatus status;
    std::unique_ptr<TDocument> looked = open(TFileStore::TAccess::ReadOnly, &status);
    if (FileBytes(file) != before || std::filesystem::exists(JournalPathFor(file)))
        Violated("an open for reading wrote");
    if (static_cast<bool>(looked) != fits)
        Violated("an open for reading did not decide as the size says");
    std::unique_ptr<TDocument> firstDocument = open(TFileStore::TAccess::ReadWrite, &status);
    TGameData* first = firstDocument ? &firstDocument->Data() : nullptr;
    if (!first) {
        if (fits)
            Violated("a file holding the whole executable was refused");
        if (FileBytes(file) != before)
            Violated("a refused load changed the file");
        return 0;
    }
    if (!fits)
        Violated("a file too short for the executable was loaded");

    if (looked->Data().PoachItem1 != first->PoachItem1 || looked->Data().PoachItem2 != first->PoachItem2 ||
        looked->Data().Jobs != first->Jobs)
        Violated("the copy an open for reading shows is not the one an open for writing makes");
    const std::vector<uint8_t> converted = FileBytes(file);
    std::unique_ptr<TDocument> secondDocument = open(TFileStore::TAccess::ReadWrite, nullptr);
    const TGameData* second = secondDocument ? &secondDocument->Data() : nullptr;
    if (!second || FileBytes(file) != converted)
        Violated("a second load changed the file");
    if (second->PoachItem1 != first->PoachItem1 || second->PoachItem2 != first->PoachItem2 ||
        second->Jobs != first->Jobs || second->ItemRecords != first->ItemRecords)
        Violated("a second load read other values than the first");

    // One write: the file then holds exactly the record.
    TJobRecord job = *GetJob(first, 168);
    job[24] ^= 0x5A;
    if (!SetJob(first, 168, job))
        Violated("a write to a loaded file failed");
    std::unique_ptr<TDocument> third = open(TFileStore::TAccess::ReadOnly, nullptr);
    if (!third || third->Data().Jobs != first->Jobs)
        Violated("the copy and the file differ after a write");
    return 0;
}

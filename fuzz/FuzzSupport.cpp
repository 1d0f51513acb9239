// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzSupport.h"

#include "data/Journal.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace {
// Keeps one temporary path per tag and removes the files, with their journals, when the process
// exits normally. ScratchFile hands out the paths, WriteScratch fills them, and Violated aborts,
// which skips that removal and leaves the failing input on disk.
struct TScratch {
    std::map<std::string, std::filesystem::path> Files;
    ~TScratch()
    {
        for (const auto& [tag, path] : Files) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            std::filesystem::remove(JournalPathFor(path), ignored);
        }
    }
};
TScratch& Scratch()
{
    static TScratch scratch;
    return scratch;
}
}  // namespace

const std::filesystem::path& ScratchFile(const char* tag)
{
    // The returned reference stays valid as more tags are added, since map nodes do not move. The
    // process id in the name keeps parallel runs apart.
    auto [it, added] = Scratch().Files.try_emplace(tag);
    if (added)
        it->second = std::filesystem::temp_directory_path() /
                     ("quarnel-fuzz-" + std::string(tag) + "-" + std::to_string(::getpid()));
    return it->second;
}

void WriteScratch(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    // A new file: the change journal of the one before is not its history.
    std::error_code ignored;
    // A missing journal is no error, so the result is ignored.
    std::filesystem::remove(JournalPathFor(path), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        Violated("cannot write the scratch file");
}

void Violated(const char* what)
{
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory and time of ISOOpen on the hostile images of
// tests/fixtures/HostileIso.h, one process per open so each peak is its own.
//
//   iso_hostile write KIND MIB PATH   writes an image of MIB MiB
//   iso_hostile open PATH             opens it once and prints the outcome,
//                                     the time, and the process's peak
//                                     resident and virtual memory
//   iso_hostile all DIR [MIB...]      every kind at every size (default 64 256
//                                     1024 2048; kinds written out in full stop
//                                     at 256), each image removed after its open

#include "iso/ISO9660.h"
#include "tests/fixtures/HostileIso.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

struct TKind {
    const char* Name;
    THostileIso Kind;
    bool Sparse;
};
const TKind Kinds[] = {
    {"one-byte-records", THostileIso::OneByteRecords, false},
    {"shared-one-byte-block", THostileIso::SharedOneByteBlock, true},
    {"eight-byte-path-table", THostileIso::EightBytePathTable, false},
    {"tiny-overrunning-blocks", THostileIso::TinyOverrunningBlocks, false},
    {"huge-data-length", THostileIso::HugeDataLength, true},
    {"blank-directory", THostileIso::BlankDirectory, true},
};

const TKind* FindKind(const char* name)
{
    for (const TKind& k : Kinds)
        if (std::strcmp(k.Name, name) == 0)
            return &k;
    return nullptr;
}

// "VmPeak" from /proc/self/status, in KiB; 0 where there is none.
long VirtualPeakKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmPeak:", 0) == 0)
            return std::atol(line.c_str() + 7);
    return 0;
}

int Write(const char* kindName, const char* mib, const char* path)
{
    const TKind* kind = FindKind(kindName);
    if (!kind) {
        std::fprintf(stderr, "unknown kind %s\n", kindName);
        return 2;
    }
    TStatus status = WriteHostileIso(path, kind->Kind, std::strtoull(mib, nullptr, 10) << 20);
    if (!status) {
        std::fprintf(stderr, "%s\n", status.Reason().c_str());
        return 1;
    }
    return 0;
}

int Open(const char* path)
{
    const auto start = std::chrono::steady_clock::now();
    TStatus status;
    auto image = ISOOpen(path, &status);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%8.1f ms  peak RSS %7.1f MiB  VmPeak %7.1f MiB  %s\n", ms, usage.ru_maxrss / 1024.0,
                VirtualPeakKiB() / 1024.0, image ? "opened" : ("refused: " + status.Reason()).substr(0, 110).c_str());
    return 0;
}

int All(const std::string& self, const std::filesystem::path& dir, std::vector<unsigned long long> sizes)
{
    if (sizes.empty())
        sizes = {64, 256, 1024, 2048};
    std::filesystem::create_directories(dir);
    for (const TKind& kind : Kinds)
        for (unsigned long long mib : sizes) {
            if (!kind.Sparse && mib > 256)
                continue;
            const std::filesystem::path image = dir / "hostile.iso";
            const std::string size = std::to_string(mib);
            if (Write(kind.Name, size.c_str(), image.string().c_str()) != 0)
                return 1;
            std::printf("%-24s %5llu MiB  ", kind.Name, mib);
            std::fflush(stdout);
            const std::string command = "'" + self + "' open '" + image.string() + "'";
            if (std::system(command.c_str()) != 0)
                std::printf("(the open failed)\n");
            std::filesystem::remove(image);
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5)
        return Write(argv[2], argv[3], argv[4]);
    if (mode == "open" && argc == 3)
        return Open(argv[2]);
    if (mode == "all" && argc >= 3) {
        std::vector<unsigned long long> sizes;
        for (int i = 3; i < argc; ++i)
            sizes.push_back(std::strtoull(argv[i], nullptr, 10));
        return All(std::filesystem::absolute(argv[0]).string(), argv[2], sizes);
    }
    std::fprintf(stderr, "usage: iso_hostile write KIND MIB PATH | open PATH | all DIR [MIB...]\n");
    return 2;
}

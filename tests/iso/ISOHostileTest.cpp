// SPDX-License-Identifier: GPL-3.0-or-later
// Images made to cost the reader as much memory or time as their size allows
// (tests/fixtures/HostileIso.h), one for each way a reader was found to build
// gigabytes or read for minutes. Each must be refused (or opened) quickly;
// where memory is the point the open runs in a child process whose address
// space may grow by at most 256 MiB, so a reader that builds more fails there
// without taking the test program with it.

#include "IsoTestSupport.h"

#include "base/FileIO.h"
#include "tests/fixtures/HostileIso.h"

#include <chrono>
#include <ctime>

#ifndef _WIN32
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Under AddressSanitizer the address space holds the shadow memory, terabytes
// of it, so a limit on it cannot be set.
#if defined(__SANITIZE_ADDRESS__)
#define QUARNEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNEL_ASAN 1
#endif
#endif

namespace {

constexpr uint64_t MiB = 1 << 20;

#ifndef _WIN32
// The limit is taken from the address space at the fork, which only Linux
// tells (/proc/self/statm).
#if defined(__linux__) && !defined(QUARNEL_ASAN)
constexpr bool AddressSpaceCanBeLimited = true;
#else
constexpr bool AddressSpaceCanBeLimited = false;
#endif
constexpr uint64_t GiB = 1 << 30;
// The reader's target is a second for images up to 256 MiB; twice that
// leaves room for a sanitizer build, and is still far below the many
// seconds an unbounded reader takes on these images. Counted in processor
// time, so that other work on a busy machine does not count.
constexpr auto TimeBound = std::chrono::seconds(2);
constexpr uint64_t MemoryHeadroom = 256 * MiB;
// Without a memory limit (and under AddressSanitizer, in an unoptimized
// build) only the time is checked, on written-out images a sixteenth of the
// size.
constexpr uint64_t WrittenOutDivisor = AddressSpaceCanBeLimited ? 1 : 16;

// Opens the image; empty when it was refused with `reason` in its reason
// (or opened, for a null reason) within the time bound, else what went wrong.
std::string OpenAndCheck(const std::filesystem::path& path, const char* reason)
{
    const std::clock_t start = std::clock();
    TStatus status;
    auto image = ISOOpen(path, &status);
    const auto took = std::chrono::milliseconds(1000 * (std::clock() - start) / CLOCKS_PER_SEC);
    if (took > TimeBound)
        return "took " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms";
    if (!reason)
        return image ? "" : "refused: " + status.Reason();
    if (image)
        return "opened";
    return status.Reason().find(reason) != std::string::npos ? "" : "refused for another reason: " + status.Reason();
}

// The process's address space in bytes, or 0 when unknown.
uint64_t AddressSpaceSize()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    return statm >> pages ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Runs `check` in a child process whose address space may grow by
// `headroom`; returns what the check returned, or how the child died.
std::string InChildWithMemoryLimit(uint64_t headroom, const std::function<std::string()>& check)
{
    const uint64_t base = AddressSpaceSize();
    if (base == 0)
        return "cannot read the address space size";
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const rlimit limit{base + headroom, base + headroom};
        std::string result;
        // Nothing may leave the child but its answer: not even an exception
        // into the test framework, which would go on running tests there.
        try {
            result = setrlimit(RLIMIT_AS, &limit) == 0 ? check() : "setrlimit failed";
        } catch (const std::exception& e) {
            result = std::string("an exception escaped: ") + e.what();
        } catch (...) {
            result = "an exception escaped";
        }
        if (result.empty())
            result = "ok";
        ssize_t written = write(fds[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string result;
    char buffer[512];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return "fork or wait failed";
    if (WIFSIGNALED(status))
        return "the child died of signal " + std::to_string(WTERMSIG(status)) + " (" + result + ")";
    return result == "ok" ? "" : result;
}
#endif

using THostileImage = TIsoTest;

TEST_F(THostileImage, EachIsRefusedOrOpenedQuicklyWithinTheMemoryLimit)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs fork, an address space limit and sparse files";
#else
    struct TCase {
        const char* Name;
        THostileIso Kind;
        uint64_t Size;
        bool Sparse;
        const char* Reason;  // nullptr: opens
    };
    const char* tooManyRecords = "more records than the image has room for";
    const std::vector<TCase> cases = {
        {"one-byte records, 16 MiB", THostileIso::OneByteRecords, 16 * MiB, false, tooManyRecords},
        {"one block of one-byte records shared by directories, 64 MiB sparse", THostileIso::SharedOneByteBlock,
         64 * MiB, true, tooManyRecords},
        {"the same, 1 GiB sparse", THostileIso::SharedOneByteBlock, GiB, true, tooManyRecords},
        {"path table of 8-byte records, 16 MiB", THostileIso::EightBytePathTable, 16 * MiB, false,
         "overlapping or repeated directory extents"},
        {"logical block size 5, every block overrunning, 64 MiB", THostileIso::TinyOverrunningBlocks, 64 * MiB, false,
         nullptr},
        {"directory data length of 4 GiB, 4 GiB sparse", THostileIso::HugeDataLength, 4 * GiB, true,
         "lies beyond the end of the image"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto path = Scratch("hostile.iso");
        TStatus status = WriteHostileIso(path, c.Kind, c.Sparse ? c.Size : c.Size / WrittenOutDivisor);
        ASSERT_TRUE(status.Ok()) << status.Reason();
        if (AddressSpaceCanBeLimited)
            EXPECT_EQ(InChildWithMemoryLimit(MemoryHeadroom, [&] { return OpenAndCheck(path, c.Reason); }), "");
        else
            EXPECT_EQ(OpenAndCheck(path, c.Reason), "");
        std::filesystem::remove(path);
    }
#endif
}

TEST_F(THostileImage, AnAllocationThatFailsIsARefusalNotACrash)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and an address space limit";
#else
    if (!AddressSpaceCanBeLimited)
        GTEST_SKIP() << "the address space can only be limited on Linux, without AddressSanitizer";
    // The budget allows this image far more than the 16 MiB the child gets.
    const auto path = Scratch("hostile.iso");
    TStatus status = WriteHostileIso(path, THostileIso::SharedOneByteBlock, 64 * MiB);
    ASSERT_TRUE(status.Ok()) << status.Reason();
    EXPECT_EQ(InChildWithMemoryLimit(16 * MiB, [&] { return OpenAndCheck(path, "not enough memory"); }), "");
#endif
}

TEST_F(THostileImage, AValidImageFullOfTheShortestRecordsStillOpens)
{
    // Nearly the whole image is one directory of 36-byte records (3-letter
    // names), as many entries as an image of this size can hold: the memory
    // budget must leave room for them and for their arrays' growth.
    TIsoBuilder iso;
    const int dir = iso.AddDir(TIsoBuilder::Root, "D");
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int Files = 40000;
    for (int i = 0; i < Files; ++i)
        iso.AddFile(dir, {letters[i % 36], letters[i / 36 % 36], letters[i / 1296]}, 0);
    TIsoMap map;
    auto image = WriteAndOpen(iso, &map);
    ASSERT_NE(image, nullptr);
    ASSERT_GT(uint64_t(map.Nodes[dir].Blocks) * map.BlockSize * 10, map.ImageSize * 9);
    EXPECT_EQ(FindDir(*image, "D\\")->EntryCount, Files);
}

TEST_F(THostileImage, AFailureDeepInATreeOfLongNamesHasAShortReason)
{
    // 2,000 levels of 100-letter names: a Path of 200 KB.
    TIsoBuilder iso;
    int dir = TIsoBuilder::Root;
    std::string name;
    for (int level = 0; level < 2000; ++level) {
        name = std::to_string(level);
        name.resize(100, 'N');
        dir = iso.AddDir(dir, name);
    }
    iso.Node(dir).ClaimedLength = 0xFFFFF800u;
    TStatus status = iso.Write(Scratch("deep.iso"));
    ASSERT_TRUE(status.Ok()) << status.Reason();
    EXPECT_EQ(ISOOpen(Scratch("deep.iso"), &status), nullptr);
    EXPECT_NE(status.Reason().find("\\" + name + "\\: directory block"), std::string::npos) << status.Reason();
    EXPECT_LT(status.Reason().size(), 1000u);
}

TEST_F(THostileImage, TinyBlocksRunningPastTheirEndAreReadInLargeRuns)
{
    const auto path = Scratch("tiny.iso");
    TStatus status = WriteHostileIso(path, THostileIso::TinyOverrunningBlocks, MiB);
    ASSERT_TRUE(status.Ok()) << status.Reason();
    std::vector<TFileEvent> log;
    TraceFileOps(&log);
    auto image = ISOOpen(path, &status);
    TraceFileOps(nullptr);
    ASSERT_NE(image, nullptr) << status.Reason();
    const TISODir* dir = FindDir(*image, "D\\");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->EntryCount, 0);  // every record there counts as "."
    const uint64_t blocks = ISOEntryDataLength(image->Root()->Entries.at(0)) / 5;
    ASSERT_GT(blocks, 190000u);
    const auto reads =
        std::count_if(log.begin(), log.end(), [](const TFileEvent& e) { return e.Kind == TFileEvent::Read; });
    EXPECT_LT(uint64_t(reads) * 1000, blocks) << reads << " reads for " << blocks << " blocks";
}

}  // namespace

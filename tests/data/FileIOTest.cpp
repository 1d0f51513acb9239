// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer: only the create mode creates a file, the modes keep each
// other (and other programs) out as the sharing rules say, names reach the
// system whole, reads stop at the end of the file, positions are 64-bit,
// failed writes are reported, a file written in another's place is durable
// before it takes the name, and planned faults fire on the call they were
// planned for.

#include "base/FileIO.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/SparseFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path SmallFile(const testsupport::TTempDir& dir, size_t size)
{
    const auto path = dir / "small.bin";
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i)
        out.put(static_cast<char>(i + 1));
    return path;
}

TEST(FileLayer, OpenNeverCreatesAFile)
{
    testsupport::TTempDir dir;
    // A missing file, a file in a missing folder, and a name no Windows file
    // can have (Windows tells all three apart).
    for (const auto& path : {dir / "missing.bin", dir / "missing" / "file.bin", dir / "what?.bin"}) {
        for (TOpenMode mode : {TOpenMode::ReadShared, TOpenMode::ReadWriteExclusive}) {
            TStatus status;
            TFile file = TFile::Open(path, mode, &status);
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ(status.Code(), TReason::NotFound) << path << ": " << status.Reason();
            std::error_code ignored;
            EXPECT_FALSE(std::filesystem::exists(path, ignored));
        }
    }
}

// What is no file, and a name longer than any the system takes, say so by
// their codes (the window words each; the system's own text stays for logs).
TEST(FileLayer, AFolderOrATooLongNameIsNamedByItsCode)
{
    testsupport::TTempDir dir;
    std::filesystem::create_directory(dir / "folder.iso");
#ifdef _WIN32
    // Windows itself says of a name past its length only that no such file
    // exists (without long paths enabled).
    constexpr TReason TooLong = TReason::NotFound;
#else
    constexpr TReason TooLong = TReason::NameTooLong;
#endif
    const std::pair<std::filesystem::path, TReason> cases[] = {
        {dir / "folder.iso", TReason::NotRegularFile},
        {dir / (std::string(300, 'n') + ".iso"), TooLong},
    };
    for (const auto& [path, code] : cases) {
        for (TOpenMode mode : {TOpenMode::ReadShared, TOpenMode::ReadWriteExclusive}) {
            TStatus status;
            TFile file = TFile::Open(path, mode, &status);
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ(status.Code(), code) << path.filename().string().substr(0, 20) << ": " << status.Reason();
        }
    }
}

// Users keep their images in folders named in Chinese, with spaces; the whole
// name must reach the system (as UTF-16 on Windows).
TEST(FileLayer, OpensAPathInChineseWithSpaces)
{
    testsupport::TTempDir dir;
    const auto folder = dir / std::filesystem::path(u8"存档 備份");
    const auto path = folder / std::filesystem::path(u8"游戏 數據 1.bin");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::ofstream(path, std::ios::binary) << "abcd";

    TStatus status;
    TFile file = TFile::Open(path, TOpenMode::ReadWriteExclusive, &status);
    ASSERT_TRUE(file.IsOpen()) << status.Reason();
    const uint8_t xy[] = {'x', 'y'};
    EXPECT_TRUE(file.WriteAt(1, xy));
    EXPECT_TRUE(file.Close());

    file = TFile::Open(path, TOpenMode::ReadShared, &status);
    ASSERT_TRUE(file.IsOpen()) << status.Reason();
    std::vector<uint8_t> back(4);
    EXPECT_TRUE(file.ReadExactAt(0, back));
    EXPECT_EQ(back, (std::vector<uint8_t>{'a', 'x', 'y', 'd'}));
}

#ifdef _WIN32
// There, the holder is mostly a program the user did not start.
const std::string InUseText =
    "the file is in use by another program (often a virus scan, a cloud sync, or a disc "
    "image mounted as a drive: eject it)";
#else
const std::string InUseText = "the file is in use by another program";
#endif

// A second open of the same file, while the first is held: readers share,
// a writer shares with nobody.
struct TSharing {
    TOpenMode First, Second;
    bool SecondOpens;
};

class Sharing : public ::testing::TestWithParam<TSharing> {};

TEST_P(Sharing, FollowsTheModes)
{
    SetInUseWaitForTests(0);  // nobody here lets go while the second open waits
    testsupport::TTempDir dir;
    const auto path = SmallFile(dir, 16);
    TFile first = TFile::Open(path, GetParam().First);
    ASSERT_TRUE(first.IsOpen());

    TStatus status;
    TFile second = TFile::Open(path, GetParam().Second, &status);
    EXPECT_EQ(second.IsOpen(), GetParam().SecondOpens);
    if (!GetParam().SecondOpens) {
        EXPECT_EQ(status.Reason(), InUseText);
        EXPECT_EQ(status.Code(), TReason::InUse);
    }

    // Once both are closed, anyone gets in again.
    EXPECT_TRUE(second.Close());
    EXPECT_TRUE(first.Close());
    EXPECT_TRUE(TFile::Open(path, TOpenMode::ReadWriteExclusive).IsOpen());
    SetInUseWaitForTests(-1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Sharing,
    ::testing::Values(TSharing{TOpenMode::ReadShared, TOpenMode::ReadShared, true},
                      TSharing{TOpenMode::ReadShared, TOpenMode::ReadWriteExclusive, false},
                      TSharing{TOpenMode::ReadWriteExclusive, TOpenMode::ReadShared, false},
                      TSharing{TOpenMode::ReadWriteExclusive, TOpenMode::ReadWriteExclusive, false},
                      TSharing{TOpenMode::ReadShared, TOpenMode::CreateReadWriteExclusive, false},
                      TSharing{TOpenMode::CreateReadWriteExclusive, TOpenMode::ReadShared, false},
                      TSharing{TOpenMode::CreateReadWriteExclusive, TOpenMode::CreateReadWriteExclusive, false}));

TEST(FileLayer, TheCreateModeMakesAMissingFileAndKeepsAnExistingOne)
{
    testsupport::TTempDir dir;
    const auto path = dir / "journal.bin";
    const uint8_t bytes[] = {1, 2, 3};
    {
        TFile file = TFile::Open(path, TOpenMode::CreateReadWriteExclusive);
        ASSERT_TRUE(file.IsOpen());
        int64_t size = -1;
        ASSERT_TRUE(file.Size(&size));
        EXPECT_EQ(size, 0);
        ASSERT_TRUE(file.WriteAt(0, bytes));
        ASSERT_TRUE(file.Close());
    }
    TFile again = TFile::Open(path, TOpenMode::CreateReadWriteExclusive);
    ASSERT_TRUE(again.IsOpen());
    ASSERT_TRUE(again.Close());
    EXPECT_EQ(fixtures::ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3}));
}

// The same rules against another program holding the file: a reader lets
// others read; whoever holds it exclusively keeps everyone out; a scanner,
// which shares everything, keeps nobody out, neither the file's writer nor
// the journal's.
struct TOtherHolder {
    testsupport::THold Hold;
    TOpenMode Ours;
    bool Opens;
};

class OtherProgram : public ::testing::TestWithParam<TOtherHolder> {};

TEST_P(OtherProgram, HoldingTheFileFollowsTheModes)
{
    testsupport::TTempDir dir;
    const auto path = SmallFile(dir, 16);
    testsupport::TLockHolder holder(path, GetParam().Hold);
    ASSERT_TRUE(holder.Locked());

    TStatus status;
    TFile file = TFile::Open(path, GetParam().Ours, &status);
    EXPECT_EQ(file.IsOpen(), GetParam().Opens) << status.Reason();
    if (!GetParam().Opens) {
        EXPECT_EQ(status.Code(), TReason::InUse) << status.Reason();
        EXPECT_EQ(status.Reason(), InUseText);  // on Windows: who usually holds a file
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holds, OtherProgram,
    ::testing::Values(TOtherHolder{testsupport::THold::Shared, TOpenMode::ReadShared, true},
                      TOtherHolder{testsupport::THold::Shared, TOpenMode::ReadWriteExclusive, false},
                      TOtherHolder{testsupport::THold::Exclusive, TOpenMode::ReadShared, false},
                      TOtherHolder{testsupport::THold::Exclusive, TOpenMode::ReadWriteExclusive, false},
                      TOtherHolder{testsupport::THold::Scanner, TOpenMode::ReadShared, true},
                      TOtherHolder{testsupport::THold::Scanner, TOpenMode::ReadWriteExclusive, true},
                      TOtherHolder{testsupport::THold::Scanner, TOpenMode::CreateReadWriteExclusive, true}),
    [](const auto& info) {
        const testsupport::THold hold = info.param.Hold;
        const TOpenMode ours = info.param.Ours;
        return std::string(hold == testsupport::THold::Shared    ? "ReaderThen"
                           : hold == testsupport::THold::Scanner ? "ScannerThen"
                                                                 : "ExclusiveThen") +
               (ours == TOpenMode::ReadShared           ? "Read"
                : ours == TOpenMode::ReadWriteExclusive ? "Write"
                                                        : "OwnWrite");
    });

// A holder that lets go within the wait is waited for; one that does not is
// refused once the wait is over (on Windows, about two seconds; elsewhere
// at once, since only editors lock files there).
TEST(FileLayer, AFileInUseIsWaitedForOnWindowsOnly)
{
    testsupport::TTempDir dir;
    const auto path = SmallFile(dir, 16);
#ifdef _WIN32
    constexpr bool Waits = true;
#else
    constexpr bool Waits = false;
#endif
    for (const bool letsGo : {true, false}) {
        testsupport::TLockHolder holder(path, testsupport::THold::Exclusive);
        ASSERT_TRUE(holder.Locked());
        SetInUseWaitForTests(-1);  // as the program waits
        std::thread releaser;
        if (letsGo)
            releaser = std::thread([&holder] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                holder.Release();
            });
        const auto start = std::chrono::steady_clock::now();
        TStatus status;
        TFile file = TFile::Open(path, TOpenMode::ReadWriteExclusive, &status);
        const auto waited = std::chrono::steady_clock::now() - start;
        if (releaser.joinable())
            releaser.join();
        EXPECT_EQ(file.IsOpen(), Waits && letsGo) << "lets go: " << letsGo << ", " << status.Reason();
        if (!file.IsOpen()) {
            EXPECT_EQ(status.Code(), TReason::InUse);
            EXPECT_EQ(status.Reason(), InUseText);
            if (Waits)
                EXPECT_GE(waited, std::chrono::milliseconds(1800));
            else
                EXPECT_LT(waited, std::chrono::milliseconds(250));
        }
    }
}

// A file written new and renamed over another (an export's tables, a
// workbook) while another program has the old one open: on Windows that
// rename is refused as long as any handle is open, even a virus scan's that
// shares everything, so it is tried again like an open, and refused as in
// use once the wait is over; elsewhere a rename goes through at once. A
// read-only file is no file in use.
TEST(FileLayer, ARenameOverAFileAnotherProgramHasOpenWaitsForItOnWindows)
{
#ifdef _WIN32
    constexpr bool Waits = true;
#else
    constexpr bool Waits = false;
#endif
    for (const testsupport::THold hold :
         {testsupport::THold::Scanner, testsupport::THold::Shared, testsupport::THold::Exclusive}) {
        for (const bool letsGo : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(hold)) + (letsGo ? ", lets go" : ", keeps it"));
            testsupport::TTempDir dir;
            const auto old = SmallFile(dir, 4);
            const auto fresh = dir / "fresh.bin";
            std::ofstream(fresh, std::ios::binary) << "new";
            testsupport::TLockHolder holder(old, hold);
            ASSERT_TRUE(holder.Locked());
            SetInUseWaitForTests(600);
            std::thread releaser;
            if (letsGo)
                releaser = std::thread([&holder] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    holder.Release();
                });
            const TStatus renamed = RenameOver(fresh, old);
            if (releaser.joinable())
                releaser.join();
            holder.Release();
            EXPECT_EQ(renamed.Ok(), !Waits || letsGo) << renamed.Reason();
            if (!renamed) {
                EXPECT_EQ(renamed.Code(), TReason::InUse);
                EXPECT_EQ(renamed.Reason(), InUseText);
            }
            EXPECT_EQ(fixtures::ReadWholeFile(old).size(), renamed ? 3u : 4u);
        }
    }
#ifdef _WIN32
    testsupport::TTempDir dir;
    const auto old = SmallFile(dir, 4);
    std::ofstream(dir / "fresh.bin", std::ios::binary) << "new";
    namespace fs = std::filesystem;
    constexpr fs::perms Writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(old, Writable, fs::perm_options::remove);  // the read-only attribute
    const auto start = std::chrono::steady_clock::now();
    const TStatus renamed = RenameOver(dir / "fresh.bin", old);
    // Windows refuses it (Wine replaces it): at once, and not as in use.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    if (!renamed) {
        EXPECT_EQ(renamed.Code(), TReason::PermissionDenied) << renamed.Reason();
    }
    fs::permissions(old, Writable, fs::perm_options::add);
#endif
}

TEST(FileLayer, ReadsStopAtTheEndAndAnExactReadSaysSo)
{
    testsupport::TTempDir dir;
    const auto path = SmallFile(dir, 10);
    TFile file = TFile::Open(path, TOpenMode::ReadShared);
    ASSERT_TRUE(file.IsOpen());

    std::vector<uint8_t> buffer(8, 0xAA);
    size_t got = 99;
    ASSERT_TRUE(file.ReadAt(6, buffer, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{7, 8, 9, 10, 0xAA, 0xAA, 0xAA, 0xAA}));

    ASSERT_TRUE(file.ReadAt(10, buffer, &got));
    EXPECT_EQ(got, 0u);

    TStatus exact = file.ReadExactAt(6, buffer);
    EXPECT_FALSE(exact);
    EXPECT_NE(exact.Reason().find("short read"), std::string::npos);
    EXPECT_TRUE(file.ReadExactAt(2, std::span<uint8_t>(buffer).first(8)));

    EXPECT_FALSE(file.ReadAt(-1, buffer, &got));
}

TEST(FileLayer, WritesBeyondFourGiBLandThere)
{
    testsupport::TTempDir dir;
    const auto path = SmallFile(dir, 10);
    const int64_t far = (int64_t{4} << 30) + 12345;
    if (TStatus sparse = fixtures::MakeSparse(path); !sparse)
        GTEST_SKIP() << "this file system has no sparse files, and 4 GiB of zeros is too much: " << sparse.Reason();
    {
        TFile file = TFile::Open(path, TOpenMode::ReadWriteExclusive);
        ASSERT_TRUE(file.IsOpen());
        const uint8_t bytes[] = {0x11, 0x22, 0x33};
        ASSERT_TRUE(file.WriteAt(far, bytes));
        int64_t size = 0;
        ASSERT_TRUE(file.Size(&size));
        EXPECT_EQ(size, far + 3);
        std::vector<uint8_t> back(3);
        ASSERT_TRUE(file.ReadExactAt(far, back));
        EXPECT_EQ(back, (std::vector<uint8_t>{0x11, 0x22, 0x33}));
        ASSERT_TRUE(file.Close());
    }
    // The low 32 bits of the position name a place that was not written.
    EXPECT_EQ(fixtures::ReadFileRange(path, 12345, 3), std::vector<uint8_t>(3, 0));
    EXPECT_EQ(fixtures::ReadFileRange(path, far, 3), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
}

// A write the system refuses (through a file opened for reading) is
// reported, and the file keeps its bytes.
TEST(FileLayer, AWriteTheSystemRefusesIsReported)
{
    testsupport::TTempDir dir;
    const auto path = SmallFile(dir, 4);
    TFile file = TFile::Open(path, TOpenMode::ReadShared);
    ASSERT_TRUE(file.IsOpen());
    const uint8_t two[] = {0xEE, 0xEE};
    EXPECT_FALSE(file.WriteAt(1, two));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(fixtures::ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(FileSeam, AFaultFiresOnThePlannedCallOnly)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = SmallFile(dir, 10);
    TFile file = TFile::Open(path, TOpenMode::ReadWriteExclusive);
    ASSERT_TRUE(file.IsOpen());
    const uint8_t four[] = {0xA1, 0xA2, 0xA3, 0xA4};

    PlanFileFault(TFileFault::WriteFails, 1);
    EXPECT_TRUE(file.WriteAt(0, four));
    EXPECT_EQ(file.WriteAt(4, four).Code(), TReason::NoSpace);
    EXPECT_TRUE(file.WriteAt(4, std::span<const uint8_t>(four).first(2)));

    PlanFileFault(TFileFault::ShortWrite);
    TStatus shortWrite = file.WriteAt(6, four);
    EXPECT_FALSE(shortWrite);
    EXPECT_EQ(shortWrite.Code(), TReason::NoSpace) << shortWrite.Reason();

    std::array<uint8_t, 2> two{};
    PlanFileFault(TFileFault::ReadFails);
    EXPECT_EQ(file.ReadExactAt(0, two).Code(), TReason::IoError);
    EXPECT_EQ(file.ReadExactAt(9, two).Code(), TReason::TooShort);

    PlanFileFault(TFileFault::CloseFails);
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());

    // The short write put down the first half of its bytes and no more.
    EXPECT_EQ(fixtures::ReadWholeFile(path),
              (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA1, 0xA2, 0xA1, 0xA2, 9, 10}));
}

TEST(FileSeam, SyncAndTruncateAreTracedAndASyncFaultFiresOnce)
{
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
    const auto path = SmallFile(dir, 10);
    TFile file = TFile::Open(path, TOpenMode::ReadWriteExclusive);
    ASSERT_TRUE(file.IsOpen());
    std::vector<TFileEvent> trace;
    TraceFileOps(&trace);

    PlanFileFault(TFileFault::SyncFails);
    TStatus failed = file.Sync();
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.Reason().empty());
    EXPECT_TRUE(file.Sync());
    EXPECT_TRUE(file.Truncate(4));
    int64_t size = 0;
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(size, 4);
    ASSERT_TRUE(file.Close());

    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0].Kind, TFileEvent::Sync);
    EXPECT_EQ(trace[1].Kind, TFileEvent::Sync);
    EXPECT_EQ(trace[2].Kind, TFileEvent::Truncate);
    EXPECT_EQ(trace[2].Pos, 4);
    EXPECT_EQ(fixtures::ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// A file written in the place of another (a change set, an export's
// tables, a workbook): its bytes are durable before it takes the name and
// the rename after, and a write that fails at any step leaves the old file
// whole and no new one beside it.
TEST(FileLayer, AFileReplacingAnotherIsDurableFirstAndAFailureKeepsTheOld)
{
    testsupport::TTempDir dir;
    const std::filesystem::path target = dir / "set.csv";
    const auto contents = [&] {
        std::ifstream in(target, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::ofstream(target, std::ios::binary) << "the old change set";
    std::vector<TFileEvent> trace;
    TraceFileOps(&trace);
    const TStatus written = WriteFileReplacing(target, "table,id\r\n");
    TraceFileOps(nullptr);
    ASSERT_TRUE(written) << written.Reason();
    EXPECT_EQ(contents(), "table,id\r\n");
    std::vector<TFileEvent::TKind> kinds;
    for (const TFileEvent& e : trace)
        kinds.push_back(e.Kind);
    const std::vector<TFileEvent::TKind> expected = {TFileEvent::Open,  TFileEvent::Write,   TFileEvent::Sync,
                                                     TFileEvent::Close, TFileEvent::Replace, TFileEvent::SyncDirectory};
    EXPECT_EQ(kinds, expected);
    ASSERT_EQ(trace.size(), expected.size());
    EXPECT_EQ(trace[4].Path, target);

    for (const TFileFault fault :
         {TFileFault::OpenFails, TFileFault::ShortWrite, TFileFault::SyncFails, TFileFault::CloseFails}) {
        SCOPED_TRACE(static_cast<int>(fault));
        PlanFileFault(fault);
        const TStatus failed = WriteFileReplacing(target, "a new change set");
        ClearFileFaults();
        EXPECT_FALSE(failed);
        EXPECT_EQ(contents(), "table,id\r\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "set.csv.quarnel-new"));
    }
}

// Paths past the 260 characters (MAX_PATH) that Windows took before long
// paths, in folders made by the file layer: every operation of the layer
// reaches the file, and the folder listing finds it.
TEST(FileLayer, PathsOfThreeHundredCharactersWork)
{
    testsupport::TTempDir dir;
    std::filesystem::path folder = dir.Path();
    for (int i = 0; i < 7; ++i)
        folder /= std::filesystem::path(u8"长路径 " + std::u8string(40, u8'd'));
    ASSERT_TRUE(CreateFolders(folder));
    EXPECT_TRUE(CreateFolders(folder));  // there already
    const auto path = folder / "EBOOT.BIN";
    const auto renamed = folder / "EBOOT.BIN.new";
    ASSERT_GT(path.native().size(), 300u);

    TStatus status;
    TFile file = TFile::Open(path, TOpenMode::CreateNew, &status);
    ASSERT_TRUE(file.IsOpen()) << status.Reason();
    const uint8_t bytes[] = {1, 2, 3, 4};
    EXPECT_TRUE(file.WriteAt(0, bytes));
    EXPECT_TRUE(file.Sync());
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(SyncDirectoryOf(path));
    EXPECT_TRUE(PathIsTaken(path));

    file = TFile::Open(path, TOpenMode::ReadWriteExclusive, &status);
    ASSERT_TRUE(file.IsOpen()) << status.Reason();
    std::vector<uint8_t> back(4);
    EXPECT_TRUE(file.ReadExactAt(0, back));
    EXPECT_EQ(back, std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
    TFileIdentity held, named;
    int64_t size = 0;
    EXPECT_TRUE(file.Identity(&held));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(IdentityOfPath(path, &named, &size));
    EXPECT_EQ(named, held);
    EXPECT_EQ(size, 4);

    std::vector<std::filesystem::path> names;
    ASSERT_TRUE(ListFiles(folder, &names));
    EXPECT_EQ(names, std::vector<std::filesystem::path>{"EBOOT.BIN"});
    EXPECT_TRUE(RenameOver(path, renamed));
    EXPECT_FALSE(PathIsTaken(path));
    EXPECT_TRUE(RemoveFile(renamed));
    EXPECT_FALSE(PathIsTaken(renamed));
    ASSERT_TRUE(ListFiles(folder, &names));
    EXPECT_TRUE(names.empty());
}

// What the system is handed: on Windows the absolute path under the long-path
// prefix, normalized as the system normalizes a path without it (Wine takes
// long paths without the prefix, so the suites there cannot show that it is
// missing); elsewhere the path as it is.
TEST(FileLayer, TheSystemGetsAbsolutePathsUnderTheLongPathPrefix)
{
#ifdef _WIN32
    std::wstring here = std::filesystem::current_path().native();
    here = (here.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + here.substr(2) : L"\\\\?\\" + here) +
           (here.ends_with(L'\\') ? L"" : L"\\");
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\存档\\EBOOT.BIN", L"\\\\?\\C:\\存档\\EBOOT.BIN"},
        {L"C:/a/./b/../c.iso", L"\\\\?\\C:\\a\\c.iso"},
        {L"C:\\a\\tables. ", L"\\\\?\\C:\\a\\tables"},  // the dots and spaces the system drops
        {L"\\\\server\\share\\game.iso", L"\\\\?\\UNC\\server\\share\\game.iso"},
        {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},  // prefixed already: untouched
        {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
        {L"rel\\EBOOT.BIN", here + L"rel\\EBOOT.BIN"},
    };
    for (const auto& [given, handed] : cases)
        EXPECT_EQ(SystemPath(given).native(), handed) << std::filesystem::path(given).string();
#else
    for (const char* given : {"rel/EBOOT.BIN", "/a/./b/../c.iso", "/a/tables. "})
        EXPECT_EQ(SystemPath(given), std::filesystem::path(given));
#endif
}

// The listing names regular files only: neither folders nor links.
TEST(FileLayer, AListingNamesTheRegularFilesOnly)
{
    testsupport::TTempDir dir;
    SmallFile(dir, 4);
    std::filesystem::create_directory(dir / "folder.csv");
    std::ofstream(dir / std::filesystem::path(u8"表格.csv")) << "a";
    std::error_code noLinks;  // Windows lets only some users make them
    std::filesystem::create_symlink(dir / "small.bin", dir / "link.csv", noLinks);
    std::vector<std::filesystem::path> names;
    ASSERT_TRUE(ListFiles(dir.Path(), &names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::filesystem::path>{"small.bin", std::filesystem::path(u8"表格.csv")}));

    TStatus status = ListFiles(dir / "small.bin", &names);
    EXPECT_FALSE(status);
    EXPECT_TRUE(names.empty());
    status = ListFiles(dir / "missing", &names);
    EXPECT_EQ(status.Code(), TReason::NotFound) << status.Reason();
}

TEST(FileLayer, WindowsDeviceNamesAreKnownInEveryForm)
{
    const std::pair<const char8_t*, bool> cases[] = {
        {u8"CON", true},      {u8"con", true},     {u8"Nul", true},        {u8"PRN", true},        {u8"AUX", true},
        {u8"COM1", true},     {u8"com9", true},    {u8"LPT1", true},       {u8"lpt9", true},       {u8"CONIN$", true},
        {u8"conout$", true},  {u8"nul.txt", true}, {u8"CON.tar.gz", true}, {u8"Con .csv", true},   {u8"aux.", true},
        {u8"COM0", false},    {u8"COM10", false},  {u8"LPT", false},       {u8"CONSOLE", false},   {u8"NULL", false},
        {u8"xcon", false},    {u8"表格", false},   {u8".con", false},      {u8"EBOOT.BIN", false}, {u8"COM¹", true},
        {u8"lpt³.txt", true}, {u8"COM⁴", false},   {u8"LPT²3", false},
    };
    for (const auto& [name, device] : cases)
        EXPECT_EQ(IsWindowsDeviceName(std::filesystem::path(name)), device) << reinterpret_cast<const char*>(name);
}

// Windows refuses such a name in any place of a path, for every operation
// (under the long-path prefix the system would make a file of that name
// that other programs cannot open); elsewhere it is a name like others.
TEST(FileLayer, ADeviceNameIsRefusedOnWindowsOnly)
{
    testsupport::TTempDir dir;
#ifdef _WIN32
    constexpr bool Refused = true;
#else
    constexpr bool Refused = false;
#endif
    for (const auto& path : {dir / "CON", dir / "nul.txt", dir / "COM1" / "EBOOT.BIN", dir / "lpt3.csv"}) {
        SCOPED_TRACE(path.string());
        TStatus status = CreateFolders(path.parent_path());
        ASSERT_EQ(status.Ok(), !Refused || path.parent_path() == dir.Path()) << status.Reason();
        TFile file = TFile::Open(path, TOpenMode::CreateNew, &status);
        EXPECT_EQ(file.IsOpen(), !Refused) << status.Reason();
        EXPECT_TRUE(file.Close());
        if (Refused) {
            EXPECT_EQ(status.Code(), TReason::NotRegularFile);
            EXPECT_NE(status.Reason().find("is a name Windows keeps for a device"), std::string::npos)
                << status.Reason();
            EXPECT_FALSE(CreateFolders(path));
            EXPECT_FALSE(RenameOver(SmallFile(dir, 1), path));
        }
        EXPECT_TRUE(RemoveFile(path).Ok() != Refused);
    }
}

}  // namespace

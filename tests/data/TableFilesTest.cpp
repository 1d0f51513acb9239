// SPDX-License-Identifier: GPL-3.0-or-later
// The files of an export and of an import: an export replaces what stands
// under its names (a symbolic or hard link keeps its target), refuses a
// folder of other files unless asked, and removes what a killed export left;
// reading takes regular files only, without waiting on a FIFO, and not a
// file larger than any table.

#include "data/TableFiles.h"
#include "tests/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const std::vector<TTableFile> Export = {{"items.csv", "id,price\r\n01,5\r\n"}, {"columns.csv", "table,key\r\n"}};

TEST(TableFiles, ExportReplacesWhatStandsUnderItsNamesAndNothingElse)
{
    testsupport::TTempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    Put(dir / "target", "the link's target");
    Put(dir / "linked", "the hard link's other name");
    std::error_code error;
    fs::create_symlink(dir / "target", out / "items.csv", error);
    const bool symlinks = !error;  // Windows may not let a user make one
    fs::create_hard_link(dir / "linked", out / "columns.csv");
    Put(out / "items.csv.quarnel-new", "left by a killed export");

    ASSERT_TRUE(WriteTableFiles(out, Export, false));
    if (symlinks) {
        EXPECT_EQ(Contents(dir / "target"), "the link's target");
    }
    EXPECT_EQ(Contents(dir / "linked"), "the hard link's other name");
    EXPECT_FALSE(fs::is_symlink(out / "items.csv"));
    EXPECT_EQ(Contents(out / "items.csv"), Export[0].Text);
    EXPECT_EQ(Contents(out / "columns.csv"), Export[1].Text);
    EXPECT_FALSE(fs::exists(out / "items.csv.quarnel-new"));

    // Another program's file: refused, nothing written; with force, kept.
    Put(out / "notes.txt", "mine");
    Put(out / "items.csv", "as the user left it");
    const TStatus refused = WriteTableFiles(out, Export, false);
    EXPECT_TRUE(refused.Refused());
    EXPECT_EQ(refused.RefusalKind(), TRefusal::FolderHoldsOtherFiles);
    EXPECT_EQ(refused.FirstChange(), 1u);
    EXPECT_EQ(Contents(out / "items.csv"), "as the user left it");
    ASSERT_TRUE(WriteTableFiles(out, Export, true));
    EXPECT_EQ(Contents(out / "items.csv"), Export[0].Text);
    EXPECT_EQ(Contents(out / "notes.txt"), "mine");
    // A folder not there yet is made.
    ASSERT_TRUE(WriteTableFiles(dir / "new" / "folder", Export, false));
    EXPECT_EQ(Contents(dir / "new" / "folder" / "items.csv"), Export[0].Text);
}

TEST(TableFiles, ReadingTakesRegularFilesOfATablesSize)
{
    testsupport::TTempDir dir;
    const fs::path in = dir / "in";
    fs::create_directories(in);
    Put(in / "items.csv", "id,price\r\n");
    Put(in / "notes.txt", "not a table file");
    std::vector<TTableFile> files;
    ASSERT_TRUE(ReadTableFolder(in, &files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Name, "items.csv");
    EXPECT_EQ(files[0].Text, "id,price\r\n");

    std::string bytes;
    {
        std::ofstream big(in / "big.csv", std::ios::binary);
    }
    fs::resize_file(in / "big.csv", static_cast<uintmax_t>(MaxTableFileSize) + 1);  // sparse: no time spent
    const TStatus tooBig = ReadTableFile(in / "big.csv", &bytes);
    EXPECT_FALSE(tooBig);
    EXPECT_NE(tooBig.Reason().find("larger than any table file"), std::string::npos) << tooBig.Reason();
    EXPECT_FALSE(ReadTableFolder(in, &files));
    fs::remove(in / "big.csv");
#ifndef _WIN32
    // Opened as a reader would open it, a FIFO would wait for a writer.
    ASSERT_EQ(::mkfifo((in / "jobs.csv").c_str(), 0600), 0);
    const TStatus fifo = ReadTableFile(in / "jobs.csv", &bytes);
    EXPECT_EQ(fifo.Code(), TReason::NotRegularFile) << fifo.Reason();
    EXPECT_FALSE(ReadTableFolder(in, &files));
    fs::remove(in / "jobs.csv");
    // A link the user made to a table file is read.
    fs::create_symlink(in / "items.csv", in / "skills.csv");
    ASSERT_TRUE(ReadTableFile(in / "skills.csv", &bytes));
    EXPECT_EQ(bytes, "id,price\r\n");
#endif
}

}  // namespace

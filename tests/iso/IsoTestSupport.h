// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared helpers of the disc reader tests: a scratch directory per test, and
// the search results as plain values.

#include "base/Executable.h"
#include "iso/ISO9660.h"
#include "iso/ISOLayout.h"
#include "tests/fixtures/IsoBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Gives each test its own empty directory, removed afterwards.
class TIsoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        // A random part keeps runs of the same test in parallel processes apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("quarnel-iso-" + name + "-" + std::to_string(std::random_device()()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path Scratch(const std::string& name) const { return dir_ / name; }

    // Writes the builder's image and opens it; fails the test if either fails.
    std::unique_ptr<TISOImage> WriteAndOpen(const TIsoBuilder& iso, TIsoMap* map = nullptr,
                                            const std::string& name = "test.iso")
    {
        TStatus status = iso.Write(Scratch(name), map);
        EXPECT_TRUE(status.Ok()) << status.Reason();
        auto image = ISOOpen(Scratch(name), &status);
        EXPECT_TRUE(image) << status.Reason();
        return image;
    }

private:
    std::filesystem::path dir_;
};

// One callback of a search.
struct TFound {
    std::string DirPath;
    std::string Name;  // ISOEntryName
    uint64_t Position = 0;
    uint32_t DataLength = 0;
    uint32_t UserValue = 0;
    std::string Where() const { return DirPath + Name; }
};

// Searches and returns every callback in order. `stopAt` (a full path,
// directory path + name) makes the callback return -1 for that entry.
// The callback answers stopResult at each record named in stopAt, 0 elsewhere.
inline std::vector<TFound> Search(const TISOImage& image, const TISOFilter& filter,
                                  const std::vector<std::string>& stopAt = {}, int32_t stopResult = -1)
{
    std::vector<TFound> found;
    ISOSearch(image, filter, [&](const std::string& dirPath, uint64_t position, const TISOEntry& entry, uint32_t user) {
        TFound f{dirPath, ISOEntryName(entry), position, ISOEntryDataLength(entry), user};
        found.push_back(f);
        for (const std::string& stop : stopAt)
            if (stop == f.Where())
                return stopResult;
        return 0;
    });
    return found;
}

inline std::vector<std::string> Where(const std::vector<TFound>& found)
{
    std::vector<std::string> out;
    for (const TFound& f : found)
        out.push_back(f.Where());
    return out;
}

inline std::vector<std::string> Names(const TISODir& dir)
{
    std::vector<std::string> out;
    for (const TISOEntry& entry : dir.Entries)
        out.push_back(ISOEntryName(entry));
    return out;
}

// The directory with the given Path, or nullptr.
inline const TISODir* FindDir(const TISOImage& image, const std::string& path)
{
    for (const auto& node : image.Nodes)
        if (node->Path() == path)
            return node.get();
    return nullptr;
}

// A type-L path table written by hand: records of (extent, parent number,
// identifier), each padded to an even length.
struct TPathEntry {
    uint32_t Extent;
    uint16_t Parent;
    std::string Name;  // the root's is one zero byte
};
inline std::vector<uint8_t> PathTableBytes(const std::vector<TPathEntry>& entries)
{
    namespace PR = IsoLayout::PathRecord;
    std::vector<uint8_t> out;
    for (const TPathEntry& e : entries) {
        std::vector<uint8_t> record(PR::Size(static_cast<uint8_t>(e.Name.size())), 0);
        record[PR::IdentifierLength] = static_cast<uint8_t>(e.Name.size());
        for (int i = 0; i < 4; ++i)
            record[PR::Extent + i] = static_cast<uint8_t>(e.Extent >> (8 * i));
        record[PR::ParentNumber] = static_cast<uint8_t>(e.Parent);
        record[PR::ParentNumber + 1] = static_cast<uint8_t>(e.Parent >> 8);
        std::copy(e.Name.begin(), e.Name.end(), record.begin() + PR::Identifier);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path, uint64_t position, size_t size)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(position));
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV reader and writer: what the writer quotes, what the reader accepts
// (mark or none, CRLF or LF, quoted fields with commas, quotes and line
// breaks) and the line it names for a malformed record.

#include "data/Csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TFields = std::vector<std::string>;

TEST(Csv, WriterQuotesOnlyWhatNeedsIt)
{
    std::string out;
    AppendCsvRecord(out, TFields{"01", "匕首", "a,b", "say \"hi\"", "two\nlines", "", "cr\r"});
    EXPECT_EQ(out, "01,匕首,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,\"cr\r\"\r\n");
}

TEST(Csv, ReaderReadsWhatTheWriterWrites)
{
    const std::vector<TFields> records = {{"id", "name"}, {"0A", "a,\"b\"\r\nc"}, {"", ""}, {"x"}};
    std::string text(Utf8Bom);
    for (const TFields& r : records)
        AppendCsvRecord(text, r);
    const TCsvTable table = ParseCsv(text);
    ASSERT_TRUE(table.Errors.empty());
    ASSERT_EQ(table.Records.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(table.Records[i].Fields, records[i]) << i;
    EXPECT_EQ(table.Records[1].Line, 2);
    EXPECT_EQ(table.Records[2].Line, 4) << "the quoted line break counts";
}

TEST(Csv, ReaderAcceptsEveryLineEndAndMark)
{
    struct TCase {
        const char* Text;
        std::vector<TFields> Records;
    };
    const TCase cases[] = {
        {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"\xEF\xBB\xBF\"a\",b\n", {{"a", "b"}}},
        {"a,\n\n,b\n", {{"a", ""}, {"", "b"}}},
        {"a,", {{"a", ""}}},
        {"\"\"", {{""}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TCsvTable table = ParseCsv(c.Text);
        EXPECT_TRUE(table.Errors.empty());
        ASSERT_EQ(table.Records.size(), c.Records.size());
        for (size_t i = 0; i < c.Records.size(); ++i)
            EXPECT_EQ(table.Records[i].Fields, c.Records[i]);
    }
}

TEST(Csv, MalformedRecordsAreNamedByLineAndSkipped)
{
    struct TCase {
        const char* Text;
        int Line;
        const char* Reason;
        size_t GoodRecords;
    };
    const TCase cases[] = {
        {"a\nb\"c\nd\n", 2, "a quote inside an unquoted field", 2},
        {"a\r\n\"b\"c,d\r\ne\r\n", 2, "text after the closing quote of a field", 2},
        {"a\n\"b\nc", 2, "a quoted field is not closed", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TCsvTable table = ParseCsv(c.Text);
        ASSERT_EQ(table.Errors.size(), 1u);
        EXPECT_EQ(table.Errors[0].Line, c.Line);
        EXPECT_EQ(table.Errors[0].Reason, c.Reason);
        EXPECT_EQ(table.Records.size(), c.GoodRecords);
    }
}

// What the reader keeps stays bounded: a record of too many fields is one
// error without its fields, reading stops after the most records a table
// file may hold, and only the first errors are kept (the others counted).
TEST(Csv, ReaderKeepsWhatItReadsBounded)
{
    struct TCase {
        const char* What;
        std::string Text;
        size_t Records;
        std::vector<int> ErrorLines;  // of the kept errors, first and last
        int MoreErrors;
    };
    std::string quotes;
    for (int i = 0; i < 150; ++i)
        quotes += "a\"b\n";
    const TCase cases[] = {
        {"wide",
         "a,b\n" + std::string(MaxCsvFields - 1, ',') + "\n" + std::string(MaxCsvFields, ',') + "\nc,d\n",
         3,
         {3, 3},
         0},
        {"long",
         std::string(MaxCsvRecords + 5, '\n') + "x\n" +
             [] {
                 std::string lines;
                 for (size_t i = 0; i < MaxCsvRecords + 5; ++i)
                     lines += "r\n";
                 return lines;
             }(),
         MaxCsvRecords,
         {int(2 * MaxCsvRecords + 6), int(2 * MaxCsvRecords + 6)},
         0},
        {"many errors", quotes, 0, {1, 100}, 50},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TCsvTable table = ParseCsv(c.Text);
        EXPECT_EQ(table.Records.size(), c.Records);
        ASSERT_FALSE(table.Errors.empty());
        EXPECT_EQ(table.Errors.front().Line, c.ErrorLines[0]);
        EXPECT_EQ(table.Errors.back().Line, c.ErrorLines[1]);
        EXPECT_LE(table.Errors.size(), MaxCsvErrors);
        EXPECT_EQ(table.MoreErrors, c.MoreErrors);
    }
    EXPECT_EQ(ParseCsv("a," + std::string(MaxCsvFields, ',') + "\n").Errors.at(0).Kind, TMessageKind::TooManyFields);

    // Lines of a thousand empty fields each, each line within its bound: the
    // reading stops where all fields together pass theirs.
    std::string wide;
    for (size_t line = 0; line < 2 * MaxCsvCells / 1000; ++line)
        wide += std::string(999, ',') + "\n";
    const TCsvTable cut = ParseCsv(wide);
    ASSERT_EQ(cut.Errors.size(), 1u);
    EXPECT_EQ(cut.Errors[0].Kind, TMessageKind::TooManyCells);
    EXPECT_EQ(cut.Records.size(), MaxCsvCells / 1000);
    EXPECT_EQ(cut.Errors[0].Line, static_cast<int>(MaxCsvCells / 1000) + 1);
}

TEST(Csv, TabsSeparateWhenAsked)
{
    const TCsvTable table = ParseCsv("id\tprice\n\"0\t1\"\t5,6\n", '\t');
    ASSERT_TRUE(table.Errors.empty());
    ASSERT_EQ(table.Records.size(), 2u);
    EXPECT_EQ(table.Records[1].Fields, (TFields{"0\t1", "5,6"}));
}

}  // namespace

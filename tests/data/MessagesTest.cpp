// SPDX-License-Identifier: GPL-3.0-or-later
// The import's messages in each language: every kind has its own text in
// English and both editions' Chinese, the Chinese texts name the column by
// its caption and speak no English, and the places read as the language
// says them (a CSV line, a worksheet cell; Taiwan's 列 for a worksheet row).
// columns.csv describes its values in the edition's language.

#include "data/Messages.h"
#include "data/Tables.h"
#include "tests/data/DataTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// One message of every kind, on a CSV line or a worksheet cell.
std::vector<TMessage> EveryKind(bool workbook)
{
    std::vector<TMessage> messages;
    for (int k = 0; k < static_cast<int>(TMessageKind::Count_); ++k) {
        TMessage m;
        m.Kind = static_cast<TMessageKind>(k);
        m.Sheet = workbook ? "items" : "items.csv";
        m.Workbook = workbook;
        m.Line = 7;
        m.Column = 2;
        m.Table = "items";
        m.Key = "price";
        m.Text = "70000";
        m.Value = "3";
        m.Name = "新名字";
        m.Current = "短剑";
        messages.push_back(m);
    }
    return messages;
}

TEST(MessagesTest, EveryKindHasItsOwnTextInEachLanguage)
{
    for (const bool workbook : {false, true})
        for (const TLanguage language : {TLanguage::English, TLanguage::Simplified, TLanguage::Traditional}) {
            SCOPED_TRACE(testing::Message() << "workbook " << workbook << ", language " << static_cast<int>(language));
            std::set<std::string> seen;
            for (const std::string& text : FormatMessages(EveryKind(workbook), language)) {
                SCOPED_TRACE(text);
                EXPECT_TRUE(seen.insert(text).second) << "two kinds read alike";
                if (language == TLanguage::English)
                    continue;
                EXPECT_EQ(testsupport::EnglishWords(text), std::vector<std::string>{});
                EXPECT_NE(text.find(language == TLanguage::Simplified ? "「售价」" : "「售價」"), std::string::npos);
            }
        }
}

TEST(MessagesTest, PlacesAndArgumentsReadAsEachLanguageSaysThem)
{
    struct TCase {
        TMessageKind Kind;
        bool Workbook;
        TLanguage Language;
        std::string Key;
        std::string Expected;
    };
    const TCase cases[] = {
        {TMessageKind::AboveMax, false, TLanguage::English, "price",
         "items.csv:7:price: 70000 is above the largest value 3"},
        {TMessageKind::AboveMax, false, TLanguage::Simplified, "price",
         "items.csv 第 7 行「售价」：70000 大于最大值 3"},
        {TMessageKind::AboveMax, true, TLanguage::Traditional, "price", "items!C7「售價」：70000 大於最大值 3"},
        {TMessageKind::IdTwice, true, TLanguage::English, "id", "items!C7:id: 70000 appears twice (first on row 3)"},
        {TMessageKind::IdTwice, true, TLanguage::Simplified, "id",
         "items!C7「编号」：70000 出现了两次（第一次在第 3 行）"},
        {TMessageKind::IdTwice, true, TLanguage::Traditional, "id",
         "items!C7「編號」：70000 出現了兩次（第一次在第 3 列）"},
        {TMessageKind::IdTwice, false, TLanguage::Traditional, "id",
         "items.csv 第 7 行「編號」：70000 出現了兩次（第一次在第 3 行）"},
        {TMessageKind::NameMismatch, false, TLanguage::Traditional, "id",
         "items.csv 第 7 行「編號」：新名字 不是 3 的名稱（短剑）；按編號匯入"},
        {TMessageKind::FieldCount, false, TLanguage::Simplified, "",
         "items.csv 第 7 行：格式有误的行：有 70000 个字段，标题行有 3 个"},
        // A cell's own text is never read as a placeholder.
        {TMessageKind::NotNumber, false, TLanguage::English, "price", "items.csv:7:price: {value} is not a number"},
    };
    for (const TCase& c : cases) {
        TMessage m = EveryKind(c.Workbook)[static_cast<size_t>(c.Kind)];
        m.Key = c.Key;
        if (c.Expected.find("{value}") != std::string::npos)
            m.Text = "{value}";
        EXPECT_EQ(FormatMessage(m, c.Language), c.Expected);
    }
    // A file as a whole has no line.
    TMessage file;
    file.Kind = TMessageKind::NotTableFile;
    file.Sheet = "notes.csv";
    EXPECT_EQ(FormatMessage(file, TLanguage::English), "notes.csv: not a table file");
    EXPECT_EQ(FormatMessage(file, TLanguage::Traditional), "notes.csv：不是表格檔案");
}

TEST(MessagesTest, ColumnsDescribeTheirValuesInTheEditionsLanguage)
{
    for (const TEdition edition : {TEdition::Simplified, TEdition::Traditional}) {
        const auto rows = ColumnRows(edition);
        ASSERT_FALSE(rows.empty());
        for (const auto& row : rows) {
            SCOPED_TRACE(row[0] + "." + row[1]);
            EXPECT_EQ(testsupport::EnglishWords(row[2]), std::vector<std::string>{}) << row[2];
            EXPECT_EQ(testsupport::EnglishWords(row[4]), std::vector<std::string>{}) << row[4];
        }
    }
    // The command line's default keeps English descriptions with the edition's captions.
    const auto english = ColumnRows(TEdition::Simplified, TLanguage::English);
    const auto simplified = ColumnRows(TEdition::Simplified);
    ASSERT_EQ(english.size(), simplified.size());
    size_t flags = 0;
    for (size_t r = 0; r < english.size(); ++r) {
        EXPECT_EQ(english[r][2], simplified[r][2]);
        if (english[r][4] == "0 no, 1 yes") {
            ++flags;
            EXPECT_EQ(simplified[r][4], "0 否，1 是");
        }
    }
    EXPECT_GT(flags, 0u);
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// quarnel-tables' output: text for a console reaches it as UTF-16 (so that
// Chinese shows whatever the console's code page), text for a file or a pipe
// as the UTF-8 bytes themselves, each stream on its own.

#include "cli/Output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// A console on the streams named, and a file or a pipe on the others; it
// keeps what each received, and how.
struct TFakeSystem {
    std::map<TStream, bool> Consoles;
    std::map<TStream, std::u16string> Shown;
    std::map<TStream, std::string> Bytes;

    TOutputSystem Install()
    {
        TOutputSystem system;
        system.IsConsole = [this](TStream s) { return Consoles[s]; };
        system.Console = [this](TStream s, std::u16string_view text) {
            Shown[s] += text;
            return true;
        };
        system.Bytes = [this](TStream s, std::string_view bytes) {
            Bytes[s] += bytes;
            return true;
        };
        SetOutputSystemForTests(system);
        return system;
    }
};

class Output : public ::testing::Test {
protected:
    void TearDown() override { SetOutputSystemForTests({}); }
};

TEST_F(Output, AConsoleGetsUtf16AndARedirectedStreamTheBytes)
{
    // A name in Chinese, a path with a Traditional folder, a system text, a
    // character beyond the Basic Multilingual Plane and a CSV's CRLF.
    const std::string line = "剑士 D:\\存档\\備份 拒绝访问 \xF0\x9F\x8E\xAE\r\n";
    const std::u16string wide = u"剑士 D:\\存档\\備份 拒绝访问 \U0001F3AE\r\n";
    struct TCase {
        bool OutIsConsole, ErrIsConsole;
    };
    for (const TCase& c : {TCase{true, true}, TCase{true, false}, TCase{false, true}, TCase{false, false}}) {
        TFakeSystem fake;
        fake.Consoles = {{TStream::Out, c.OutIsConsole}, {TStream::Err, c.ErrIsConsole}};
        fake.Install();
        Print("%s %d\n", line.c_str(), 7);
        PrintError("quarnel-tables export: %s\n", line.c_str());
        Write(TStream::Out, line);

        const std::string out = line + " 7\n" + line;
        const std::u16string outWide = wide + u" 7\n" + wide;
        const std::string err = "quarnel-tables export: " + line + "\n";
        const std::u16string errWide = u"quarnel-tables export: " + wide + u"\n";
        SCOPED_TRACE(std::string("console on out ") + (c.OutIsConsole ? "yes" : "no") + ", on err " +
                     (c.ErrIsConsole ? "yes" : "no"));
        EXPECT_EQ(fake.Shown[TStream::Out], c.OutIsConsole ? outWide : u"");
        EXPECT_EQ(fake.Bytes[TStream::Out], c.OutIsConsole ? "" : out);
        EXPECT_EQ(fake.Shown[TStream::Err], c.ErrIsConsole ? errWide : u"");
        EXPECT_EQ(fake.Bytes[TStream::Err], c.ErrIsConsole ? "" : err);
    }
}

// The pieces a console is handed: bounded, a surrogate pair never split, a
// short write continued from where the console stopped, a failed one ended.
TEST(ConsolePieces, AreBoundedKeepPairsWholeAndFollowWhatTheConsoleTook)
{
    const std::u16string plain(ConsolePiece * 2 + 5, u'字');
    std::u16string pairAtTheBorder(ConsolePiece - 1, u'a');
    pairAtTheBorder += u"\U0001F3AE\U0001F3AE";
    struct TCase {
        const char* Name;
        std::u16string Text;
        size_t TakesAtMost;  // the most the fake console takes in one call
        std::vector<size_t> Pieces;
    };
    const TCase cases[] = {
        {"short", u"剑士\r\n", ConsolePiece, {4}},
        {"long", plain, ConsolePiece, {ConsolePiece, ConsolePiece, 5}},
        {"a pair across the border", pairAtTheBorder, ConsolePiece, {ConsolePiece - 1, 4}},
        {"a console that takes less", u"abcdefg", 3, {7, 4, 1}},
    };
    for (const TCase& c : cases) {
        std::vector<size_t> pieces;
        std::u16string shown;
        const bool ok = WriteInPieces(c.Text, [&](std::u16string_view piece) {
            pieces.push_back(piece.size());
            const size_t taken = std::min(piece.size(), c.TakesAtMost);
            shown += piece.substr(0, taken);
            return taken;
        });
        EXPECT_TRUE(ok) << c.Name;
        EXPECT_EQ(shown, c.Text) << c.Name;
        EXPECT_EQ(pieces, c.Pieces) << c.Name;
    }
    // A console that takes nothing: the write stops, and says so.
    int calls = 0;
    EXPECT_FALSE(WriteInPieces(u"abc", [&](std::u16string_view) {
        ++calls;
        return size_t{0};
    }));
    EXPECT_EQ(calls, 1);
}

TEST(Utf16, DecodesUtf8AndReplacesWhatIsNoText)
{
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"", u""},
        {"a\x7F", u"a\x7F"},
        {"\xC3\xA9", u"\u00E9"},                // two bytes
        {"\xE5\xAD\x98\xE6\xA1\xA3", u"存档"},  // three
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},    // four, the last code point
        {"\xFF"
         "a",
         u"\uFFFDa"},  // no lead byte
        {"\xE5\xAD"
         "a",
         u"\uFFFD\uFFFDa"},                                 // ends early
        {"\xE5\xAD", u"\uFFFD\uFFFD"},                      // ends early at the end of the text
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\x80\xBF", u"\uFFFD\uFFFD"},                      // continuation bytes alone
    };
    for (const auto& [utf8, utf16] : cases)
        EXPECT_EQ(Utf16(utf8), utf16) << testing::PrintToString(utf8);
}

}  // namespace

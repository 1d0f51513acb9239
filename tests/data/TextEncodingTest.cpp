// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders of the encodings spreadsheets save CSV files in: the ends of
// each table (GB18030's two- and four-byte codes, the planes beyond the
// first; code page 950's first and last pairs and its euro sign), and the
// byte sequences that are no character and make a text not that encoding.

#include "data/TextEncoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(TextEncoding, DecodersReadTheEndsOfTheirTablesAndRefuseWhatIsNoCharacter)
{
    struct TCase {
        const char* Encoding;
        std::string Bytes;
        std::optional<std::string> Text;  // nothing: refused
    };
    const TCase cases[] = {
        {"gb18030", "a,\xB0\xA1", "a,啊"},                            // GB2312's first hanzi
        {"gb18030", "\x81\x40", "丂"},                                // GBK's first pair
        {"gb18030", "\xFE\x4F", "\xEF\xA8\xA9"},                      // a compatibility ideograph (U+FA29)
        {"gb18030", "\x80", "€"},                                     // code page 936's euro sign
        {"gb18030", "\xA2\xE3", "€"},                                 // GB18030's
        {"gb18030", std::string("\x81\x30\x81\x30", 4), "\xC2\x80"},  // the first four-byte code: U+0080
        {"gb18030", "\x84\x31\xA4\x39", "\xEF\xBF\xBF"},              // the last of the plane: U+FFFF
        {"gb18030", "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},          // U+10000
        {"gb18030", "\xE3\x32\x9A\x35", "\xF4\x8F\xBF\xBF"},          // U+10FFFF
        {"gb18030", "\xE3\x32\x9A\x36", std::nullopt},                // beyond Unicode
        {"gb18030", "\x84\x31\xA5\x30", std::nullopt},                // between the planes' ranges
        {"gb18030", "\xB0", std::nullopt},                            // a lead byte at the end
        {"gb18030", "\xB0\x20", std::nullopt},                        // no trail byte
        {"gb18030", "\xFF\xA1", std::nullopt},
        {"big5", "\xA4\x40,\xA1\x40", "一,\xE3\x80\x80"},  // the first hanzi; the ideographic space
        {"big5", "\xF9\xD5", "龘"},                        // Big5's last hanzi
        {"big5", "\xA3\xE1", "€"},                         // code page 950's euro sign
        {"big5", "\xA4\x80", std::nullopt},                // no Big5 trail byte
        {"big5", "\x80", std::nullopt},
        {"big5", "\xA4", std::nullopt},
        {"utf16le", std::string("a\0\x2C\0\x4A\x55", 6), "a,啊"},
        {"utf16be", std::string("\0a\xD8\x3D\xDE\x00", 6), "a\xF0\x9F\x98\x80"},  // a surrogate pair
        {"utf16le", std::string("\x00\xDC", 2), std::nullopt},                    // a lone low surrogate
        {"utf16le", std::string("a\0b", 3), std::nullopt},                        // an odd length
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Encoding << " " << testing::PrintToString(c.Bytes));
        const std::string encoding = c.Encoding;
        const std::optional<std::string> text = encoding == "gb18030" ? DecodeGb18030(c.Bytes)
                                                : encoding == "big5"  ? DecodeBig5(c.Bytes)
                                                                      : DecodeUtf16(c.Bytes, encoding == "utf16be");
        EXPECT_EQ(text, c.Text);
    }
}

TEST(TextEncoding, Utf8IsToldFromOtherTextsAndUtf16WithoutAMark)
{
    EXPECT_TRUE(IsUtf8("id,price\r\n05 匕首,100"));
    EXPECT_FALSE(IsUtf8("\xB0\xA1"));          // GBK
    EXPECT_FALSE(IsUtf8("\xC0\xAF"));          // an overlong "/"
    EXPECT_FALSE(IsUtf8("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(IsUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
    bool bigEndian = false;
    EXPECT_TRUE(LooksLikeUtf16(std::string("i\0d\0,\0p\0", 8), &bigEndian));
    EXPECT_FALSE(bigEndian);
    EXPECT_TRUE(LooksLikeUtf16(std::string("\0i\0d\0,\0p", 8), &bigEndian));
    EXPECT_TRUE(bigEndian);
    EXPECT_FALSE(LooksLikeUtf16("id,price", &bigEndian));
    EXPECT_FALSE(LooksLikeUtf16(std::string("id,\0price", 9), &bigEndian));
}

}  // namespace

// A patch's own text is shown in a terminal and a window: nothing in it may
// move the cursor, retitle the terminal or reverse the line, and a text in
// the code page of a Chinese Windows reads as Chinese.
TEST(TextEncoding, TextFromOutsideIsMadeFitToShow)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        size_t Max;
        std::string Shown;
    } const cases[] = {
        {"plain", "Balance mod v2", 100, "Balance mod v2"},
        {"escape sequences and a bell", "\x1b[2J\x1b]0;title\x07mod", 100, "[2J]0;titlemod"},
        {"line breaks and tabs are spaces", "one\r\ntwo\t\tthree\n", 100, "one two three"},
        {"C1 controls and direction marks",
         "a\xc2\x9b"
         "b\xe2\x80\xae"
         "c\xe2\x81\xa6"
         "d",
         100, "abcd"},
        {"GBK", "\xb2\xb9\xb6\xa1", 100, "补丁"},
        {"neither UTF-8 nor GB18030", "ok\xff\xfe", 100, "ok??"},
        {"cut on a character's end", "\xe8\xa1\xa5\xe4\xb8\x81", 4, "\xe8\xa1\xa5"},
        {"nothing but controls", "\x01\x02\n", 100, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ShowableText(c.Bytes, c.Max), c.Shown);
    }
}

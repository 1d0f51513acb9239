// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/TextEncoding.h"

#include "data/EncodingTables.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

using namespace encoding_tables;

// Does not check the point, so callers must pass neither a surrogate nor a value above 0x10FFFF.
// U+706B takes the three-byte branch and becomes E7 81 AB.
void AppendUtf8(std::string& out, uint32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// The next code point of well-formed UTF-8 at `at` (advanced); nothing for
// an ill-formed sequence (overlong forms, surrogates and points beyond
// U+10FFFF included).
std::optional<uint32_t> NextUtf8(std::string_view text, size_t& at)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    // Read without a bounds check: callers must ensure that `at` is less than text.size().
    const uint8_t first = byte(at);
    if (first < 0x80) {
        ++at;
        return first;
    }
    int length = 0;
    uint32_t point = 0;
    // The smallest point that needs this length. C0 80 carries point 0, below 0x80, and is refused
    // as overlong.
    uint32_t least = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2, point = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, point = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, point = first & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    // Checked before the loop so that byte() stays inside the text when a sequence is cut off at
    // the end.
    if (at + static_cast<size_t>(length) > text.size())
        return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const uint8_t next = byte(at + static_cast<size_t>(i));
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    // `at` moves only on success, so after a failure it still marks the start of the bad sequence.
    at += static_cast<size_t>(length);
    return point;
}

// A generated table's rows as code points, read once.
template <size_t Leads, size_t Trails>
const std::vector<uint16_t>& Expanded(const char* const (&rows)[Leads])
{
    // Built on the first call and kept per pair of Leads and Trails, not per `rows`: two tables of
    // equal dimensions would share the first one's points, so each needs dimensions of its own.
    static const std::vector<uint16_t> points = [&] {
        std::vector<uint16_t> all;
        all.reserve(Leads * Trails);
        for (const char* row : rows) {
            const std::string_view text(row);
            size_t at = 0;
            size_t count = 0;
            while (at < text.size() && count < Trails) {
                // An ill-formed sequence leaves `at` in place, so the rest of the row fills with
                // 0xFFFF until `count` ends the loop. Points are stored in 16 bits, so rows may
                // hold only characters up to U+FFFF.
                all.push_back(static_cast<uint16_t>(NextUtf8(text, at).value_or(0xFFFF)));
                ++count;
            }
            // Pads a short row, since the decoders find a point at lead * Trails + trail and need
            // every row equally long.
            all.resize(all.size() + (Trails - count), 0xFFFF);
        }
        return all;
    }();
    return points;
}

// Closes the gap at 0x7F: 0x7E gives 62, 0x80 gives 63 and 0xFE gives 189, the last of 190 trails.
int GbTrailIndex(uint8_t trail)
{
    if (trail >= 0x40 && trail <= 0x7E)
        return trail - 0x40;
    if (trail >= 0x80 && trail <= 0xFE)
        return trail - 0x80 + 0x3F;
    return -1;
}

// Trails come in two ranges: 0x7E gives 62, 0xA1 gives 63 and 0xFE gives 156, the last of 157.
int Big5TrailIndex(uint8_t trail)
{
    if (trail >= 0x40 && trail <= 0x7E)
        return trail - 0x40;
    if (trail >= 0xA1 && trail <= 0xFE)
        return trail - 0xA1 + 0x3F;
    return -1;
}

// The code point of GB18030's four-byte code of `index` in the Basic
// Multilingual Plane (0..39419).
uint32_t FourBytePoint(int index)
{
    int low = 0;
    int high = Gb18030FourByteRunCount - 1;
    while (low < high) {  // the last run starting at or before index
        // Rounded up so that the search ends: with low 4 and high 5, rounding down would give 4
        // and `low = middle` would change nothing.
        const int middle = (low + high + 1) / 2;
        if (Gb18030FourByteRuns[middle].Index <= index)
            low = middle;
        else
            high = middle - 1;
    }
    const TFourByteRun& run = Gb18030FourByteRuns[low];
    // Within a run, consecutive indexes are consecutive points, so the offset from the run's start
    // is enough.
    return static_cast<uint32_t>(run.Point + (index - run.Index));
}

// Lets the decoders record the offset of the failing code's lead byte and return nothing in one
// statement. The caller's variable is left alone on success.
std::optional<std::string> Failed(size_t* failedAt, size_t at)
{
    if (failedAt)
        *failedAt = at;
    return std::nullopt;
}

}  // namespace

// The end of the text and an ill-formed sequence both give nothing and leave `at` unchanged;
// comparing `at` with the size tells them apart.
std::optional<uint32_t> NextCodePoint(std::string_view text, size_t& at)
{
    if (at >= text.size())
        return std::nullopt;
    return NextUtf8(text, at);
}

bool IsUtf8(std::string_view bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        if (static_cast<uint8_t>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        if (!NextUtf8(bytes, at))
            return false;
    }
    return true;
}

std::optional<std::string> DecodeGb18030(std::string_view bytes, size_t* failedAt)
{
    const std::vector<uint16_t>& table = Expanded<GbLeadCount, GbTrailCount>(Gb18030Rows);
    std::string out;
    // Two bytes of a double-byte code usually become three bytes of UTF-8.
    out.reserve(bytes.size() * 3 / 2);
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    for (size_t at = 0; at < bytes.size();) {
        const uint8_t lead = byte(at);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        if (lead == 0x80) {  // code page 936's euro sign
            AppendUtf8(out, 0x20AC);
            ++at;
            continue;
        }
        if (lead == 0xFF || at + 1 >= bytes.size())
            return Failed(failedAt, at);
        const uint8_t second = byte(at + 1);
        // Two-byte trails start at 0x40, so a digit here settles that the code has four bytes.
        if (second >= 0x30 && second <= 0x39) {  // four bytes
            if (at + 3 >= bytes.size())
                return Failed(failedAt, at);
            const uint8_t third = byte(at + 2);
            const uint8_t fourth = byte(at + 3);
            if (third < 0x81 || third > 0xFE || fourth < 0x30 || fourth > 0x39)
                return Failed(failedAt, at);
            // The four bytes are digits of a mixed-radix number with bases 126, 10, 126 and 10: 81
            // 31 82 33 gives ((0 * 10 + 1) * 126 + 1) * 10 + 3 = 1273.
            const int index = (((lead - 0x81) * 10 + (second - 0x30)) * 126 + (third - 0x81)) * 10 + (fourth - 0x30);
            if (index < 39420) {
                AppendUtf8(out, FourBytePoint(index));
            } else {
                // Each lead covers 10 * 126 * 10 = 12600 codes, so U+10000 has index 15 * 12600 =
                // 189000. Indexes from 39420 to 188999 come out negative and are refused.
                const int beyond = index - (0x90 - 0x81) * 12600;  // from 90 30 81 30: U+10000 on
                if (beyond < 0 || beyond > 0x10FFFF - 0x10000)
                    return Failed(failedAt, at);
                AppendUtf8(out, 0x10000 + static_cast<uint32_t>(beyond));
            }
            at += 4;
            continue;
        }
        const int trail = GbTrailIndex(second);
        if (trail < 0)
            return Failed(failedAt, at);
        // 0x80 and 0xFF were handled above, so the lead is 0x81 to 0xFE and the row number cannot
        // be negative.
        const uint16_t point = table[static_cast<size_t>(lead - 0x81) * GbTrailCount + static_cast<size_t>(trail)];
        if (point == 0xFFFF)
            return Failed(failedAt, at);
        AppendUtf8(out, point);
        at += 2;
    }
    return out;
}

std::optional<std::string> DecodeBig5(std::string_view bytes, size_t* failedAt)
{
    const std::vector<uint16_t>& table = Expanded<Big5LeadCount, Big5TrailCount>(Big5Rows);
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<uint8_t>(bytes[at]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        // Unlike the GB18030 decoder, 0x80 is an error here, as is a lead byte with nothing after
        // it.
        if (lead == 0x80 || lead == 0xFF || at + 1 >= bytes.size())
            return Failed(failedAt, at);
        const int trail = Big5TrailIndex(static_cast<uint8_t>(bytes[at + 1]));
        if (trail < 0)
            return Failed(failedAt, at);
        const uint16_t point = table[static_cast<size_t>(lead - 0x81) * Big5TrailCount + static_cast<size_t>(trail)];
        if (point == 0xFFFF)
            return Failed(failedAt, at);
        AppendUtf8(out, point);
        at += 2;
    }
    return out;
}

std::optional<std::string> DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    // An even size also keeps unit() in bounds, since it reads the byte after its index. A byte
    // order mark is not removed but decoded to U+FEFF like any other unit.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto unit = [&](size_t i) {
        const auto a = static_cast<uint8_t>(bytes[i]);
        const auto b = static_cast<uint8_t>(bytes[i + 1]);
        return static_cast<uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size(); at += 2) {
        uint32_t point = unit(at);
        // A low surrogate is consumed together with its high one below, so one met here stands
        // alone.
        if (point >= 0xDC00 && point <= 0xDFFF)
            return std::nullopt;
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (at + 2 >= bytes.size())
                return std::nullopt;
            const uint32_t low = unit(at + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        AppendUtf8(out, point);
    }
    return out;
}

bool LooksLikeUtf16(std::string_view bytes, bool* bigEndian)
{
    if (bytes.size() < 4 || bytes.size() % 2 != 0)
        return false;
    size_t zeroEven = 0;
    size_t zeroOdd = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0')
            ++(i % 2 == 0 ? zeroEven : zeroOdd);
    const size_t units = bytes.size() / 2;
    // Most of a table is ASCII: in UTF-16LE the odd bytes are zero.
    if (zeroOdd * 2 > units && zeroEven * 8 < units) {
        *bigEndian = false;
        return true;
    }
    if (zeroEven * 2 > units && zeroOdd * 8 < units) {
        *bigEndian = true;
        return true;
    }
    return false;
}

std::string ShowableText(std::string_view bytes, size_t maxBytes)
{
    std::string text;
    if (IsUtf8(bytes)) {
        text.assign(bytes);
    } else if (std::optional<std::string> gb = DecodeGb18030(bytes)) {
        text = std::move(*gb);
    } else {
        // Neither encoding fits: ASCII is kept and each other byte becomes one question mark, so
        // the text is valid UTF-8 for the loop below.
        for (const char c : bytes)
            text += static_cast<uint8_t>(c) < 0x80 ? c : '?';
    }
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        const std::optional<uint32_t> code = NextCodePoint(text, at);
        if (!code)
            break;  // the text is UTF-8 by now; never loop on a sequence that is not
        std::string_view piece(text.data() + start, at - start);
        const uint32_t c = *code;
        if (c == '\n' || c == '\r' || c == '\t') {
            // A run of breaks and tabs becomes one space, and none at the start: "a\r\nb" gives "a
            // b". Ordinary spaces are not merged.
            if (out.empty() || out.back() == ' ')
                continue;
            piece = " ";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
                   (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C) {
            // Drops control characters and the marks that change writing direction, which could
            // reorder the message around the text.
            continue;
        }
        // Whole characters only: with maxBytes 4, two three-byte characters leave just the first.
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
    }
    // Runs after the cut, so a space left last by the limit goes too.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The encodings a spreadsheet program saves a CSV table in besides UTF-8:
// the code page of a Chinese Windows (GBK, a part of GB18030, in mainland
// Chinese; Big5 in Taiwan) for a plain "CSV" save, UTF-16 for "Unicode
// text". Each decoder turns the whole text into UTF-8, or gives nothing when
// a byte sequence is no character of its encoding: a text decodes cleanly
// or it is not taken as that encoding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

bool IsUtf8(std::string_view bytes);
// The code point of well-formed UTF-8 at `at`, which it moves past it;
// nothing (and `at` unmoved) for an ill-formed sequence.
std::optional<uint32_t> NextCodePoint(std::string_view text, size_t& at);

// GB18030, its two-byte part being GBK (code page 936, whose 0x80 is the
// euro sign, is read as well). *failedAt: where a text that does not decode
// stops being GB18030.
std::optional<std::string> DecodeGb18030(std::string_view bytes, size_t* failedAt = nullptr);
// Big5 as code page 950 has it.
std::optional<std::string> DecodeBig5(std::string_view bytes, size_t* failedAt = nullptr);
// UTF-16 of either byte order (without a byte-order mark at its start).
std::optional<std::string> DecodeUtf16(std::string_view bytes, bool bigEndian);

// Whether the bytes look like UTF-16 without a byte-order mark: of an even
// length, with a zero byte in every other position for most characters (a
// table's digits, commas and ids are ASCII). Sets *bigEndian.
bool LooksLikeUtf16(std::string_view bytes, bool* bigEndian);

// A text that comes with a file from outside (a patch's description), made
// fit to show in a window or a terminal: UTF-8 as it is, else GB18030 when
// it decodes as that, else its ASCII with every other byte as '?'; line
// breaks and tabs become spaces, every other control character (escape
// sequences, C1 controls, the marks that reverse a line's direction) is
// dropped, and it is cut to at most `maxBytes` bytes on a character's end.
std::string ShowableText(std::string_view bytes, size_t maxBytes);

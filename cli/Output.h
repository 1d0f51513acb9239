// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Standard output and error as quarnel-tables writes them: the program's
// text is UTF-8. A Windows console shows bytes in its code page (936, 65001
// or another), where Chinese names and paths become mojibake, so text for a
// console goes there as UTF-16 through WriteConsoleW; everywhere else (a
// file, a pipe, any terminal on POSIX) the bytes go out as they are.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

enum class TStream { Out, Err };

// Writes UTF-8 text to a stream, whole.
void Write(TStream stream, std::string_view utf8);

#if defined(__MINGW32__)
#define QUARNEL_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
#define QUARNEL_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define QUARNEL_PRINTF(f, a)
#endif
// printf to standard output / standard error, through Write.
void Print(const char* format, ...) QUARNEL_PRINTF(1, 2);
void PrintError(const char* format, ...) QUARNEL_PRINTF(1, 2);

// UTF-16 of UTF-8 text; a byte that starts no valid sequence (or ends one
// early) becomes U+FFFD, as consoles show it.
std::u16string Utf16(std::string_view utf8);

// Hands UTF-16 text to a console's writer in the pieces a console takes:
// at most ConsolePiece units at once, and never half of a surrogate pair,
// which a console would show as two unknown characters. The writer says how
// many units it took (0 when it failed); false when it took none.
inline constexpr size_t ConsolePiece = 8192;
bool WriteInPieces(std::u16string_view text, const std::function<size_t(std::u16string_view)>& write);

// The system under the layer. The program's own reaches the console and
// the C streams; a test puts a fake console in its place.
struct TOutputSystem {
    std::function<bool(TStream)> IsConsole;                     // Windows: GetConsoleMode on its handle
    std::function<bool(TStream, std::u16string_view)> Console;  // WriteConsoleW, all of it
    std::function<bool(TStream, std::string_view)> Bytes;       // the C stream, all of it
};
// Test seam: replaces the system under the layer; an empty one restores the
// program's own.
void SetOutputSystemForTests(TOutputSystem system);

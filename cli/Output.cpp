// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#ifdef _WIN32
#include "base/WindowsApi.h"
#endif

namespace {

// Carries the program's UTF-8 text to standard output or standard error. Print and PrintError
// format into a string and pass it to Write, which asks the current TOutputSystem whether the
// stream is a console. If it is, the text becomes UTF-16 and goes to Console; otherwise the bytes
// go to Bytes unchanged. Both streams share the one system held by System(), which
// SetOutputSystemForTests replaces.
std::FILE* StreamFile(TStream stream) { return stream == TStream::Out ? stdout : stderr; }

bool WriteBytes(TStream stream, std::string_view bytes)
{
    std::FILE* file = StreamFile(stream);
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

#ifdef _WIN32
HANDLE StreamHandle(TStream stream)
{
    return GetStdHandle(stream == TStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(TStream stream)
{
    DWORD mode = 0;
    // GetConsoleMode fails for a handle that is no console, so output redirected to a file or a
    // pipe is sent as bytes.
    return GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

bool WriteToConsole(TStream stream, std::u16string_view text)
{
    // What the C stream holds goes first, so that the order stays.
    std::fflush(StreamFile(stream));
    const HANDLE handle = StreamHandle(stream);
    return WriteInPieces(text, [handle](std::u16string_view piece) -> size_t {
        DWORD written = 0;
        if (!WriteConsoleW(handle, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr))
            return 0;
        return written;
    });
}
#endif

TOutputSystem OwnSystem()
{
    TOutputSystem system;
#ifdef _WIN32
    system.IsConsole = IsConsole;
    system.Console = WriteToConsole;
#else
    system.IsConsole = [](TStream) { return false; };
    system.Console = [](TStream, std::u16string_view) { return false; };
#endif
    system.Bytes = WriteBytes;
    return system;
}

TOutputSystem& System()
{
    // Built on the first call, so it is ready however early something is printed.
    static TOutputSystem system = OwnSystem();
    return system;
}

std::string Format(const char* format, std::va_list args)
{
    std::va_list again;
    // The measuring call below uses up args, so the call that writes needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    // A negative length means the format could not be applied; the result is then an empty string,
    // as for a length of 0.
    if (length > 0) {
        // One character more for the terminating zero that vsnprintf writes; the second resize
        // takes it off again.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace

std::u16string Utf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: one to three bytes give one unit, four bytes give two, and a bad byte
    // gives one.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The high bits of the first byte tell the length. A continuation byte (10xxxxxx) in this
        // place matches none of them and gets 0, which is invalid.
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        // Keeps the payload bits of the first byte; each later byte adds six. E5 8C 95 gives 0x5,
        // then 0x14C, then 0x5315, which is 匕.
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + static_cast<size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no text.
        constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= Least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so good text after a broken sequence is kept: E5 8C 41
            // becomes two U+FFFD and "A".
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // The 20 bits left are split in two halves of ten. U+1F600 leaves 0xF600, which gives
            // 0xD83D and 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += static_cast<size_t>(length);
    }
    return out;
}

bool WriteInPieces(std::u16string_view text, const std::function<size_t(std::u16string_view)>& write)
{
    while (!text.empty()) {
        size_t piece = std::min(text.size(), ConsolePiece);
        // Applies only when more text follows, so the piece is a full ConsolePiece and drops from
        // 8192 to 8191 units, never to 0.
        if (piece < text.size() && text[piece - 1] >= 0xD800 && text[piece - 1] <= 0xDBFF)
            --piece;  // the high surrogate goes with its low one
        const size_t written = write(text.substr(0, piece));
        // A writer may take less than the piece; the loop goes on from there. A count above the
        // piece is treated as a failure, since remove_prefix must not go past what was offered.
        if (written == 0 || written > piece)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

void Write(TStream stream, std::string_view utf8)
{
    if (utf8.empty())
        return;
    TOutputSystem& system = System();
    if (system.IsConsole(stream))
        system.Console(stream, Utf16(utf8));
    else
        system.Bytes(stream, utf8);
}

void Print(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Write(TStream::Out, text);
}

void PrintError(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    Write(TStream::Err, text);
}

void SetOutputSystemForTests(TOutputSystem system)
{
    // All three functions must be set, because Write calls them without checking; if one is
    // missing the program's own system comes back.
    System() = system.IsConsole && system.Console && system.Bytes ? std::move(system) : OwnSystem();
}

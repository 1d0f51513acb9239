// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

namespace {

std::string Utf8(const wchar_t* text)
{
    // The length leaves out the closing null, so the result holds none either. Zero is handled
    // apart because WideCharToMultiByte fails on it.
    const int length = static_cast<int>(wcslen(text));
    if (length == 0)
        return {};
    // The first call only counts bytes: 白 is one UTF-16 unit but three bytes in UTF-8.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char* argv[])
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Without the wide command line, main's own arguments are used as they came.
    if (!wide)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i)
        args.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return args;
}

void BinaryStandardOutput()
{
    // Flushed first, so text already buffered is still written in the old mode.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}
#else
std::vector<std::string> CommandLineArguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void BinaryStandardOutput() {}
#endif

std::filesystem::path ArgumentPath(const std::string& argument)
{
    // The char8_t string is what tells path that the bytes are UTF-8.
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

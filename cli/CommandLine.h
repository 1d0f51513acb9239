// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line as UTF-8, the same on every system. Windows hands a
// program's main() its arguments in the ANSI code page, where a folder named
// in Chinese arrives as question marks, so there they are read from the
// UTF-16 command line instead. A path named by an argument is made from the
// UTF-8 text explicitly: on Windows a plain std::string would be read in the
// ANSI code page again.

#include <filesystem>
#include <string>
#include <vector>

// The arguments after the program's name, as UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char* argv[]);

// Standard output as it is elsewhere: on Windows it starts in text mode,
// which would turn the CRLF line ends of a CSV table into CR CR LF.
void BinaryStandardOutput();

// The file or folder an argument names.
std::filesystem::path ArgumentPath(const std::string& argument);

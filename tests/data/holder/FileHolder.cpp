// SPDX-License-Identifier: GPL-3.0-or-later
// Holds a file open the way another program would, for the sharing tests:
//   file_holder exclusive PATH   read access, sharing nothing (an editor holding the file)
//   file_holder shared PATH      read access, letting others read (a reader)
//   file_holder scanner PATH     read access, letting others read, write and
//                                delete (a virus scan, a search indexer)
// Writes "1" to standard output once the file is held ("0" when it could not
// be opened), then keeps it until standard input is closed.

#include "base/WindowsApi.h"
#include <shellapi.h>

#include <cwchar>

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3)
        return 2;
    const DWORD share = std::wcscmp(argv[1], L"shared") == 0    ? FILE_SHARE_READ
                        : std::wcscmp(argv[1], L"scanner") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                                                : 0;
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(argv);

    const char held = file != INVALID_HANDLE_VALUE ? '1' : '0';
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &held, 1, &n, nullptr);
    char ignored;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &ignored, 1, &n, nullptr) && n > 0) {
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return 0;
}

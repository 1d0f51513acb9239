// SPDX-License-Identifier: GPL-3.0-or-later
// Writes demo files for a first look at the editor, without a game image at
// hand: a synthetic executable (EBOOT.BIN, ExecutableSize bytes of a pattern,
// no game content) and a disc image laid out like a game disc holding it.
// Both still have the shipped poach layout, so the first open converts them.
//
// Usage: quarnel-demo DIRECTORY

#include "tests/fixtures/ExeBuilder.h"
#include "tests/fixtures/IsoBuilder.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

int main(int argc, char* argv[])
{
    constexpr const char* Usage =
        "usage: %s DIRECTORY\n"
        "Writes EBOOT.BIN (a synthetic executable) and demo.iso (a disc image\n"
        "holding it) into DIRECTORY, creating it when needed.\n";
    const std::string_view argument = argc == 2 ? argv[1] : "";
    if (argument == "--help" || argument == "-h") {
        std::printf(Usage, argv[0]);
        return 0;
    }
    // An option is never taken for a folder name.
    if (argc != 2 || argument.empty() || argument.front() == '-') {
        std::fprintf(stderr, Usage, argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.string().c_str(), error.message().c_str());
        return 1;
    }

    fixtures::TExeImage exe;
    std::array<uint16_t, 48> pairs{};
    for (size_t entry = 0; entry < pairs.size(); ++entry)
        pairs[entry] =
            static_cast<uint16_t>(MakeWord(static_cast<uint8_t>(1 + entry), static_cast<uint8_t>(128 + entry)));
    exe.MakeUnconverted(pairs);

    const std::filesystem::path bare = dir / "EBOOT.BIN";
    const std::filesystem::path image = dir / "demo.iso";
    if (TStatus s = exe.WriteTo(bare); !s) {
        std::fprintf(stderr, "cannot write %s: %s\n", bare.string().c_str(), s.Reason().c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes(exe.Bytes().begin(), exe.Bytes().end());
    if (TStatus s = WriteUmdLikeImage(image, bytes); !s) {
        std::fprintf(stderr, "cannot write %s: %s\n", image.string().c_str(), s.Reason().c_str());
        return 1;
    }
    std::printf("%s\n%s\n", bare.string().c_str(), image.string().c_str());
    return 0;
}

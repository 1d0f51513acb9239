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
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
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
        pairs[entry] = static_cast<uint16_t>(MakeWord(static_cast<uint8_t>(1 + entry), static_cast<uint8_t>(128 + entry)));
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

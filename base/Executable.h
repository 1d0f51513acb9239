// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game executable as every layer knows it.

#include <cstdint>

// The size that identifies the game executable, bare or inside an image.
constexpr int64_t ExecutableSize = 3660260;

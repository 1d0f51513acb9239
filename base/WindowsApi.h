// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// windows.h as every file of this project includes it: without the min and
// max macros (which break std::min and std::numeric_limits<>::max) and
// without the rarely used parts of the API.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

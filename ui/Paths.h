// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where file paths cross between Qt and the core: QString on
// the window's side, std::filesystem::path on the core's. Both directions are
// lossless on every platform (UTF-16 on Windows, the file system's bytes,
// UTF-8, elsewhere), so CJK names and spaces survive the trip.

#include <QString>

#include <filesystem>

std::filesystem::path ToCorePath(const QString& path);
QString FromCorePath(const std::filesystem::path& path);

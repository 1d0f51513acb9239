// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Paths.h"

#include <QFile>

std::filesystem::path ToCorePath(const QString& path)
{
#ifdef _WIN32
    // The native character on Windows is wchar_t, so the wide string goes in without a narrow code
    // page that might lack some characters of the name.
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
#endif
}

QString FromCorePath(const std::filesystem::path& path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    // native() is the path's own string; QByteArray copies its bytes.
    const std::string& bytes = path.native();
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
#endif
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ReasonText.h"

#include <QCoreApplication>

QString ReasonText(const TStatus& status)
{
    const QString detail = QString::fromStdString(status.Reason());
    // A refusal's reason is already the program's own message.
    if (status.Refused())
        return detail;
    switch (status.Code()) {
    case TReason::PermissionDenied: return QCoreApplication::translate("ReasonText", "没有访问该文件的权限");
    case TReason::InUse: return QCoreApplication::translate("ReasonText", "文件正被其他程序使用");
    case TReason::NotFound: return QCoreApplication::translate("ReasonText", "找不到该文件");
    case TReason::ReadOnlyFileSystem: return QCoreApplication::translate("ReasonText", "文件位于只读的磁盘或文件系统上");
    case TReason::NoSpace: return QCoreApplication::translate("ReasonText", "磁盘空间不足");
    case TReason::IoError: return QCoreApplication::translate("ReasonText", "读写磁盘时发生输入/输出错误");
    case TReason::TooShort: return QCoreApplication::translate("ReasonText", "文件太短，不含完整的可执行文件");
    // The details of these are the core's English, for logs and the command
    // line; the window's text says what the user needs.
    case TReason::MalformedImage: return QCoreApplication::translate("ReasonText", "光盘映像的格式有误");
    case TReason::SizeChanged: return QCoreApplication::translate("ReasonText", "文件打开后大小已改变");
    case TReason::ChangedOnDisk: return QCoreApplication::translate("ReasonText", "文件中的数据已被其他程序修改");
    case TReason::JournalUnusable: return QCoreApplication::translate("ReasonText", "无法使用该文件的修改记录");
    case TReason::Other: break;
    }
    // Nothing of ours says it better than the system's own words.
    return QCoreApplication::translate("ReasonText", "其他错误（%1）").arg(detail);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ReasonText.h"

#include <QCoreApplication>

namespace {

QString RefusalText(const TStatus& status)
{
    const QString first = QString::number(status.FirstChange());
    const QString second = QString::number(status.SecondChange());
    switch (status.RefusalKind()) {
    case TRefusal::Own: break;
    case TRefusal::Stopped: return QCoreApplication::translate("ReasonText", "操作已中止，没有写入任何数据");
    case TRefusal::FilesHoldErrors:
        return QCoreApplication::translate("ReasonText", "表格文件中有错误，没有写入任何数据");
    case TRefusal::NoWorkbooks:
        return QCoreApplication::translate("ReasonText", "此版本不能读写 .xlsx 工作簿，请改用 CSV 文件所在的文件夹");
    case TRefusal::NothingToUndo: return QCoreApplication::translate("ReasonText", "没有可撤销的修改");
    case TRefusal::NothingToRedo: return QCoreApplication::translate("ReasonText", "没有可重做的修改");
    case TRefusal::ConversionIsNoEdit:
        return QCoreApplication::translate(
                   "ReasonText",
                   "#%1 是第一次打开时的转换，是编辑该文件的前提，不能撤销；只有“全部还原”能把文件恢复原样")
            .arg(first);
    case TRefusal::NotInEffect:
        return QCoreApplication::translate("ReasonText", "修改 #%1 不在生效中，无法撤销").arg(first);
    case TRefusal::NotUndone:
        return QCoreApplication::translate("ReasonText", "修改 #%1 没有被撤销，无法重做").arg(first);
    case TRefusal::UndoOverlapped:
        return QCoreApplication::translate("ReasonText",
                                           "修改 #%1 无法单独撤销：之后的修改 #%2 改写了相同的数据。请先撤销 #%2。")
            .arg(first, second);
    case TRefusal::RedoOverlapped:
        return QCoreApplication::translate("ReasonText",
                                           "修改 #%1 无法单独重做：之后的修改 #%2 改写了相同的数据。请先撤销 #%2。")
            .arg(first, second);
    case TRefusal::PatchOverFile:
        return QCoreApplication::translate("ReasonText", "补丁不能写在生成它的文件上，请换一个文件名");
    case TRefusal::PatchOverJournal:
        return QCoreApplication::translate("ReasonText", "补丁不能写在该文件的修改记录上，请换一个文件名");
    case TRefusal::PatchExists: return QCoreApplication::translate("ReasonText", "该位置已有同名文件，没有覆盖它");
    case TRefusal::FolderHoldsOtherFiles:
        return QCoreApplication::translate("ReasonText", "该文件夹中还有 %1 个其他文件，没有导出到这里").arg(first);
    case TRefusal::ConflictsOpen:
        return QCoreApplication::translate("ReasonText", "还有 %1 处冲突没有选择采用哪一方，没有写入任何数据")
            .arg(first);
    }
    // A page's own check: its reason is already the window's text.
    return QString::fromStdString(status.Reason());
}

}  // namespace

QString ReasonText(const TStatus& status)
{
    if (status.Refused())
        return RefusalText(status);
    const QString detail = QString::fromStdString(status.Reason());
    switch (status.Code()) {
    case TReason::PermissionDenied: return QCoreApplication::translate("ReasonText", "没有访问该文件的权限");
#ifdef _WIN32
    // There the holder is mostly a program the user did not start, which the
    // file layer has already waited for.
    case TReason::InUse:
        return QCoreApplication::translate(
            "ReasonText",
            "文件正被其他程序使用（通常是杀毒软件正在扫描、云同步正在上传，或该映像已装载为虚拟光驱：请弹出它）");
#else
    case TReason::InUse: return QCoreApplication::translate("ReasonText", "文件正被其他程序使用");
#endif
    case TReason::NotFound: return QCoreApplication::translate("ReasonText", "找不到该文件");
    case TReason::ReadOnlyFileSystem:
        return QCoreApplication::translate("ReasonText", "文件位于只读的磁盘或文件系统上");
    case TReason::NoSpace: return QCoreApplication::translate("ReasonText", "磁盘空间不足");
    case TReason::IoError: return QCoreApplication::translate("ReasonText", "读写磁盘时发生输入/输出错误");
    case TReason::TooShort: return QCoreApplication::translate("ReasonText", "文件太短，不含完整的可执行文件");
    // The details of these are the core's English, for logs and the command
    // line; the window's text says what the user needs.
    case TReason::MalformedImage: return QCoreApplication::translate("ReasonText", "光盘映像的格式有误");
    case TReason::SizeChanged: return QCoreApplication::translate("ReasonText", "文件打开后大小已改变");
    case TReason::ChangedOnDisk: return QCoreApplication::translate("ReasonText", "文件中的数据已被其他程序修改");
    case TReason::JournalUnusable: return QCoreApplication::translate("ReasonText", "无法使用该文件的修改记录");
    case TReason::NotRegularFile:
        return QCoreApplication::translate("ReasonText", "这不是普通文件（是文件夹、设备或符号链接）");
    case TReason::NameTooLong: return QCoreApplication::translate("ReasonText", "路径或文件名太长");
    case TReason::NotVerified:
        return QCoreApplication::translate("ReasonText", "写入后读回的数据与写入的不同，磁盘可能有故障");
    // What did not match (a checksum, a size) is the core's detail, shown with it.
    case TReason::PatchMismatch:
        return QCoreApplication::translate("ReasonText", "这个补丁是为另一个文件制作的（%1）").arg(detail);
    case TReason::MalformedPatch:
        return QCoreApplication::translate("ReasonText", "补丁文件已损坏或格式有误（%1）").arg(detail);
    case TReason::Other: break;
    }
    // A fault no code names: the detail is the system's own words (or the
    // core's, for a fault of the program itself), kept for a bug report.
    return QCoreApplication::translate("ReasonText", "其他错误（%1）").arg(detail);
}

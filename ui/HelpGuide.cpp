// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HelpGuide.h"

#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

// Builds the help window and puts it on screen, with text assembled from translated paragraphs.
// ShowFor looks for a guide the window already owns and makes one only when there is none. The
// constructor asks Text for the HTML once, so a guide keeps the language in effect when it was
// made. Text in turn gets each menu and button name through Command, from the same translations
// the window uses, so the guide follows their wording.
THelpGuide::THelpGuide(QWidget* parent) : QDialog(parent)
{
    setObjectName("HelpGuide");
    setWindowTitle(tr("使用说明"));
    auto* text = new QTextBrowser(this);
    text->setObjectName("GuideText");
    text->setOpenLinks(false);
    text->setHtml(Text());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    // The Close button has the reject role, so the box reports it as rejected. Closing only hides
    // the dialog, which stays a child of its window for ShowFor to find again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    resize(520, 460);
}

namespace {

// A command as the window names it, without its mnemonic: "打开(&O)" is 打开.
QString Command(const char* context, const char* caption)
{
    // The first alternative drops a whole "(&O)"; the second drops just the mark, so "&Open"
    // becomes "Open". A "&" before a space stays.
    static const QRegularExpression mnemonic(R"(\(&.\)|&(?=\S))");
    return QCoreApplication::translate(context, caption).remove(mnemonic);
}

}  // namespace

// Placeholders are filled after translation, so a translation may place %1 and %2 in another
// order.
QString THelpGuide::Text()
{
    // The commands by the names the menus and buttons give them.
    const QString file = Command("TMain", "文件(&S)");
    const QString edit = Command("TMain", "编辑(&E)");
    // One paragraph a topic, so that each is translated as a whole.
    const QString sections[] = {
        tr("<h3>打开文件</h3><p>%1 → %2（Ctrl+O）选择游戏的光盘映像（.iso）或游戏主程序本身"
           "（EBOOT.BIN，大小正好 3,660,260 字节，文件名不限）。也可以把文件拖到窗口上。"
           "本程序直接修改这个文件，不另存副本：请先自行备份。</p>")
            .arg(file, Command("TMain", "打开(&O)")),
        tr("<h3>修改与写入</h3><p>在左边的列表中选择一条记录，在右边修改它的数值，然后按“%1”"
           "（Alt+A 或 Ctrl+S）把这条记录写入文件；“%2”（Alt+R）重新显示文件中的数据。"
           "标题前的“*”表示还有没写入的修改。鼠标停在一个数值上时，提示会说明它的范围、"
           "文件中的值和它在文件中的位置。</p>")
            .arg(Command("TMain", "写入(&A)"), Command("TMain", "还原(&R)")),
        tr("<h3>撤销与重做</h3><p>%1 → %2（Ctrl+Z）撤销对文件的最后一次修改，%3（Ctrl+Y）"
           "再次做出它。一次写入、一次导入都是一步。关闭程序之后再打开，仍然可以撤销。</p>")
            .arg(edit, Command("TEditHistory", "撤销(&U)"), Command("TEditHistory", "重做(&R)")),
        tr("<h3>修改记录</h3><p>每次修改都先记在文件旁边的修改记录里（game.iso 的修改记录是 "
           "game.iso.quarnel-journal）。%1 → %2 列出所有修改，可以撤销其中任何一次，"
           "“%3”把文件恢复到本程序第一次修改它之前的样子。请让修改记录和文件待在一起："
           "删除它会失去这些记录，但不会撤销修改。</p>")
            .arg(file, Command("TEditHistory", "修改记录(&H)…"), Command("THistoryDialog", "全部还原")),
        tr("<h3>分享修改</h3><p>%1 → %2 把原始文件到现在的文件的所有修改写成一个 xdelta3 "
           "补丁（整个光盘映像的，或仅可执行文件的）。别人用 xdelta3 等补丁工具把它打到自己的原始文件上，"
           "就得到同样的修改，不必分享整个游戏。%3 和 %4 以表格交换数据。</p>")
            .arg(file, Command("TEditHistory", "导出补丁(&P)…"), Command("TTablesCommands", "导出表格(&T)…"),
                 Command("TTablesCommands", "导入表格(&I)…")),
        tr("<h3>应用别人的修改</h3><p>%1 → %2 读入别人的补丁（xdelta3、PPF、IPS、BPS）或修改集（CSV），"
           "按原始文件解读，逐项列出将要改变的字段；与您自己的修改冲突的地方由您选择采用哪一边，"
           "不想要的部分可以取消勾选。确认后作为一次修改写入，可以一次撤销。%3 列出自原始文件以来"
           "改过的每一个字段。</p>")
            .arg(file, Command("TApplyDialog", "应用补丁(&L)…"), Command("TApplyDialog", "与原始文件比较(&G)…")),
        tr("<p>随时按 F1 打开本说明。</p>"),
    };
    QString html;
    for (const QString& section : sections)
        html += section;
    return html;
}

void THelpGuide::ShowFor(QWidget* window)
{
    // Matches the object name set in the constructor; the two must stay the same, or every call
    // would make another guide. The window must not be null.
    auto* guide = window->findChild<THelpGuide*>("HelpGuide", Qt::FindDirectChildrenOnly);
    if (!guide) {
        guide = new THelpGuide(window);
        // Beside the window rather than over its form, where the screen has
        // room; on the screen in any case.
        QRect place(window->frameGeometry().topRight() + QPoint(8, 0), guide->size());
        if (const QScreen* screen = window->screen()) {
            const QRect free = screen->availableGeometry();
            // The size is cut first because the moves below depend on it. With a free area 1920
            // wide from 0, a 520-wide guide starting at 1807 ends at 2326, so it is moved to end
            // at 1911 and start at 1392.
            place.setSize(place.size().boundedTo(free.size() - QSize(16, 40)));
            place.moveRight(std::min(place.right(), free.right() - 8));
            place.moveBottom(std::min(place.bottom(), free.bottom() - 8));
            // Done last, so that the top left corner stays on the screen when the window itself
            // hangs over its left or upper edge.
            place.moveTopLeft(QPoint(std::max(place.left(), free.left()), std::max(place.top(), free.top())));
        }
        guide->resize(place.size());
        guide->move(place.topLeft());
    }
    // A guide that is already open may lie behind other windows, so it is raised too. Only a new
    // guide is placed; an old one stays where the user left it.
    guide->show();
    guide->raise();
    guide->activateWindow();
}

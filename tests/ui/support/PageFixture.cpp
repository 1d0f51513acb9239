#include "support/PageFixture.h"

#include "data/FileIO.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TOpenedExe::TOpenedExe(const fixtures::TExeImage& exe, TEdition edition) : Window(edition)
{
    file_ = Dir.Path("EBOOT.BIN");
    if (!exe.WriteTo(file_)) {
        qWarning("the executable could not be written");
        return;
    }
    Window.Open(file_);
    opened_ = Window.Main->Data() != nullptr && Window.Prompts->Messages.isEmpty();
    if (!opened_)
        qWarning("the executable did not open: %s", qPrintable(Window.Prompts->Messages.join(" | ")));
}

QStringList DifferingBytesOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                  int64_t from, int64_t count)
{
    QStringList outside;
    for (const QString& line : DifferingBytes(before, after)) {
        bool isPosition = false;
        const int64_t pos = line.section(':', 0, 0).toLongLong(&isPosition);
        if (!isPosition || pos < from || pos >= from + count)
            outside.append(line);
    }
    return outside;
}

TFailingWrites::TFailingWrites(const std::filesystem::path& file, int fault)
{
    if (fault >= 0) {
        PlanFileFault(static_cast<TFileFault>(fault));
        armed_ = true;
        return;
    }
    holder_ = ::open(file.c_str(), O_RDWR);
    armed_ = holder_ >= 0 && ::flock(holder_, LOCK_EX | LOCK_NB) == 0;
}

TFailingWrites::~TFailingWrites()
{
    ClearFileFaults();
    if (holder_ >= 0)
        ::close(holder_);
}

namespace {

QString Describe(const QWidget* widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return widget->metaObject()->className();
}

}  // namespace

QStringList LayoutFaults(const QWidget* panel)
{
    QList<const QWidget*> shown;
    for (const QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(panel))
            shown.append(child);
    QStringList faults;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (!panel->rect().contains(shown[i]->geometry()))
            faults.append(Describe(shown[i]) + " reaches outside");
        // A caption that needs more room than it has is cut. Labels and check
        // boxes say what they need; for push and tool buttons, whose size
        // hints hold a minimum width, the text and a little frame count.
        const QWidget* child = shown[i];
        int needed = 0;
        if (qobject_cast<const QLabel*>(child) || qobject_cast<const QCheckBox*>(child))
            needed = child->sizeHint().width();
        else if (auto* button = qobject_cast<const QAbstractButton*>(child))
            needed = button->fontMetrics().horizontalAdvance(button->text().remove('&')) + 6;
        if (needed > child->width() || (needed > 0 && child->fontMetrics().height() > child->height()))
            faults.append(Describe(shown[i]) + " is cut");
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                faults.append(Describe(shown[i]) + " overlaps " + Describe(shown[j]));
    }
    return faults;
}

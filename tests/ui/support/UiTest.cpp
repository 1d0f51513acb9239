// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/UiTest.h"

#include "ui/Controls.h"
#include "ui/Edition.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>

#include <set>

#include <fstream>
#include <random>

// Drives a real main window as a user would and measures what comes of it. The TWindow constructor
// moves the settings to temporary folders, installs the edition and builds the window around a
// TScriptedPrompts; its methods then send clicks and keys to named controls. When the program
// opens a dialog, the prompts take the answer from the front of a list, so a test has to fill the
// lists before the action that asks. The remaining functions inspect results: a file's bytes
// before and after, traces of file operations, and a form's layout, walked from container to
// container.
QString TScriptedPrompts::OpenFileName(QWidget*, const QString& filter, const QString& title)
{
    Filters.append(filter);
    Titles.append(title);
    if (FilesToOpen.isEmpty()) {
        qWarning("the open dialog was shown but the test gave no file");
        return {};
    }
    return FilesToOpen.takeFirst();
}

QString TScriptedPrompts::FolderName(QWidget*, const QString& title)
{
    Titles.append(title);
    if (FoldersToChoose.isEmpty()) {
        qWarning("the folder dialog was shown but the test gave no folder");
        return {};
    }
    return FoldersToChoose.takeFirst();
}

std::vector<TFileEvent> WithoutJournalOps(const std::vector<TFileEvent>& trace)
{
    std::vector<TFileEvent> ops;
    std::set<int> journal;  // the handles of the journal's opens
    for (const TFileEvent& event : trace) {
        // Only the open is matched by path; what follows is matched by its handle. The insertion
        // comes before the test below, so the journal's open is dropped as well.
        if (event.Kind == TFileEvent::Open && event.Path.string().find(".quarnel-journal") != std::string::npos)
            journal.insert(event.Handle);
        // Directory syncs and replaces are dropped whatever file they belong to.
        if (event.Kind == TFileEvent::SyncDirectory || event.Kind == TFileEvent::Replace || journal.count(event.Handle))
            continue;
        ops.push_back(event);
    }
    return ops;
}

QString TScriptedPrompts::SaveFileName(QWidget*, const QString& suggested, const QString& filter, const QString& title)
{
    Filters.append(filter);
    Titles.append(title);
    // The suggestion is only recorded. It is never used as the answer, so an empty FilesToSave
    // gives a null name, not the suggested one.
    SaveSuggestions.append(suggested);
    if (FilesToSave.isEmpty()) {
        qWarning("the save dialog was shown but the test gave no file");
        return {};
    }
    return FilesToSave.takeFirst();
}

std::optional<TTableFormat> TScriptedPrompts::TableFormat(QWidget*, bool, TTableFormat)
{
    return FormatsToChoose.isEmpty() ? std::optional(TTableFormat::CsvFolder) : FormatsToChoose.takeFirst();
}

void TScriptedPrompts::Inform(QWidget*, const QString& text) { Messages.append(text); }

// Each text goes into two lists: Messages keeps the order across all kinds, and the second list
// tells the kinds apart. Whatever is not Critical counts as a warning.
void TScriptedPrompts::ShowError(QWidget*, const QString& text, TErrorKind kind)
{
    Messages.append(text);
    (kind == TErrorKind::Critical ? Criticals : Warnings).append(text);
}

bool TScriptedPrompts::AskYesNo(QWidget*, const QString& text)
{
    Messages.append(text);
    // Counted before the answer is looked up, so a question without a scripted answer, which is
    // taken as No, still shows in the count.
    ++Questions;
    if (Answers.isEmpty()) {
        qWarning("a question was asked but the test gave no answer");
        return false;
    }
    return Answers.takeFirst();
}

QString TScriptedPrompts::AskText(QWidget*, const QString& label, const QString&)
{
    Messages.append(label);
    if (TextsToEnter.isEmpty()) {
        qWarning("a text was asked for but the test gave none");
        return {};
    }
    return TextsToEnter.takeFirst();
}

int TScriptedPrompts::AskChoice(QWidget*, const QString& text, const QStringList& choices)
{
    Messages.append(text);
    ChoicesOffered.append(choices);
    if (Choices.isEmpty()) {
        qWarning("a choice was asked for but the test gave none");
        return -1;
    }
    return Choices.takeFirst();
}

// These questions stay out of Messages, so a test that expects Messages to be empty is not
// disturbed by them, and a missing answer gives no warning.
TUnwrittenAnswer TScriptedPrompts::AskUnwritten(QWidget*, const QString& text)
{
    UnwrittenQuestions.append(text);
    return UnwrittenAnswers.isEmpty() ? TUnwrittenAnswer::Discard : UnwrittenAnswers.takeFirst();
}

TWindow::TWindow(TEdition edition) : Prompts(new TScriptedPrompts)
{
    // The window keeps settings (the recent files): the tests keep theirs in
    // a folder of this run, never in the user's own.
    static const bool isolated = [] {
        // Runs once in the process, at the first window, and before TMain is built:
        // QSettings::setPath has no effect on QSettings objects that already exist. The temporary
        // folders are static so that they last until the process ends, not just as long as one
        // window.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        static QTemporaryDir settings;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        // The user's data folder (name files) is a test folder too.
        QStandardPaths::setTestModeEnabled(true);
        static QTemporaryDir data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        qputenv("APPDATA", QDir::toNativeSeparators(data.path()).toLocal8Bit());
        return true;
    }();
    (void)isolated;
    // Installed before the window is built, so that TMain's constructor already runs with this
    // edition's texts and font.
    UseEdition(edition);
    Main = std::make_unique<TMain>(edition, Prompts);
    Main->show();
    if (!QTest::qWaitForWindowExposed(Main.get()))
        qWarning("the window was not exposed");
}

TWindow::~TWindow()
{
    // TMain was given the raw Prompts pointer, so it has to go first. Left to the unique_ptr, it
    // would be destroyed after this body, when the prompts are already deleted.
    Main.reset();
    delete Prompts;
}

void TWindow::Open(const std::filesystem::path& path)
{
    // Queued before the command runs, because the command's dialog takes it from the list. Paths
    // queued earlier are taken first.
    Prompts->FilesToOpen.append(QString::fromStdString(path.string()));
    Main->O1Click();
}

void TWindow::Click(const char* buttonName)
{
    auto* button = Find<QAbstractButton>(buttonName);
    if (!button)
        return;
    QTest::mouseClick(button, Qt::LeftButton);
}

void TWindow::Write() { Click("BtnWrite"); }

void TWindow::Restore() { Click("BtnRestore"); }

void TWindow::ShowPage(int index)
{
    auto* pages = Find<QTabWidget>("Pages");
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void TWindow::Trigger(const char* actionName)
{
    auto* action = Main->findChild<QAction*>(actionName);
    // QVERIFY2 records the failure and returns from this helper only; the calling test function
    // runs on. Unlike Find, the lookup above does not build the pages first.
    QVERIFY2(action, actionName);
    action->trigger();
}

void TWindow::ClickRow(const char* listName, int row)
{
    auto* list = Find<TListBox>(listName);
    if (!list)
        return;
    const QModelIndex index = list->model()->index(row, 0);
    // visualRect is relative to the viewport, so a row scrolled out of view would give a point
    // outside it and the click would miss. The click goes to the viewport because that is the
    // widget that receives an item view's mouse events.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

void TWindow::ChooseRow(const char* comboName, int row)
{
    auto* combo = Find<TComboList>(comboName);
    if (!combo)
        return;
    // What choosing a row in the drop-down does: the row becomes current and
    // the user's signal fires. (A combo the user can open has its rows.)
    combo->AttachRows();
    combo->setCurrentIndex(row);
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user.
    // Emitted by hand, it also fires when the row was already current.
    emit combo->activated(row);
}

void TWindow::ToggleRow(const char* checkListName, int row)
{
    auto* list = Find<TCheckList>(checkListName);
    if (!list)
        return;
    list->setFocus();
    // Space acts on the current row, so the row is made current before the key is sent. A key does
    // not depend on where the style draws the tick box.
    list->setCurrentRow(row);
    list->scrollToItem(list->item(row));
    QTest::keyClick(list->viewport(), Qt::Key_Space);
}

void TWindow::TypeValue(const char* upDownName, int value)
{
    auto* spinner = Find<TSpinner>(upDownName);
    if (!spinner)
        return;
    QLineEdit* edit = spinner->findChild<QLineEdit*>();
    edit->setFocus();
    // Typing replaces the selected text. Without the selection, the digits would be added to the
    // old value: 5 typed after 12 would read 125.
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value));
    // Tab takes the focus out of the field, and on losing focus a QLineEdit emits editingFinished.
    QTest::keyClick(edit, Qt::Key_Tab);
}

void UseEdition(TEdition edition) { InstallEdition(*qApp, edition); }

const char* EditionTag(TEdition edition) { return edition == TEdition::Simplified ? "zh-Hans" : "zh-Hant"; }

void AddEditionRows()
{
    QTest::addColumn<int>("edition");
    // The edition travels as an int, so a test casts it back to TEdition after fetching it.
    for (TEdition edition : {TEdition::Simplified, TEdition::Traditional})
        QTest::newRow(EditionTag(edition)) << int(edition);
}

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    QString dir = qEnvironmentVariable("QUARNEL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + ".png");
    widget->grab().save(path);
    return path;
}

namespace {

QString Describe(const QWidget* widget)
{
    const QString name = widget->objectName();
    // For example, a QPushButton named BtnWrite reads: QPushButton "BtnWrite".
    return QString("%1 \"%2\"").arg(widget->metaObject()->className(), name.isEmpty() ? QString("(unnamed)") : name);
}

// The widest text of the control, and the room it has for it.
bool TextFits(const QWidget* widget, QString* fault)
{
    const QFontMetrics metrics = widget->fontMetrics();
    // Writes the fault only on failure. A text exactly as wide as the room passes: 60 px in 60
    // fits, 61 does not.
    auto check = [&](const QString& text, int room) {
        const int needed = metrics.horizontalAdvance(text);
        if (needed > room) {
            *fault = QString("%1: \"%2\" needs %3 px, has %4").arg(Describe(widget), text).arg(needed).arg(room);
            return false;
        }
        return true;
    };
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().isEmpty() || check(label->text(), label->contentsRect().width());
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        QString text = button->text();
        // The ampersand marks the shortcut letter and is not drawn, so it must not count towards
        // the width. A button 75 px wide then leaves 67 for its caption.
        text.remove('&');
        return check(text, button->width() - 8);
    }
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
        // The arrow and the frame take about 24 pixels.
        for (int row = 0; row < combo->count(); ++row)
            if (!check(combo->itemText(row), combo->width() - 24))
                return false;
        return true;
    }
    if (auto* list = qobject_cast<const TCheckList*>(widget)) {
        // The room the style leaves for a row's text: from where the text
        // starts beside the tick box to the end of the row's grid cell (wider
        // text runs into the next column), less the text margins on both
        // sides. Trailing ideographic spaces are part of some texts: they
        // show nothing, but unless the list cuts its texts they still make
        // the text elided. Every row must lie inside the list, not in a
        // column beyond its right edge.
        const int textMargin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        for (int row = 0; row < list->count(); ++row) {
            const QRect cell = list->visualItemRect(list->item(row));
            QStyleOptionViewItem option;
            option.initFrom(list);
            // Narrowed to the grid cell because the item's own rectangle can be wider than its
            // column.
            option.rect = QRect(cell.topLeft(), QSize(std::min(cell.width(), list->gridSize().width()), cell.height()));
            option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            option.text = list->item(row)->text();
            option.checkState = list->item(row)->checkState();
            const QRect textRect = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
            // QRect::right() is the last pixel inside, hence the + 1. With a cell from 0 to 99,
            // text starting at 20 and a margin of 3, the room is 99 + 1 - 20 - 6 = 74.
            const int room = option.rect.right() + 1 - textRect.left() - 2 * textMargin;
            QString text = option.text;
            while (list->textElideMode() == Qt::ElideNone && text.endsWith(QChar(0x3000)))
                text.chop(1);
            if (!check(text, room))
                return false;
            if (!list->viewport()->rect().contains(cell)) {
                *fault = QString("%1: row %2 lies outside the list").arg(Describe(widget)).arg(row);
                return false;
            }
        }
        if (list->FittingHeight() > list->height()) {
            *fault = QString("%1: %2 px high, its rows need %3")
                         .arg(Describe(widget))
                         .arg(list->height())
                         .arg(list->FittingHeight());
            return false;
        }
    }
    // Reached by check lists that passed and by kinds of widget not measured above, which count as
    // fitting.
    return true;
}

bool IsContainer(const QWidget* widget)
{
    // The class name must be exactly QWidget, while TPage also matches through its subclasses.
    // Other widgets are checked as single controls and their children are not looked into.
    return qstrcmp(widget->metaObject()->className(), "QWidget") == 0 || widget->inherits("TPage");
}

void CollectLayoutFaults(QWidget* container, QStringList& faults)
{
    QList<QWidget*> controls;
    // isHidden is true only for widgets hidden explicitly. isVisible would also be false for
    // controls on a tab page that is not in front, and their faults would go unseen.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !child->isHidden())
            controls.append(child);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        if (!container->rect().contains(control->geometry()))
            faults.append(QString("%1 sticks out of %2").arg(Describe(control), Describe(container)));
        // Starting at i + 1 reports each pair once. Controls that merely touch do not intersect:
        // one covering pixels 0 to 9 and one starting at 10 are fine.
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            if (control->geometry().intersects(controls[j]->geometry()))
                faults.append(QString("%1 overlaps %2").arg(Describe(control), Describe(controls[j])));
        QString fault;
        if (!TextFits(control, &fault))
            faults.append(fault);
        if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
            for (int page = 0; page < tabs->count(); ++page) {
                // Pages are reached through widget(), since they are not direct children of the
                // tab widget. A page that is itself a control, such as a list, gets only the text
                // check.
                QWidget* sheet = tabs->widget(page);
                QString sheetFault;
                if (IsContainer(sheet))
                    CollectLayoutFaults(sheet, faults);
                else if (!TextFits(sheet, &sheetFault))
                    faults.append(sheetFault);
            }
            for (int page = 0; page < tabs->count(); ++page)
                if (tabs->tabBar()->tabRect(page).right() > tabs->width())
                    faults.append(QString("%1: tab %2 is cut").arg(Describe(tabs)).arg(page));
        } else if (IsContainer(control)) {
            CollectLayoutFaults(control, faults);
        }
    }
}

}  // namespace

QStringList LayoutFaults(QWidget* form)
{
    QStringList faults;
    // The form is taken as a container whatever its class; only what lies inside it is checked.
    CollectLayoutFaults(form, faults);
    return faults;
}

TTempDir::TTempDir()
{
    std::random_device random;
    // The random suffix keeps test programs running at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("quarnel-ui-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
}

TTempDir::~TTempDir()
{
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do. A file still held open may leave the directory behind.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<uint8_t> LoadFileBytes(const std::filesystem::path& path)
{
    // Binary mode keeps Windows from translating line ends, and the stream buffer iterators do not
    // skip white space. A file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QStringList DifferingBytes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)
{
    QStringList lines;
    // Comes first and has no position before a colon, so DifferingBytesOutside always keeps it.
    // Only the common length is compared after it: sizes 10 and 12 give "size 10->12" and a
    // comparison of bytes 0 to 9.
    if (before.size() != after.size())
        lines.append(QString("size %1->%2").arg(before.size()).arg(after.size()));
    const size_t n = std::min(before.size(), after.size());
    // The position is decimal and the values are two-digit hexadecimal: 10 becoming 255 at
    // position 16 reads "16:0a->ff". The functions that filter by range parse the part before the
    // first colon, so the format must stay in step with them.
    for (size_t i = 0; i < n; ++i)
        if (before[i] != after[i])
            lines.append(
                QString("%1:%2->%3").arg(i).arg(before[i], 2, 16, QChar('0')).arg(after[i], 2, 16, QChar('0')));
    return lines;
}

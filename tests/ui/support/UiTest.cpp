#include "support/UiTest.h"

#include "ui/Controls.h"
#include "ui/Edition.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>

#include <fstream>
#include <random>

QString TScriptedPrompts::OpenFileName(QWidget*)
{
    if (FilesToOpen.isEmpty()) {
        qWarning("the open dialog was shown but the test gave no file");
        return {};
    }
    return FilesToOpen.takeFirst();
}

void TScriptedPrompts::Inform(QWidget*, const QString& text) { Messages.append(text); }

bool TScriptedPrompts::AskYesNo(QWidget*, const QString& text)
{
    Messages.append(text);
    ++Questions;
    if (Answers.isEmpty()) {
        qWarning("a question was asked but the test gave no answer");
        return false;
    }
    return Answers.takeFirst();
}

TWindow::TWindow(TEdition edition) : Prompts(new TScriptedPrompts)
{
    UseEdition(edition);
    Main = std::make_unique<TMain>(edition, Prompts);
    Main->show();
    if (!QTest::qWaitForWindowExposed(Main.get()))
        qWarning("the window was not exposed");
}

TWindow::~TWindow()
{
    Main.reset();
    delete Prompts;
}

void TWindow::Open(const std::filesystem::path& path)
{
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

void TWindow::ClickRow(const char* listName, int row)
{
    auto* list = Find<TListBox>(listName);
    if (!list)
        return;
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

void TWindow::ChooseRow(const char* comboName, int row)
{
    auto* combo = Find<TComboList>(comboName);
    if (!combo)
        return;
    // What choosing a row in the drop-down does: the row becomes current and
    // the user's signal fires.
    combo->setCurrentIndex(row);
    emit combo->activated(row);
}

void TWindow::ToggleRow(const char* checkListName, int row)
{
    auto* list = Find<TCheckList>(checkListName);
    if (!list)
        return;
    list->setFocus();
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
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value));
    QTest::keyClick(edit, Qt::Key_Tab);
}

void UseEdition(TEdition edition) { InstallEdition(*qApp, edition); }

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

TTempDir::TTempDir()
{
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("quarnel-ui-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
}

TTempDir::~TTempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<uint8_t> LoadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QStringList DifferingBytes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)
{
    QStringList lines;
    if (before.size() != after.size())
        lines.append(QString("size %1->%2").arg(before.size()).arg(after.size()));
    const size_t n = std::min(before.size(), after.size());
    for (size_t i = 0; i < n; ++i)
        if (before[i] != after[i])
            lines.append(QString("%1:%2->%3").arg(i).arg(before[i], 2, 16, QChar('0')).arg(after[i], 2, 16, QChar('0')));
    return lines;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of the window tests.

#include "base/FileIO.h"
#include "data/Names.h"
#include "ui/MainFrm.h"
#include "ui/Prompts.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <memory>

// Dialogs answered by the test: each open dialog takes the next path (an
// empty one cancels), each Yes/No question the next answer; every text shown
// is recorded.
class TScriptedPrompts : public TPrompts {
public:
    QStringList FilesToOpen;
    QStringList FoldersToChoose;  // each folder dialog takes the next; an empty one cancels
    QStringList FilesToSave;      // each save dialog takes the next (an empty one cancels)
    QStringList SaveSuggestions;  // what each save dialog suggested
    QList<bool> Answers;
    QStringList Messages;   // every Inform, ShowError and AskYesNo text, in order
    QStringList Warnings;   // the texts of ShowError with a warning, in order
    QStringList Criticals;  // and with the critical icon
    int Questions = 0;      // how many Yes/No questions were asked

    QStringList TextsToEnter;  // each AskText takes the next; a null string cancels
    // Each table format dialog takes the next; nothing cancels. An empty list
    // chooses CSV, as the dialog does first.
    QList<std::optional<TTableFormat>> FormatsToChoose;
    QStringList Filters;                // the filter of each open and save dialog, in order
    QStringList Titles;                 // the title of each open, save and folder dialog, in order
    QList<int> Choices;                 // each AskChoice takes the next (-1 cancels)
    QList<QStringList> ChoicesOffered;  // the choices of each AskChoice
    // Each question about unwritten edits takes the next answer; without one
    // the edits are dropped, as before there was a question.
    QList<TUnwrittenAnswer> UnwrittenAnswers;
    QStringList UnwrittenQuestions;  // the text of each such question

    QString OpenFileName(QWidget* parent, const QString& filter = QString(), const QString& title = QString()) override;
    QString FolderName(QWidget* parent, const QString& title = QString()) override;
    QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter = QString(),
                         const QString& title = QString()) override;
    int AskChoice(QWidget* parent, const QString& text, const QStringList& choices) override;
    std::optional<TTableFormat> TableFormat(QWidget* parent, bool import, TTableFormat current) override;
    void Inform(QWidget* parent, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text, TErrorKind kind) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    QString AskText(QWidget* parent, const QString& label, const QString& current) override;
    TUnwrittenAnswer AskUnwritten(QWidget* parent, const QString& text) override;
};

// A main window of an edition with scripted dialogs, shown offscreen.
struct TWindow {
    explicit TWindow(TEdition edition = TEdition::Simplified);
    ~TWindow();

    TScriptedPrompts* Prompts;  // owned by the test, outlives Main
    std::unique_ptr<TMain> Main;

    // Opens a file through the menu command, answering the dialog with path.
    void Open(const std::filesystem::path& path);
    // The named child; fails the test (returns nullptr) when there is none.
    template <typename T>
    T* Find(const char* name) const
    {
        T* widget = Main->findChild<T*>(QString::fromLatin1(name));
        if (!widget) {
            // Pages build their controls when first needed; a test may reach
            // for one before the user would have.
            Main->BuildAllPages();
            widget = Main->findChild<T*>(QString::fromLatin1(name));
        }
        if (!widget)
            qWarning("no child named %s of the expected type", name);
        return widget;
    }
    void Click(const char* buttonName);  // a real mouse click on a button
    void Write();                        // clicks BtnWrite
    void Restore();                      // clicks BtnRestore
    void ShowPage(int index);            // clicks the page's tab
    // Clicks a row of a list box, as the user would.
    void ClickRow(const char* listName, int row);
    // Chooses a row of a drop-down list, as the user would (activated fires).
    void ChooseRow(const char* comboName, int row);
    // Toggles a row of a check list, as the user would (click on its box).
    void ToggleRow(const char* checkListName, int row);
    // Types a value into a spinner's edit, as the user would.
    void TypeValue(const char* upDownName, int value);
    void Trigger(const char* actionName);  // triggers the window's action
};

// A trace of the file layer without the change journal's operations (from
// its open, the only one that may create a file, to its close).
std::vector<TFileEvent> WithoutJournalOps(const std::vector<TFileEvent>& trace);

// Installs an edition's texts and font on the running application.
void UseEdition(TEdition edition);

// An edition's tag in test rows and screenshot names: "zh-Hans", "zh-Hant".
const char* EditionTag(TEdition edition);
// A test's data of one int column, "edition", with a row for each edition.
void AddEditionRows();

// Saves a picture of a widget under $QUARNEL_SCREENSHOT_DIR (or the temp
// directory) as name.png and returns its path.
QString SaveScreenshot(QWidget* widget, const QString& name);

// What a person would see wrong in a fixed form: controls that overlap one
// another or stick out of their container, captions, buttons, combo rows and
// check-list rows too wide for their control. Looks into plain containers
// (panels, pages) and every page of an inner page control. One line a fault;
// empty when the form is clean.
QStringList LayoutFaults(QWidget* form);

// A fresh temporary directory for one test's files, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

private:
    std::filesystem::path dir_;
};

// Whole-file comparison helpers.
std::vector<uint8_t> LoadFileBytes(const std::filesystem::path& path);
// The byte positions at which two equally long files differ, as "pos:old->new" lines (empty when equal).
QStringList DifferingBytes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);

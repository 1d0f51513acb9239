#pragma once
// The dialogs of the window, behind one seam so that tests can answer them.

#include <QString>

class QWidget;

class TPrompts {
public:
    virtual ~TPrompts() = default;
    // The file-open dialog: no filter, existing files only. Empty when cancelled.
    virtual QString OpenFileName(QWidget* parent) = 0;
    // The file-save dialog, starting at `suggested`; asks before replacing a
    // file. Empty when cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& suggested) = 0;
    // A message box with an empty title and an OK button.
    virtual void Inform(QWidget* parent, const QString& text) = 0;
    // A message box with an empty title and Yes/No buttons; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
};

// The real dialogs.
class TDialogPrompts : public TPrompts {
public:
    QString OpenFileName(QWidget* parent) override;
    QString SaveFileName(QWidget* parent, const QString& suggested) override;
    void Inform(QWidget* parent, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
};

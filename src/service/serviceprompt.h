#pragma once
// The message boxes of the service program. On screen they are Qt message
// boxes; in an unattended run (tests, scripts) each text goes to standard
// error and the box is answered with its default.

#include "core/prompt.h"

#include <QPointer>
#include <QWidget>

namespace hl {

class TServiceMessageBoxes : public IPrompt {
public:
    explicit TServiceMessageBoxes(QWidget* parent = nullptr)
        : fParent(parent)
    {
    }
    void ShowMessage(const QString& text, TPromptKind kind) override;
    TPromptAnswer Question(const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;

private:
    QPointer<QWidget> fParent;
};

class TUnattendedPrompt : public IPrompt {
public:
    void ShowMessage(const QString& text, TPromptKind kind) override;
    // The first button offered is the default.
    TPromptAnswer Question(const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind) override;
    // Keeps the default value and confirms it.
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
};

// True when HLSERVICE_UNATTENDED is set to 1.
bool IsUnattendedRun();
// Writes one line to standard error at once.
void WriteStdErrLine(const QString& line);

} // namespace hl

#pragma once
// The program's message boxes, questions and input boxes on screen.

#include "core/prompt.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace hl {

class TQtPrompt : public IPrompt {
public:
    explicit TQtPrompt(QWidget* parent = nullptr)
        : fParent(parent)
    {
    }
    // The window the boxes belong to (the login window before the main window shows).
    void SetParent(QWidget* parent) { fParent = parent; }

    void ShowMessage(const QString& text, TPromptKind kind = TPromptKind::Information) override;
    // Opens a help topic; without it questions offer no "Help" button.
    void SetHelpHandler(std::function<void(const QString&)> showHelp) { fShowHelp = std::move(showHelp); }

    // The first button offered is the default. "Help" opens the topic and
    // keeps the question open.
    TPromptAnswer Question(const QString& text, const QList<TPromptAnswer>& buttons,
        TPromptKind kind = TPromptKind::Confirmation) override;
    TPromptAnswer Question(
        const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind, const QString& helpTopic) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;

private:
    QWidget* Parent() const;
    QPointer<QWidget> fParent;
    std::function<void(const QString&)> fShowHelp;
};

} // namespace hl

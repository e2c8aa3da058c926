#pragma once
// The program's message boxes, questions and input boxes on screen.

#include "core/prompt.h"

#include <QPointer>
#include <QWidget>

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
    // The first button offered is the default.
    TPromptAnswer Question(const QString& text, const QList<TPromptAnswer>& buttons,
        TPromptKind kind = TPromptKind::Confirmation) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;

private:
    QWidget* Parent() const;
    QPointer<QWidget> fParent;
};

} // namespace hl

#pragma once
// Every message box, question and input box goes through this interface, so
// tests script the answers and read the texts.

#include <QString>
#include <QStringList>

namespace hl {

enum class TPromptKind { Information, Warning, Error, Confirmation };
enum class TPromptAnswer { Ok, Cancel, Yes, No, Abort, Retry, Ignore, All };

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // A message with only an OK button.
    virtual void ShowMessage(const QString& text, TPromptKind kind = TPromptKind::Information) = 0;
    // A question; buttons are the answers offered, the result is the one chosen.
    virtual TPromptAnswer Question(
        const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind = TPromptKind::Confirmation)
        = 0;
    // The same with a help topic: a "Help" button opens it and leaves the
    // question open. A prompt without help asks the plain question.
    virtual TPromptAnswer Question(
        const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind, const QString& helpTopic)
    {
        (void)helpTopic;
        return Question(text, buttons, kind);
    }
    // Returns false when cancelled; value holds the default and receives the input.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
};

} // namespace hl

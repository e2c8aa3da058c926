/*
 * Implements the two prompt back ends. TServiceMessageBoxes shows a modal QMessageBox or
 * QInputDialog over the optional parent widget and maps the pressed button back to a
 * TPromptAnswer. TUnattendedPrompt writes each text as one tagged line to standard error and
 * returns the first offered answer or the unchanged value. IsUnattendedRun reads the environment
 * switch that chooses between them, and WriteStdErrLine is the output path that the unattended
 * prompts share.
 */
#include "service/serviceprompt.h"

#include "core/promptbox.h"
#include "service/servicetexts.h"

#include <QInputDialog>
#include <QMessageBox>

#include <cstdio>

namespace hl {

namespace {

    // Question compares the result of exec with this same mapping, so each offered answer must map
    // to a distinct button for the reverse lookup to find it.
    QMessageBox::StandardButton ToButton(TPromptAnswer a) { return PromptBoxButton<QMessageBox>(a); }
    QMessageBox::Icon ToIcon(TPromptKind kind) { return PromptBoxIcon<QMessageBox>(kind); }

    // The tag written before each unattended line; a value outside the four kinds leaves the
    // switch and gets "Message".
    const char* KindName(TPromptKind kind)
    {
        switch (kind) {
        case TPromptKind::Information:
            return "Information";
        case TPromptKind::Warning:
            return "Warning";
        case TPromptKind::Error:
            return "Error";
        case TPromptKind::Confirmation:
            return "Confirmation";
        }
        return "Message";
    }

} // namespace

void TServiceMessageBoxes::ShowMessage(const QString& text, TPromptKind kind)
{
    QMessageBox box(ToIcon(kind), svctext::sAppTitle, text, QMessageBox::Ok, fParent);
    box.exec();
}

TPromptAnswer TServiceMessageBoxes::Question(const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind)
{
    QMessageBox box(ToIcon(kind), svctext::sAppTitle, text, QMessageBox::NoButton, fParent);
    for (TPromptAnswer a : buttons)
        box.addButton(ToButton(a));
    // The first answer offered becomes the default button, the same choice that TUnattendedPrompt
    // makes without asking.
    if (!buttons.isEmpty())
        box.setDefaultButton(ToButton(buttons.first()));
    const int result = box.exec();
    // exec returns the code of the standard button that was pressed, and the offered answers are
    // scanned to map it back; a code that matches none of them is read as Cancel, even when Cancel
    // was not offered.
    for (TPromptAnswer a : buttons)
        if (result == ToButton(a))
            return a;
    return TPromptAnswer::Cancel;
}

bool TServiceMessageBoxes::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(fParent, caption, prompt, QLineEdit::Normal, value, &ok);
    // On Cancel the caller's value is left as it was; only an accepted dialog overwrites it.
    if (ok)
        value = text;
    return ok;
}

void TUnattendedPrompt::ShowMessage(const QString& text, TPromptKind kind)
{
    WriteStdErrLine(QStringLiteral("[%1] %2").arg(QLatin1String(KindName(kind)), text));
}

TPromptAnswer TUnattendedPrompt::Question(const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind)
{
    WriteStdErrLine(QStringLiteral("[%1] %2").arg(QLatin1String(KindName(kind)), text));
    // With no buttons offered, Ok is returned.
    return buttons.isEmpty() ? TPromptAnswer::Ok : buttons.first();
}

bool TUnattendedPrompt::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    // The default value is echoed and accepted unchanged, so the caller goes on as if the user had
    // confirmed it.
    WriteStdErrLine(QStringLiteral("[Input] %1: %2 = %3").arg(caption, prompt, value));
    return true;
}

// Only the exact string "1" counts; any other value, or an unset variable, means the on-screen
// boxes.
bool IsUnattendedRun() { return qEnvironmentVariable("HLSERVICE_UNATTENDED") == QLatin1String("1"); }

void WriteStdErrLine(const QString& line)
{
    // The line is encoded with the local 8-bit codec, and the stream is flushed at once, so each
    // line reaches the console even if the process ends right after it.
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace hl

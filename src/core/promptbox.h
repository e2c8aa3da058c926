#pragma once
// The buttons and icons of a message box for IPrompt's answers and kinds,
// shared by the message boxes of both programs. Core has no widgets, so the
// box type is a parameter: the callers name QMessageBox.

#include "core/prompt.h"

namespace hl {

template <typename Box> typename Box::StandardButton PromptBoxButton(TPromptAnswer answer)
{
    switch (answer) {
    case TPromptAnswer::Ok:
        return Box::Ok;
    case TPromptAnswer::Cancel:
        return Box::Cancel;
    case TPromptAnswer::Yes:
        return Box::Yes;
    case TPromptAnswer::No:
        return Box::No;
    case TPromptAnswer::Abort:
        return Box::Abort;
    case TPromptAnswer::Retry:
        return Box::Retry;
    case TPromptAnswer::Ignore:
        return Box::Ignore;
    case TPromptAnswer::All:
        return Box::YesToAll;
    }
    return Box::Ok;
}

template <typename Box> typename Box::Icon PromptBoxIcon(TPromptKind kind)
{
    switch (kind) {
    case TPromptKind::Information:
        return Box::Information;
    case TPromptKind::Warning:
        return Box::Warning;
    case TPromptKind::Error:
        return Box::Critical;
    case TPromptKind::Confirmation:
        return Box::Question;
    }
    return Box::NoIcon;
}

} // namespace hl

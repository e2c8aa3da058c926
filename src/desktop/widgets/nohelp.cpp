/*
 * Returns a help handler that ignores its topic and holds prompt by reference, so prompt must
 * outlive it.
 */
#include "desktop/widgets/nohelp.h"

#include "core/prompt.h"

namespace hl {

std::function<void(const QString& topic)> NoHelpPages(IPrompt& prompt)
{
    return [&prompt](const QString&) { prompt.ShowMessage(nohelptexts::NoHelpPages, TPromptKind::Information); };
}

} // namespace hl

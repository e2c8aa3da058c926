#pragma once
// Help as this program has it: no help pages come with it, so every place
// where the user asks for help (the Help menu, F1, the Help buttons) says so
// instead of doing nothing.

#include <QString>

#include <functional>

namespace hl {

class IPrompt;

namespace nohelptexts {
    inline const QString NoHelpPages = QStringLiteral(
        "No help pages come with this version of Horalog.\nThe windows and their messages are all the help there is.");
} // namespace nohelptexts

// A help handler for a topic that tells the user there are no help pages.
std::function<void(const QString& topic)> NoHelpPages(IPrompt& prompt);

} // namespace hl

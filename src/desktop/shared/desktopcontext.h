#pragma once
// What the desktop program's windows share for a run: the data stores (and
// through them the data module and the settings), the prompt that asks and
// tells the user, and the clock. Forms, editors, dialogs and pages take it
// instead of each of these one by one; it only refers to what the start-up
// owns, so it is cheap to pass. Something more that all of them need goes
// here; what one window alone needs stays with that window.

namespace hl {

class IClock;
class IPrompt;
class TDataStores;

struct TDesktopContext {
    TDataStores& Stores;
    IPrompt& Prompt;
    const IClock& Clock;
};

} // namespace hl

#pragma once
// The main window's "Copy to clipboard" items handed to the clipboard wizard.

namespace hl {

class TDataStores;
class TFormMain;
struct TClipboardOptions;

// options live as long as the program run; the pages must exist already.
void WireClipboard(TFormMain& form, TDataStores& stores, TClipboardOptions& options);

} // namespace hl

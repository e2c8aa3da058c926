/*
 * Texts of the print and export dialog, shared by its source files as inline constants.
 */
#pragma once
// The print and export dialog's texts.

#include <QString>

namespace hl::formprinttexts {

inline const QString Print = QStringLiteral("Print");
inline const QString Export = QStringLiteral("Export");
inline const QString ActionPrint = QStringLiteral("&Print");
inline const QString ActionExport = QStringLiteral("&Export");
// The cost handlers also compare combo text with this value to recognise the "All" entry.
inline const QString All = QStringLiteral("All");
// Format with two %d: WritePanels fills in the current page, then the page count.
inline const QString PageOf = QStringLiteral("Page %d of %d");
inline const QString NoBudget = QStringLiteral("There is no budget defined for this cost center folder");
inline const QString HelpPrint = QStringLiteral("print.htm");
inline const QString HelpExport = QStringLiteral("export.htm");

} // namespace hl::formprinttexts

/*
 * Defines the export wizard's texts as inline variables, so every file that includes this header
 * shares one definition of each.
 */
#pragma once
// Captions of the clipboard export wizard.

#include <QString>

namespace hl::ClipboardText {

inline const QString kWindow = QStringLiteral("Data export in clip board");
inline const QString kTimeFormat = QStringLiteral("Time Format");
inline const QString kHoursMinutes = QStringLiteral("Hours and minutes (hh:mm)");
inline const QString kHoursDecimal = QStringLiteral("Hours in floating point (hh.hh)");
inline const QString kSeparator = QStringLiteral("Column separator character");
// Four separator names stored as plain C strings, in a fixed order.
inline const char* const kSeparators[] = { "Tab", "Comma", "Semilicon", "Space" };
inline const QString kTree = QStringLiteral("Cost center tree");
// Four layout names for the cost-centre tree export, also stored as C strings.
inline const char* const kLayouts[] = { "List of cost center", "List of cost center with direcotry path",
    "Table of cost center directory", "Table of cost center directory with hierarchy indent" };
inline const QString kTitleLine = QStringLiteral("Export Title line");
inline const QString kSelectColumn = QStringLiteral("Select column");
// Uses "\r\n" line breaks inside the message.
inline const QString kNoData = QStringLiteral("There are no data for the export in the\r\nclip board!");
inline const QString kHelp = QStringLiteral("&Help");
inline const QString kBack = QStringLiteral("< back");
inline const QString kGoOn = QStringLiteral("Go on >");
inline const QString kClose = QStringLiteral("Close");
inline const QString kCancel = QStringLiteral("Cancel");
// %1 and %2 are numbered placeholders in QString's arg style; the caller fills them in order.
inline const QString kFinish
    = QStringLiteral("Yet your %1 are copied into the clipboard.\r\nNow you can use this %2 in other\r\napplications.");

} // namespace hl::ClipboardText

#pragma once
// Pieces the master-data editors share: named controls, a typing limit that
// keeps stored texts whole, the debug sync-id field, input colours and the
// modal showing over the main window.

#include "platform/trimmedtext.h"

#include <QPalette>
#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace hl {

QLineEdit* NamedLineEdit(QWidget* parent, const char* name);
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text);
QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text);

// Typing stops at maxLength; a longer text set by code is shown and kept
// whole (and may be shortened by the user), where setMaxLength would cut it.
void LimitTyping(QLineEdit* edit, int maxLength);
// Sets a stored text whole, however long, into a field limited above.
void SetEditText(QLineEdit* edit, const QString& text);

// The sync id differs from the record's: the field turns salmon.
void WatchSidField(QLineEdit* edit, std::function<QString()> recordSid);

void SetInputColour(QWidget* w, QPalette::ColorRole role);

// Shows the dialog modally over the middle of the main window; its result.
int ExecCentredOn(QDialog& dialog, QWidget* mainWindow);

} // namespace hl

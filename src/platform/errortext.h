#pragma once
// The text of a failure as the user and the log are shown it.

#include <QString>

#include <exception>

namespace hl {

// Every exception of this program carries its whole message in what() as
// UTF-8 (the exception classes build it with QString::toStdString), so the
// text reads the same as the message it was raised with, umlauts included.
inline QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace hl

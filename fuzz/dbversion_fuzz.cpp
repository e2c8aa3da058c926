// libFuzzer target of the reading of a database's stored version text, which
// comes from whatever file the user points the program at. An input is the
// text in UTF-8. Whatever it holds, the answer is refused or a version that
// reads back as the very text, whose number (thousandths, held at the largest
// int) never says older or newer than the exact comparison does; the user's
// locale changes nothing, and white space around a text is never a version.
#include "core/dbcandidate.h"

#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<int> version = hl::DatabaseVersionTimes1000(text);
    if (version) {
        Require(*version >= 0);
        const std::optional<hl::TDBVersionNumber> parsed = hl::ParseDBVersionText(text);
        Require(parsed && parsed->Text() == text);
        const int known = hl::KnownDBVersion().Times1000();
        const int exact = parsed->Compare(hl::KnownDBVersion());
        Require(*version >= known || exact < 0);
        Require(*version <= known || exact > 0);
    }
    Require(!hl::DatabaseVersionTimes1000(QStringLiteral(" \t") + text + QStringLiteral("\r\n")));
    // A comma for the decimal point in the user's locale reads nothing else.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<int> german = hl::DatabaseVersionTimes1000(text);
    QLocale::setDefault(QLocale::c());
    Require(german == version);
    return 0;
}

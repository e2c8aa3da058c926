// libFuzzer target of the reading of a database's stored version text, which
// comes from whatever file the user points the program at. An input is the
// text in UTF-8. Whatever it holds, the answer is refused or a version in the
// range a database can carry that reads back as the very text; the user's
// locale changes nothing, and white space around a text is never a version.
#include "core/dbcandidate.h"

#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The largest version accepted, in thousandths.
constexpr long long kLargestTimes1000 = 1000LL * 1000 * 1000;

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
        Require(*version >= 0 && *version <= kLargestTimes1000);
        Require(hl::ParseDBVersionText(text)->Text() == text);
    }
    Require(!hl::DatabaseVersionTimes1000(QStringLiteral(" \t") + text + QStringLiteral("\r\n")));
    // A comma for the decimal point in the user's locale reads nothing else.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<int> german = hl::DatabaseVersionTimes1000(text);
    QLocale::setDefault(QLocale::c());
    Require(german == version);
    return 0;
}

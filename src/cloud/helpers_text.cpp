// The cloud client's checks of e-mail addresses and passwords, its log and
// thread helpers, comma texts, document paths and language names.
#include "cloud/helpers.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>

namespace hl {

namespace {

    // Membership in a fixed set. Other punctuation, such as '+', '-', '=' and the space, is not in
    // it, so those characters count for no class in IsPasswordPolicyFulfilled.
    bool IsSpecialPasswordChar(QChar c)
    {
        static const QString kSpecial = QStringLiteral("!\"#$%&'()*,./:;<>?@[\\]^_{|}~");
        return kSpecial.contains(c);
    }

    // One row of the code-to-name table. Both texts are static literals.
    struct TLanguage {
        const char* code;
        const char* name;
    };

    // Codes are lower case, which matches the lower-casing in GetLanguageInEnglishFromCode. Names
    // are read as UTF-8 when the lookup table is built.
    const TLanguage kLanguages[] = {
        { "af", "Afrikaans" },
        { "am", "Amharic" },
        { "ar", "Arabic" },
        { "arn", "Mapudungun" },
        { "as", "Assamese" },
        { "az", "Azeri" },
        { "ba", "Bashkir" },
        { "be", "Belarusian" },
        { "bg", "Bulgarian" },
        { "bn", "Bengali" },
        { "bo", "Tibetan" },
        { "br", "Breton" },
        { "bs", "Bosnian" },
        { "ca", "Catalan" },
        { "co", "Corsican" },
        { "cs", "Czech" },
        { "cy", "Welsh" },
        { "da", "Danish" },
        { "de", "German" },
        { "dsb", "Lower Sorbian" },
        { "dv", "Divehi" },
        { "el", "Greek" },
        { "en", "English" },
        { "es", "Spanish" },
        { "et", "Estonian" },
        { "eu", "Basque" },
        { "fa", "Persian" },
        { "fi", "Finnish" },
        { "fil", "Filipino" },
        { "fo", "Faroese" },
        { "fr", "French" },
        { "fy", "Frisian" },
        { "ga", "Irish" },
        { "gd", "Scottish Gaelic" },
        { "gl", "Galician" },
        { "gsw", "Alsatian" },
        { "gu", "Gujarati" },
        { "ha", "Hausa" },
        { "he", "Hebrew" },
        { "hi", "Hindi" },
        { "hr", "Croatian" },
        { "hsb", "Upper Sorbian" },
        { "hu", "Hungarian" },
        { "hy", "Armenian" },
        { "id", "Indonesian" },
        { "ig", "Igbo" },
        { "ii", "Yi" },
        { "is", "Icelandic" },
        { "it", "Italian" },
        { "iu", "Inuktitut" },
        { "ja", "Japanese" },
        { "ka", "Georgian" },
        { "kk", "Kazakh" },
        { "kl", "Greenlandic" },
        { "km", "Khmer" },
        { "kn", "Kannada" },
        { "ko", "Korean" },
        { "kok", "Konkani" },
        { "ky", "Kyrgyz" },
        { "la", "Latin" },
        { "lb", "Luxembourgish" },
        { "li", "Limburgan" },
        { "lo", "Lao" },
        { "ln", "Lingala" },
        { "lt", "Lithuanian" },
        { "lu", "Luba-Katanga" },
        { "lv", "Latvian" },
        { "mi", "Maori" },
        { "mk", "Macedonian" },
        { "ml", "Malayalam" },
        { "mn", "Mongolian" },
        { "moh", "Mohawk" },
        { "mr", "Marathi" },
        { "ms", "Malay" },
        { "mt", "Maltese" },
        { "my", "Burmese" },
        { "nb", "Norwegian (Bokm\xC3\xA5l)" },
        { "ne", "Nepali" },
        { "nl", "Dutch" },
        { "nn", "Norwegian (Nynorsk)" },
        { "no", "Norwegian" },
        { "nso", "Sesotho" },
        { "oc", "Occitan" },
        { "or", "Odia" },
        { "pa", "Punjabi" },
        { "pl", "Polish" },
        { "prs", "Dari" },
        { "ps", "Pashto" },
        { "pt", "Portuguese" },
        { "quc", "K'iche" },
        { "quz", "Quechua" },
        { "rm", "Romansh" },
        { "ro", "Romanian" },
        { "ru", "Russian" },
        { "rw", "Kinyarwanda" },
        { "sa", "Sanskrit" },
        { "sah", "Yakut" },
        { "se", "Sami (Northern)" },
        { "si", "Sinhala" },
        { "sk", "Slovak" },
        { "sl", "Slovenian" },
        { "sma", "Sami (Southern)" },
        { "smj", "Sami (Lule)" },
        { "smn", "Sami (Inari)" },
        { "sms", "Sami (Skolt)" },
        { "sr", "Serbian" },
        { "sv", "Swedish" },
        { "sw", "Kiswahili" },
        { "syr", "Syriac" },
        { "ta", "Tamil" },
        { "te", "Telugu" },
        { "tg", "Tajik" },
        { "th", "Thai" },
        { "tk", "Turkmen" },
        { "tn", "Setswana" },
        { "tr", "Turkish" },
        { "tt", "Tatar" },
        { "tzm", "Tamazight" },
        { "ug", "Uyghur" },
        { "uk", "Ukrainian" },
        { "ur", "Urdu" },
        { "uz", "Uzbek" },
        { "vi", "Vietnamese" },
        { "wo", "Wolof" },
        { "xh", "isiXhosa" },
        { "yo", "Yoruba" },
        { "zh", "Chinese" },
        { "zu", "isiZulu" },
    };

    // Slash and backslash both separate path elements in every helper below.
    bool IsPathDelim(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

    // Empty elements are dropped, so repeated, leading and trailing delimiters vanish: "a//b\c/"
    // gives ["a","b","c"], and an empty path gives an empty list.
    QStringList SplitPath(const QString& path)
    {
        QStringList parts;
        QString part;
        for (QChar c : path) {
            if (IsPathDelim(c)) {
                if (!part.isEmpty())
                    parts << part;
                part.clear();
            } else {
                part += c;
            }
        }
        if (!part.isEmpty())
            parts << part;
        return parts;
    }

    // Returns the index of the last slash or backslash, or -1 when there is none.
    qsizetype LastDelim(const QString& path)
    {
        for (qsizetype i = path.size() - 1; i >= 0; --i)
            if (IsPathDelim(path.at(i)))
                return i;
        return -1;
    }

} // namespace

// ---- Checks ----------------------------------------------------------------

bool TFirebaseHelpers::IsEMailAdress(const QString& eMail)
{
    // Local-part characters are codes 33 to 255 without the listed specials, so the local part
    // admits nothing beyond Latin-1.
    const auto isAtom = [](QChar c) {
        const ushort u = c.unicode();
        if (u < 33 || u > 255)
            return false;
        return !QStringLiteral("()<>@,;:\\/\".[]").contains(c);
    };
    // Inside quotes, every code up to 254 is allowed except the quote, CR and backslash; the
    // backslash is handled by the escape state.
    const auto isQuotedText = [](QChar c) {
        const ushort u = c.unicode();
        return u <= 254 && c != QLatin1Char('"') && c != QLatin1Char('\r') && c != QLatin1Char('\\');
    };
    int state = 0;
    int labels = 1;
    const qsizetype len = eMail.size();
    for (qsizetype i = 0; i < len; ++i) {
        const QChar c = eMail.at(i);
        switch (state) {
        case 0:
        case 5:
            if (isAtom(c))
                state = 1;
            else if (c == QLatin1Char('"'))
                state = 2;
            else
                return false;
            break;
        case 1:
            if (c == QLatin1Char('@'))
                state = 6;
            else if (c == QLatin1Char('.'))
                state = 5;
            else if (!isAtom(c))
                return false;
            break;
        case 2:
            if (c == QLatin1Char('\\'))
                state = 3;
            else if (c == QLatin1Char('"'))
                state = 4;
            else if (!isQuotedText(c))
                return false;
            break;
        case 3:
            // Any character after a backslash is taken literally, including a quote.
            state = 2;
            break;
        case 4:
            if (c == QLatin1Char('@'))
                state = 6;
            else if (c == QLatin1Char('.'))
                state = 5;
            else
                return false;
            break;
        case 6:
            if (c.isLetter())
                state = 7;
            else
                return false;
            break;
        case 7:
            // A dot starts a new label, which must again begin with a letter, so "a@ex..com" fails
            // on the second dot.
            if (c == QLatin1Char('.')) {
                state = 6;
                ++labels;
            } else if (c == QLatin1Char('-')) {
                state = 8;
            } else if (!c.isLetter() && !c.isDigit()) {
                return i == len - 1 && labels >= 2;
            }
            break;
        case 8:
            // A run of hyphens must be followed by a letter or digit, so a label cannot end in a
            // hyphen: "a@ex-.com" fails on the dot.
            if (c.isLetter() || c.isDigit())
                state = 7;
            else if (c != QLatin1Char('-'))
                return false;
            break;
        default:
            return false;
        }
    }
    // An empty text stays in state 0 and fails. "a@localhost" ends in state 7 with one label and
    // fails.
    return state == 7 && labels >= 2;
}

bool TFirebaseHelpers::IsPasswordPolicyFulfilled(
    const QString& password, const TPasswordPolicy& policy, int minPasswordLength, int maxPasswordLength)
{
    // Lengths count UTF-16 code units, and both bounds are inclusive.
    if (password.size() < minPasswordLength || password.size() > maxPasswordLength)
        return false;
    bool digit = false, lower = false, upper = false, special = false;
    for (QChar c : password) {
        // The else chain puts each character in at most one class, tested in this order: digit,
        // lower, upper, then the special set.
        if (c.isDigit())
            digit = true;
        else if (c.isLower())
            lower = true;
        else if (c.isUpper())
            upper = true;
        else if (IsSpecialPasswordChar(c))
            special = true;
    }
    // A requirement missing from the policy is ignored, so an empty policy checks only the length.
    // For example, "Abc1" passes with RequireUpperCase and RequireNumericChar, and fails once
    // RequireSpecialChar is added.
    return (!policy.count(RequireUpperCase) || upper) && (!policy.count(RequireLowerCase) || lower)
        && (!policy.count(RequireNumericChar) || digit) && (!policy.count(RequireSpecialChar) || special);
}

// ---- Logging and the application --------------------------------------------

void TFirebaseHelpers::Log(const QString& msg)
{
    // Nothing is written while no application object exists or while it is shutting down.
    if (AppIsTerminated())
        return;
    // noquote prints the text without the quotes qDebug would otherwise add around a QString.
    qDebug().noquote() << msg;
}

// Formats first and then goes through Log, so it is silent in the same cases as Log.
void TFirebaseHelpers::LogFmt(const QString& msg, const QVariantList& args) { Log(FormatText(msg, args)); }

bool TFirebaseHelpers::AppIsTerminated()
{
    // True before an application object exists, as well as during shutdown.
    return QCoreApplication::instance() == nullptr || QCoreApplication::closingDown();
}

void TFirebaseHelpers::SleepAndMessageLoop(int sleepInMs)
{
    // Pending events are handled once, before the sleep; events that arrive during the sleep wait
    // for the next call. Zero or a negative time skips the sleep.
    QCoreApplication::processEvents();
    if (sleepInMs > 0)
        QThread::msleep(static_cast<unsigned long>(sleepInMs));
}

bool TFirebaseHelpers::IsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // False when no application object exists, because there is then no main thread to compare
    // with.
    return app != nullptr && QThread::currentThread() == app->thread();
}

QString TFirebaseHelpers::GetPlatform() { return QStringLiteral("Win32"); }

QString TFirebaseHelpers::GetConfigAndPlatform() { return QStringLiteral("Release Build/") + GetPlatform(); }

// ---- Texts and paths -------------------------------------------------------

QString TFirebaseHelpers::ArrStrToCommaStr(const QStringList& arr) { return arr.join(QLatin1Char(',')); }

// Each element is quoted and its inner quotes are doubled: a and b"c give "a","b""c". An empty
// list gives an empty text.
QString TFirebaseHelpers::ArrStrToQuotedCommaStr(const QStringList& arr)
{
    QStringList quoted;
    quoted.reserve(arr.size());
    for (const QString& s : arr) {
        QString q = s;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        quoted << QLatin1Char('"') + q + QLatin1Char('"');
    }
    return quoted.join(QLatin1Char(','));
}

QStringList TFirebaseHelpers::FirestorePath(const QString& path)
{
    QString p = path;
    if (!p.isEmpty() && IsPathDelim(p.at(0)))
        p.remove(0, 1);
    return SplitPath(p);
}

QString TFirebaseHelpers::GetLanguageInEnglishFromCode(const QString& code)
{
    // A function-local static, so it is built once, on the first call, mapping each code to its
    // name.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto& l : kLanguages)
            t.insert(QString::fromLatin1(l.code), QString::fromUtf8(l.name));
        return t;
    }();
    const auto it = table.constFind(code.toLower());
    // An unknown code comes back in its original case with a question mark added: "XX" gives
    // "XX?".
    return it != table.constEnd() ? *it : code + QLatin1Char('?');
}

// Removes at most one delimiter at each end: "//a/" gives "/a".
QString TFirestorePath::TrimStartAndEndPathDelimiters(const QString& path)
{
    QString p = path;
    if (!p.isEmpty() && IsPathDelim(p.at(0)))
        p.remove(0, 1);
    if (!p.isEmpty() && IsPathDelim(p.at(p.size() - 1)))
        p.chop(1);
    return p;
}

// After the trimming, SplitPath also drops every empty element, so the result holds no empty
// parts.
QStringList TFirestorePath::ConvertToDocPath(const QString& path)
{
    return SplitPath(TrimStartAndEndPathDelimiters(path));
}

// Each element gets a leading slash: ["c","d"] gives "/c/d". An empty list gives an empty text.
QString TFirestorePath::GetDocPath(const QStringList& params)
{
    QString out;
    for (const QString& p : params)
        out += QLatin1Char('/') + p;
    return out;
}

// Trace "/users/u1/posts/": trimming gives "users/u1/posts", the last delimiter is at index 8, and
// the result is "posts". Without a delimiter, the whole trimmed text is returned.
QString TFirestorePath::ExtractLastCollection(const QString& path)
{
    const QString p = TrimStartAndEndPathDelimiters(path);
    const qsizetype pos = LastDelim(p);
    return pos < 0 ? p : p.mid(pos + 1);
}

// Uses the same trimming and search as ExtractLastCollection: "/users/u1/posts/" gives
// ["users","u1"], and a text without a delimiter gives an empty list.
QStringList TFirestorePath::DocPathWithoutLastCollection(const QString& path)
{
    const QString p = TrimStartAndEndPathDelimiters(path);
    const qsizetype pos = LastDelim(p);
    return pos < 0 ? QStringList() : ConvertToDocPath(p.left(pos));
}

// Only delimiters that remain after one is trimmed from each end count: "/a/" gives false, while
// "//a" and "a/b" give true.
bool TFirestorePath::ContainsPathDelim(const QString& path)
{
    return LastDelim(TrimStartAndEndPathDelimiters(path)) >= 0;
}

} // namespace hl

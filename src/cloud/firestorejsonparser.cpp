// Reading JSON text into a tree, strictly: one value and nothing after it,
// with a bound on the nesting.
#include "cloud/firestorejson.h"

#include "cloud/firestorejson_internal.h"

#include <utility>

namespace hl {

namespace {

    // ParseValue refuses a depth above this; the top value has depth 0 and each enclosing object
    // or array adds one, so values down to depth 512 are accepted and the next level fails.
    constexpr int kMaxDepth = 512; // guards the recursion against hostile input

} // namespace

namespace FirestoreJsonInternal {

    // Checks the JSON number grammar: an optional minus, then either a lone 0 or a run of digits,
    // then an optional fraction with at least one digit, then an optional exponent with an
    // optional sign and at least one digit, and nothing left over. Examples: "-0.5e+3" passes,
    // "1." and "" fail, and "01" fails because i stops at 1.
    bool IsValidNumberText(const QString& s)
    {
        int i = 0;
        const int n = s.size();
        // The lambda checks its own bounds, so the steps below may test a position past the end
        // without reading outside the string.
        auto digit = [&](int k) { return k < n && s[k] >= u'0' && s[k] <= u'9'; };
        if (i < n && s[i] == u'-')
            ++i;
        if (!digit(i))
            return false;
        // A leading zero is the whole integer part, so for "012" the scan stops at index 1 and the
        // final check fails.
        if (s[i] == u'0')
            ++i;
        else
            while (digit(i))
                ++i;
        if (i < n && s[i] == u'.') {
            ++i;
            if (!digit(i))
                return false;
            while (digit(i))
                ++i;
        }
        if (i < n && (s[i] == u'e' || s[i] == u'E')) {
            ++i;
            if (i < n && (s[i] == u'+' || s[i] == u'-'))
                ++i;
            if (!digit(i))
                return false;
            while (digit(i))
                ++i;
        }
        return i == n;
    }

} // namespace FirestoreJsonInternal

using namespace FirestoreJsonInternal;

// --- parser ---------------------------------------------------------------

class TJsonParser {
public:
    explicit TJsonParser(const QString& text)
        : fText(text)
    {
    }

    // Whitespace may come before and after the value. Any other text after it is an error: for "1
    // 2", fPos ends at 2 while the size is 3.
    TJsonNode ParseAll()
    {
        SkipWhite();
        TJsonNode result = ParseValue(0);
        SkipWhite();
        if (fPos != fText.size())
            Fail(QStringLiteral("unexpected text after the value"));
        return result;
    }

private:
    // Each error throws EJSONReader with the position where parsing stopped, so no partial tree
    // ever reaches the caller.
    [[noreturn]] void Fail(const QString& what) const
    {
        throw EJSONReader(QStringLiteral("Invalid JSON at position %1: %2").arg(fPos).arg(what));
    }

    // Only these four characters count as whitespace; any other space character leads to a parse
    // error.
    void SkipWhite()
    {
        while (fPos < fText.size()) {
            const QChar c = fText[fPos];
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                break;
            ++fPos;
        }
    }

    bool Eat(QChar c)
    {
        if (fPos < fText.size() && fText[fPos] == c) {
            ++fPos;
            return true;
        }
        return false;
    }

    void Expect(QChar c)
    {
        if (!Eat(c))
            Fail(QStringLiteral("'%1' expected").arg(c));
    }

    // mid clamps at the end of the text, so a literal cut short, such as "tru" at the end,
    // compares unequal and is not eaten.
    bool EatWord(const char* word)
    {
        const QLatin1StringView w(word);
        if (QStringView(fText).mid(fPos, w.size()) == w) {
            fPos += static_cast<int>(w.size());
            return true;
        }
        return false;
    }

    // The literals are tried before numbers. A character that cannot start a value fails with fPos
    // still at that character.
    TJsonNode ParseValue(int depth)
    {
        if (depth > kMaxDepth)
            Fail(QStringLiteral("nesting too deep"));
        if (fPos >= fText.size())
            Fail(QStringLiteral("value expected"));
        const QChar c = fText[fPos];
        if (c == u'{')
            return ParseObject(depth);
        if (c == u'[')
            return ParseArray(depth);
        if (c == u'"')
            return TJsonNode::MakeString(ParseString());
        if (EatWord("true"))
            return TJsonNode::MakeBool(true);
        if (EatWord("false"))
            return TJsonNode::MakeBool(false);
        if (EatWord("null"))
            return TJsonNode();
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            return ParseNumber();
        Fail(QStringLiteral("value expected"));
    }

    TJsonNode ParseObject(int depth)
    {
        Expect(u'{');
        TJsonNode obj = TJsonNode::MakeObject();
        SkipWhite();
        if (Eat(u'}'))
            return obj;
        for (;;) {
            SkipWhite();
            // The empty object was handled above, so a trailing comma such as {"a":1,} fails here.
            if (fPos >= fText.size() || fText[fPos] != u'"')
                Fail(QStringLiteral("member name expected"));
            QString name = ParseString();
            SkipWhite();
            Expect(u':');
            SkipWhite();
            // Names and items are pushed in step, so the name at index k belongs to the item at
            // index k. Duplicate names are kept in the order they appear.
            obj.fNames.push_back(std::move(name));
            obj.fItems.push_back(ParseValue(depth + 1));
            SkipWhite();
            if (Eat(u'}'))
                return obj;
            Expect(u',');
        }
    }

    TJsonNode ParseArray(int depth)
    {
        Expect(u'[');
        TJsonNode arr = TJsonNode::MakeArray();
        SkipWhite();
        if (Eat(u']'))
            return arr;
        for (;;) {
            SkipWhite();
            // A trailing comma such as [1,] fails inside ParseValue with "value expected", since
            // ']' cannot start a value.
            arr.fItems.push_back(ParseValue(depth + 1));
            SkipWhite();
            if (Eat(u']'))
                return arr;
            Expect(u',');
        }
    }

    int Hex4()
    {
        if (fPos + 4 > fText.size())
            Fail(QStringLiteral("incomplete \\u escape"));
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const QChar h = fText[fPos++];
            v <<= 4;
            if (h >= u'0' && h <= u'9')
                v |= h.unicode() - u'0';
            else if (h >= u'a' && h <= u'f')
                v |= h.unicode() - u'a' + 10;
            else if (h >= u'A' && h <= u'F')
                v |= h.unicode() - u'A' + 10;
            else
                Fail(QStringLiteral("invalid \\u escape"));
        }
        return v;
    }

    QString ParseString()
    {
        Expect(u'"');
        QString out;
        for (;;) {
            if (fPos >= fText.size())
                Fail(QStringLiteral("unterminated string"));
            const QChar c = fText[fPos++];
            if (c == u'"')
                return out;
            // Raw characters below 0x20 must be written as escapes inside a string.
            if (c.unicode() < 0x20)
                Fail(QStringLiteral("control character in string"));
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (fPos >= fText.size())
                Fail(QStringLiteral("unterminated escape"));
            const QChar e = fText[fPos++];
            switch (e.unicode()) {
            case u'"':
                out += u'"';
                break;
            case u'\\':
                out += u'\\';
                break;
            case u'/':
                out += u'/';
                break;
            case u'b':
                out += u'\b';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            case u'u':
                out += QChar(static_cast<char16_t>(Hex4()));
                break;
            default:
                Fail(QStringLiteral("invalid escape"));
            }
        }
    }

    // Takes every character that can occur in a number, then validates the whole run, so "1-2" is
    // taken as one run and rejected. Resetting fPos makes the error report where the number
    // starts.
    TJsonNode ParseNumber()
    {
        const int start = fPos;
        while (fPos < fText.size()) {
            const QChar c = fText[fPos];
            if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E')
                ++fPos;
            else
                break;
        }
        const QString text = fText.mid(start, fPos - start);
        if (!IsValidNumberText(text)) {
            fPos = start;
            Fail(QStringLiteral("invalid number"));
        }
        TJsonNode n;
        n.fKind = TJsonNode::jkNumber;
        // Keeps the literal text rather than a converted value, so digits beyond what a double can
        // hold are not lost here.
        n.fText = text;
        return n;
    }

    // The parser keeps only a reference to the text, so the text must outlive it. Both Parse
    // overloads create and use the parser within one call.
    const QString& fText;
    int fPos = 0;
};

TJsonNode TJsonNode::Parse(const QString& text) { return TJsonParser(text).ParseAll(); }

// The bytes are decoded as UTF-8 into a local string first, and the parser reads that string.
TJsonNode TJsonNode::Parse(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    return TJsonParser(text).ParseAll();
}

} // namespace hl

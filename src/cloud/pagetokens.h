#pragma once
// Follows the page tokens of a listing. A server that hands out a token it
// has given before would be asked for ever; so would one without an end. A
// repeated token or too many pages end the listing with an error instead.

#include <QSet>
#include <QString>

namespace hl {

class TPageTokens {
public:
    // Far more pages than any listing of this system holds.
    static constexpr int kMaxPages = 1000;

    // What: the listing's name in the error texts.
    explicit TPageTokens(QString What, int MaxPages = kMaxPages)
        : fWhat(std::move(What))
        , fMaxPages(MaxPages)
    {
    }

    // A page has arrived with the token of the next one (empty: the last).
    // Returns the error that ends the listing, or an empty text when the
    // next page may be asked for.
    QString Next(const QString& Token)
    {
        ++fPages;
        if (Token.isEmpty())
            return {};
        if (fSeen.contains(Token))
            return QStringLiteral("%1: the server repeated the page token \"%2\"").arg(fWhat, Token);
        if (fPages >= fMaxPages)
            return QStringLiteral("%1: more than %2 pages").arg(fWhat).arg(fMaxPages);
        fSeen.insert(Token);
        return {};
    }
    int Pages() const { return fPages; }

private:
    QString fWhat;
    int fMaxPages;
    int fPages = 0;
    QSet<QString> fSeen;
};

} // namespace hl

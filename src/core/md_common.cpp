/*
 * Provides the SID generator, the store of deleted SIDs as rows of the Control table, and lists
 * kept as comma text. CommaTextToList and ListToCommaText convert between such a text and its
 * items, quoting and doubling quotes where needed. ListValue and SetListValue read and write
 * "name=value" items of such a list by name.
 */
#include "core/md_common.h"

#include "cloud/helpers.h"
#include "core/db.h"

namespace hl {

QString DefaultSidGenerator() { return TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FBID); }

namespace {

    // Deleted SIDs are kept as settings "Deleted.<SID>" of no user.
    const QString kDeletedPrefix = QStringLiteral("Deleted.");

} // namespace

void TMasterDataContext::KeepDeleted(const QString& sid) const
{
    // An empty SID is never stored, so WasDeleted can never match one.
    if (sid.isEmpty())
        return;
    // INSERT OR REPLACE makes keeping the same SID twice leave one row.
    Db.exec(QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, UserName, CtrlVal) VALUES (?, '', '1')"),
        { kDeletedPrefix + sid });
}

bool TMasterDataContext::WasDeleted(const QString& sid) const
{
    return !sid.isEmpty()
        && Db.scalar(QStringLiteral("SELECT 1 FROM Control WHERE CtrlName = ?"), { kDeletedPrefix + sid });
}

namespace {

    // Character codes 1 to 32 count as blank; NUL does not.
    bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= ' '; }

} // namespace

// The text a, "b ""c""", gives the items a, then b "c", then an empty item for the trailing comma.
// An unquoted item also ends at a blank, so "a b" gives two items, and ",x" gives an empty item
// and x.
QStringList CommaTextToList(const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n && IsBlank(text.at(p)))
        ++p;
    while (p < n) {
        QString item;
        if (text.at(p) == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (text.at(p) == QLatin1Char('"')) {
                    if (p + 1 < n && text.at(p + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && text.at(p) > QLatin1Char(' ') && text.at(p) != QLatin1Char(','))
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (p < n && IsBlank(text.at(p)))
            ++p;
        if (p < n && text.at(p) == QLatin1Char(',')) {
            if (p + 1 == n)
                items << QString();
            do
                ++p;
            while (p < n && IsBlank(text.at(p)));
        }
    }
    return items;
}

QString ListToCommaText(const QStringList& items)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        // An empty item is written as "" so that CommaTextToList reads it back as an item rather
        // than dropping it.
        bool quote = item.isEmpty();
        for (const QChar c : item) {
            if (c <= QLatin1Char(' ') || c == QLatin1Char('"') || c == QLatin1Char(',')) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString q = item;
            q.replace(QLatin1String("\""), QLatin1String("\"\""));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(','));
}

namespace {

    // Only items with '=' can match; the first one whose name before the first '=' equals name,
    // ignoring case, wins.
    qsizetype IndexOfName(const QStringList& items, const QString& name)
    {
        for (qsizetype i = 0; i < items.size(); ++i) {
            const qsizetype eq = items.at(i).indexOf(QLatin1Char('='));
            const QString itemName = eq < 0 ? items.at(i) : items.at(i).left(eq);
            if (eq >= 0 && itemName.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

} // namespace

// For "a=b=c" the value of a is "b=c". A missing name and an empty value both give an empty
// string.
QString ListValue(const QStringList& items, const QString& name)
{
    const qsizetype i = IndexOfName(items, name);
    if (i < 0)
        return {};
    const QString& item = items.at(i);
    return item.mid(item.indexOf(QLatin1Char('=')) + 1);
}

void SetListValue(QStringList& items, const QString& name, const QString& value)
{
    const qsizetype i = IndexOfName(items, name);
    // Setting an empty value removes the item instead of storing "name=".
    if (value.isEmpty()) {
        if (i >= 0)
            items.removeAt(i);
        return;
    }
    // The name is written as passed, so a match found ignoring case takes the caller's spelling.
    const QString item = name + QLatin1Char('=') + value;
    if (i >= 0)
        items[i] = item;
    else
        items << item;
}

} // namespace hl

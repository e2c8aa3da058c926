// The stored form of the text history's slots.
#include "desktop/editors/formedit.h"

namespace hl {

// Joins the lines with '|' as delimiter. A line holding '|' or '"' is wrapped in quotes and its
// own quotes are doubled, so a|"b" is stored as "a|""b""". Other lines are stored as they are.
QString HistoryToText(const QStringList& lines)
{
    QStringList parts;
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char('|')) || line.contains(QLatin1Char('"'))) {
            QString quoted = line;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << line;
        }
    }
    return parts.join(QLatin1Char('|'));
}

// Undoes HistoryToText one field at a time. An empty text gives no lines.
QStringList HistoryFromText(const QString& text)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        QString line;
        // Inside a quoted field, a doubled quote yields one quote and a single quote closes the
        // field.
        if (i < n && text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        line += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                line += text.at(i++);
            }
            // Anything between the closing quote and the delimiter belongs to the line.
            while (i < n && text.at(i) != QLatin1Char('|'))
                line += text.at(i++);
        } else {
            while (i < n && text.at(i) != QLatin1Char('|'))
                line += text.at(i++);
        }
        lines << line;
        // A trailing delimiter still adds a last, empty line: "a|" reads as "a" and "".
        if (i >= n)
            break;
        ++i; // the delimiter
    }
    return lines;
}

} // namespace hl

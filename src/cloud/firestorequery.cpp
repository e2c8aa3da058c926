/*
 * Builds the JSON bodies of structured queries and their field filters, and beside each one a
 * short readable summary text. The TQueryFilter factories wrap a value into its typed-value
 * object, such as integerValue or timestampValue, and store field, op and value pairs.
 * TStructuredQuery's builder methods each keep one part of the query in its own member and append
 * to fInfo. AsJSON then assembles those parts under "structuredQuery". AsJSON moves the stored
 * parts into fQuery and clears them, so they must be set again before another call; only offset
 * and limit survive.
 */
#include "cloud/firestorequery.h"

#include "cloud/firestoredocument.h"

#include <QLocale>

namespace hl {

namespace {

    struct TOpTexts {
        const char* Text;
        const char16_t* Sign;
    };

    // Indexed directly by the enumeration's ordinal, so entry i serves the value whose ordinal is
    // i. Text is the name the service reads, and Sign is the symbol used in summaries.
    const TOpTexts kWhere[] = {
        { "OPERATOR_UNSPECIFIED", u"?" },
        { "LESS_THAN", u"<" },
        { "LESS_THAN_OR_EQUAL", u"\u2264" },
        { "GREATER_THAN", u">" },
        { "GREATER_THAN_OR_EQUAL", u"\u2265" },
        { "EQUAL", u"=" },
        { "NOT_EQUAL", u"\u2260" },
        { "ARRAY_CONTAINS", u"\u2208" },
        { "IN", u"\u220B" },
        { "ARRAY_CONTAINS_ANY", u"\u2258" },
        { "NOT_IN", u"\u220C" },
    };

    const TOpTexts kComposite[] = { { "OPERATOR_UNSPECIFIED", u"?" }, { "AND", u"+" } };

    const TOpTexts kDirection[]
        = { { "DIRECTION_UNSPECIFIED", u"?" }, { "ASCENDING", u"ASC" }, { "DESCENDING", u"DESC" } };

    // Wraps a dotted field path as {"fieldPath": path}. Field filters, Select and OrderBy all
    // refer to fields in this form.
    TJsonNode FieldPathObj(const QString& path)
    {
        TJsonNode f = TJsonNode::MakeObject();
        f.Add(QStringLiteral("fieldPath"), TJsonNode::MakeString(path));
        return f;
    }

    // Builds a single-member object such as {"stringValue": ...}, the typed-value form the service
    // expects for a filter value.
    TJsonNode TypedValue(const char* member, TJsonNode value)
    {
        TJsonNode v = TJsonNode::MakeObject();
        v.Add(QLatin1String(member), std::move(value));
        return v;
    }

} // namespace

QString WhereOperatorText(TWhereOperator op) { return QLatin1String(kWhere[op].Text); }

QString WhereOperatorSign(TWhereOperator op) { return QString::fromUtf16(kWhere[op].Sign); }

QString CompositeOperationText(TCompostiteOperation op) { return QLatin1String(kComposite[op].Text); }

QString CompositeOperationSign(TCompostiteOperation op) { return QString::fromUtf16(kComposite[op].Sign); }

QString OrderDirectionText(TOrderDirection dir) { return QLatin1String(kDirection[dir].Text); }

QString OrderDirectionSummary(TOrderDirection dir) { return QString::fromUtf16(kDirection[dir].Sign); }

// ------------------------------------------------------------------ filters

void TQueryFilter::AddPair(const QString& Str, const TJsonNode& Val) { fFilter.Add(Str, Val); }

void TQueryFilter::AddPair(const QString& Str, const QString& Val) { fFilter.Add(Str, TJsonNode::MakeString(Val)); }

// The summary is path, sign and value text joined without spaces. For example, path "Age", EQUAL
// and text "42" give "Age=42".
IQueryFilterPtr TQueryFilter::FieldFilter(
    const QString& WhereFieldPath, TWhereOperator WhereOperator, TJsonNode TypedValue, const QString& ValueText)
{
    auto filter = std::make_shared<TQueryFilter>(WhereFieldPath + WhereOperatorSign(WhereOperator) + ValueText);
    filter->AddPair(QStringLiteral("field"), FieldPathObj(WhereFieldPath));
    filter->AddPair(QStringLiteral("op"), WhereOperatorText(WhereOperator));
    filter->AddPair(QStringLiteral("value"), TypedValue);
    return filter;
}

// The integer travels as a JSON string: 42 becomes {"integerValue":"42"}.
IQueryFilterPtr TQueryFilter::IntegerFieldFilter(
    const QString& WhereFieldPath, TWhereOperator WhereOperator, int WhereValue)
{
    const QString text = QString::number(WhereValue);
    return FieldFilter(WhereFieldPath, WhereOperator, TypedValue("integerValue", TJsonNode::MakeString(text)), text);
}

// FloatingPointShortest gives the fewest digits that read back as the same double. For example,
// 0.1 becomes "0.1", not "0.10000000000000001".
IQueryFilterPtr TQueryFilter::DoubleFieldFilter(
    const QString& WhereFieldPath, TWhereOperator WhereOperator, double WhereValue)
{
    // Always with "." as decimal separator: the service reads no other.
    const QString text = QString::number(WhereValue, 'g', QLocale::FloatingPointShortest);
    return FieldFilter(WhereFieldPath, WhereOperator, TypedValue("doubleValue", TJsonNode::MakeString(text)), text);
}

IQueryFilterPtr TQueryFilter::StringFieldFilter(
    const QString& WhereFieldPath, TWhereOperator WhereOperator, const QString& WhereValue)
{
    return FieldFilter(
        WhereFieldPath, WhereOperator, TypedValue("stringValue", TJsonNode::MakeString(WhereValue)), WhereValue);
}

// The JSON carries a true or false boolean, while the summary shows "-1" or "0".
IQueryFilterPtr TQueryFilter::BooleanFieldFilter(
    const QString& WhereFieldPath, TWhereOperator WhereOperator, bool WhereValue)
{
    return FieldFilter(WhereFieldPath, WhereOperator, TypedValue("booleanValue", TJsonNode::MakeBool(WhereValue)),
        WhereValue ? QStringLiteral("-1") : QStringLiteral("0"));
}

// The summary shows the local short date format, while the JSON carries the RFC 3339 text from
// CodeRFC3339DateTime.
IQueryFilterPtr TQueryFilter::TimestampFieldFilter(
    const QString& WhereFieldPath, TWhereOperator WhereOperator, TDateTime WhereValue)
{
    const QString shown = QLocale().toString(FSTDateTimeToQDateTime(WhereValue, Qt::LocalTime), QLocale::ShortFormat);
    return FieldFilter(WhereFieldPath, WhereOperator,
        TypedValue("timestampValue", TJsonNode::MakeString(TFirebaseHelpers::CodeRFC3339DateTime(WhereValue))), shown);
}

// ------------------------------------------------------------------ structured query

std::shared_ptr<TStructuredQuery> TStructuredQuery::CreateForCollection(
    const QString& CollectionId, bool IncludesDescendants)
{
    auto q = std::make_shared<TStructuredQuery>();
    q->Collection(CollectionId, IncludesDescendants);
    return q;
}

std::shared_ptr<TStructuredQuery> TStructuredQuery::CreateForSelect(const QStringList& FieldRefs)
{
    auto q = std::make_shared<TStructuredQuery>();
    q->Select(FieldRefs);
    return q;
}

// Replaces any earlier selection rather than adding to it, and leaves the summary unchanged.
IStructuredQuery& TStructuredQuery::Select(const QStringList& FieldRefs)
{
    TJsonNode fields = TJsonNode::MakeArray();
    for (const QString& f : FieldRefs)
        fields.Append(FieldPathObj(f));
    TJsonNode sel = TJsonNode::MakeObject();
    sel.Add(QStringLiteral("fields"), std::move(fields));
    fSelect = std::move(sel);
    return *this;
}

// An empty CollectionId leaves out collectionId, but allDescendants is always written. fInfo is
// replaced here, not appended to, so summaries from earlier builder calls are lost if this runs
// later.
IStructuredQuery& TStructuredQuery::Collection(const QString& CollectionId, bool IncludesDescendants)
{
    TJsonNode sel = TJsonNode::MakeObject();
    if (!CollectionId.isEmpty())
        sel.Add(QStringLiteral("collectionId"), TJsonNode::MakeString(CollectionId));
    sel.Add(QStringLiteral("allDescendants"), TJsonNode::MakeBool(IncludesDescendants));
    fColSelector = std::move(sel);
    fInfo = CollectionId;
    return *this;
}

// Replaces any earlier filter, whether field or composite. The summary is appended in braces, for
// example "Journal{Age=42}".
IStructuredQuery& TStructuredQuery::QueryForFieldFilter(IQueryFilterPtr Filter)
{
    TJsonNode where = TJsonNode::MakeObject();
    where.Add(QStringLiteral("fieldFilter"), Filter->AsJSON());
    fFilter = std::move(where);
    fInfo += u'{' + Filter->GetInfo() + u'}';
    return *this;
}

// Each filter is wrapped in its own fieldFilter object. The summaries are joined with the
// composite sign, so AND over "A=1" and "B=2" adds "{A=1+B=2}".
IStructuredQuery& TStructuredQuery::QueryForCompositeFilter(
    TCompostiteOperation CompostiteOperation, const std::vector<IQueryFilterPtr>& Filters)
{
    TJsonNode list = TJsonNode::MakeArray();
    QStringList infos;
    for (const IQueryFilterPtr& f : Filters) {
        TJsonNode ff = TJsonNode::MakeObject();
        ff.Add(QStringLiteral("fieldFilter"), f->AsJSON());
        list.Append(std::move(ff));
        infos << f->GetInfo();
    }
    TJsonNode comp = TJsonNode::MakeObject();
    comp.Add(QStringLiteral("op"), TJsonNode::MakeString(CompositeOperationText(CompostiteOperation)));
    comp.Add(QStringLiteral("filters"), std::move(list));
    TJsonNode where = TJsonNode::MakeObject();
    where.Add(QStringLiteral("compositeFilter"), std::move(comp));
    fFilter = std::move(where);
    fInfo += u'{' + infos.join(CompositeOperationSign(CompostiteOperation)) + u'}';
    return *this;
}

// Orderings accumulate in call order: the array is created on the first call and appended to on
// later ones. Each call adds a summary like "[OrderBy:Name ASC]".
IStructuredQuery& TStructuredQuery::OrderBy(const QString& FieldRef, TOrderDirection Direction)
{
    if (!fOrder)
        fOrder = TJsonNode::MakeArray();
    TJsonNode o = TJsonNode::MakeObject();
    o.Add(QStringLiteral("field"), FieldPathObj(FieldRef));
    o.Add(QStringLiteral("direction"), TJsonNode::MakeString(OrderDirectionText(Direction)));
    fOrder->Append(std::move(o));
    fInfo += QStringLiteral("[OrderBy:") + FieldRef + u' ' + OrderDirectionSummary(Direction) + u']';
    return *this;
}

// Takes the cursor document's field values in index order as the cursor position. These values
// should line up with the orderBy fields.
TJsonNode TStructuredQuery::CursorJSON(const IFirestoreDocument& Cursor, bool Before)
{
    TJsonNode values = TJsonNode::MakeArray();
    for (int i = 0; i < Cursor.CountFields(); ++i)
        values.Append(Cursor.FieldValue(i));
    TJsonNode c = TJsonNode::MakeObject();
    c.Add(QStringLiteral("values"), std::move(values));
    c.Add(QStringLiteral("before"), TJsonNode::MakeBool(Before));
    return c;
}

IStructuredQuery& TStructuredQuery::StartAt(const IFirestoreDocument& Cursor, bool Before)
{
    fStartAt = CursorJSON(Cursor, Before);
    fInfo += QStringLiteral(" startAt");
    return *this;
}

IStructuredQuery& TStructuredQuery::EndAt(const IFirestoreDocument& Cursor, bool Before)
{
    fEndAt = CursorJSON(Cursor, Before);
    fInfo += QStringLiteral(" endAt");
    return *this;
}

// The summary records the call even though AsJSON sends a limit only when it is above zero.
IStructuredQuery& TStructuredQuery::Limit(int limit)
{
    fLimit = limit;
    fInfo += QStringLiteral(" limit: ") + QString::number(limit);
    return *this;
}

// As with Limit, an offset of zero or less is left out of the JSON but still shows in the summary.
IStructuredQuery& TStructuredQuery::Offset(int offset)
{
    fOffset = offset;
    fInfo += QStringLiteral(" offset: ") + QString::number(offset);
    return *this;
}

// Parts are added only when set, in a fixed key order.
const TJsonNode& TStructuredQuery::AsJSON()
{
    TJsonNode sq = TJsonNode::MakeObject();
    if (fSelect)
        sq.Add(QStringLiteral("select"), std::move(*fSelect));
    if (fColSelector) {
        // "from" is an array holding the single collection selector.
        TJsonNode from = TJsonNode::MakeArray();
        from.Append(std::move(*fColSelector));
        sq.Add(QStringLiteral("from"), std::move(from));
    }
    if (fFilter)
        sq.Add(QStringLiteral("where"), std::move(*fFilter));
    if (fOrder)
        sq.Add(QStringLiteral("orderBy"), std::move(*fOrder));
    if (fStartAt)
        sq.Add(QStringLiteral("startAt"), std::move(*fStartAt));
    if (fEndAt)
        sq.Add(QStringLiteral("endAt"), std::move(*fEndAt));
    if (fOffset > 0)
        sq.Add(QStringLiteral("offset"), TJsonNode::MakeInt(fOffset));
    if (fLimit > 0)
        sq.Add(QStringLiteral("limit"), TJsonNode::MakeInt(fLimit));
    // The parts were moved out above, so they are reset to unset here.
    fSelect.reset();
    fColSelector.reset();
    fFilter.reset();
    fOrder.reset();
    fStartAt.reset();
    fEndAt.reset();
    fQuery = TJsonNode::MakeObject();
    fQuery.Add(QStringLiteral("structuredQuery"), std::move(sq));
    return fQuery;
}

} // namespace hl

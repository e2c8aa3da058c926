/*
 * Declares the query-building types for the document service: three enums and their text
 * conversions, a field-filter interface with a concrete filter, and a structured-query interface
 * with its concrete builder. A filter keeps an info text and a JSON object that starts empty and
 * grows through AddPair. The static field-filter factories all pass through the private
 * FieldFilter. A query is filled by chained calls that each return the query itself, keeps every
 * part in its own optional member so the Has* methods can tell which parts were set, and is turned
 * into JSON by AsJSON.
 */
#pragma once
// Builders of structured queries and their field filters for the document
// service's runQuery and listen calls.

#include "cloud/firestorejson.h"
#include "cloud/firestoretime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace hl {

// woUnspecific comes first, so it is the value 0 of this enum.
enum TWhereOperator {
    woUnspecific,
    woLessThan,
    woLessThanOrEqual,
    woGreaterThan,
    woGreaterThanOrEqual,
    woEqual,
    woNotEqual,
    woArrayContains,
    woInArray,
    woArrayContainsAny,
    woNotInArray,
};

// Apart from coUnspecific, coAnd is the only operation, so a composite filter built from this enum
// can only join its filters with AND.
enum TCompostiteOperation { coUnspecific, coAnd };

enum TOrderDirection { odUnspecified, odAscending, odDescending };

QString WhereOperatorText(TWhereOperator op);
QString WhereOperatorSign(TWhereOperator op);
QString CompositeOperationText(TCompostiteOperation op);
QString CompositeOperationSign(TCompostiteOperation op);
QString OrderDirectionText(TOrderDirection dir);
QString OrderDirectionSummary(TOrderDirection dir);

// Filters are shared through IQueryFilterPtr, so one filter object can be handed to several
// queries or composite filters.
class IQueryFilter {
public:
    virtual ~IQueryFilter() = default;
    virtual void AddPair(const QString& Str, const TJsonNode& Val) = 0;
    virtual void AddPair(const QString& Str, const QString& Val) = 0;
    virtual const TJsonNode& AsJSON() const = 0;
    virtual QString GetInfo() const = 0;
};
using IQueryFilterPtr = std::shared_ptr<IQueryFilter>;

class TQueryFilter : public IQueryFilter {
public:
    // fFilter starts as an empty JSON object, so AddPair always adds to an object; Info defaults
    // to an empty text.
    TQueryFilter(const QString& Info = {})
        : fInfo(Info)
        , fFilter(TJsonNode::MakeObject())
    {
    }

    // Each typed factory hands its value to FieldFilter twice: once as a typed JSON value and once
    // as text in ValueText.
    static IQueryFilterPtr IntegerFieldFilter(
        const QString& WhereFieldPath, TWhereOperator WhereOperator, int WhereValue);
    static IQueryFilterPtr DoubleFieldFilter(
        const QString& WhereFieldPath, TWhereOperator WhereOperator, double WhereValue);
    static IQueryFilterPtr StringFieldFilter(
        const QString& WhereFieldPath, TWhereOperator WhereOperator, const QString& WhereValue);
    static IQueryFilterPtr BooleanFieldFilter(
        const QString& WhereFieldPath, TWhereOperator WhereOperator, bool WhereValue);
    // WhereValue in local time; sent as UTC.
    static IQueryFilterPtr TimestampFieldFilter(
        const QString& WhereFieldPath, TWhereOperator WhereOperator, TDateTime WhereValue);

    void AddPair(const QString& Str, const TJsonNode& Val) override;
    void AddPair(const QString& Str, const QString& Val) override;
    // Returns a reference to the member itself, so it shows later AddPair calls and is valid only
    // while the filter object lives.
    const TJsonNode& AsJSON() const override { return fFilter; }
    QString GetInfo() const override { return fInfo; }

private:
    static IQueryFilterPtr FieldFilter(
        const QString& WhereFieldPath, TWhereOperator WhereOperator, TJsonNode TypedValue, const QString& ValueText);

    // The text GetInfo returns, fixed at construction.
    QString fInfo;
    TJsonNode fFilter;
};

// StartAt and EndAt take the cursor only by reference, so a forward declaration is enough here.
class IFirestoreDocument;

// Every builder method returns the query itself, so calls can be chained, for example
// Collection(...).OrderBy(...).Limit(10).
class IStructuredQuery {
public:
    virtual ~IStructuredQuery() = default;
    virtual IStructuredQuery& Select(const QStringList& FieldRefs) = 0;
    virtual IStructuredQuery& Collection(const QString& CollectionId, bool IncludesDescendants = false) = 0;
    virtual IStructuredQuery& QueryForFieldFilter(IQueryFilterPtr Filter) = 0;
    virtual IStructuredQuery& QueryForCompositeFilter(
        TCompostiteOperation CompostiteOperation, const std::vector<IQueryFilterPtr>& Filters)
        = 0;
    virtual IStructuredQuery& OrderBy(const QString& FieldRef, TOrderDirection Direction) = 0;
    virtual IStructuredQuery& StartAt(const IFirestoreDocument& Cursor, bool Before) = 0;
    virtual IStructuredQuery& EndAt(const IFirestoreDocument& Cursor, bool Before) = 0;
    virtual IStructuredQuery& Limit(int limit) = 0;
    virtual IStructuredQuery& Offset(int offset) = 0;
    // {"structuredQuery": {...}}; the parts move into the result, so the
    // query is used up afterwards.
    virtual const TJsonNode& AsJSON() = 0;
    virtual QString GetInfo() const = 0;
    // Each Has* method reports whether the matching builder call has stored its part.
    virtual bool HasSelect() const = 0;
    virtual bool HasColSelector() const = 0;
    virtual bool HasFilter() const = 0;
    virtual bool HasOrder() const = 0;
    virtual bool HasStartAt() const = 0;
    virtual bool HasEndAt() const = 0;
};
using IStructuredQueryPtr = std::shared_ptr<IStructuredQuery>;

class TStructuredQuery : public IStructuredQuery {
public:
    // Every optional part starts empty, and limit and offset start at -1.
    TStructuredQuery() = default;

    // Factories that return shared ownership of a new query; their parameters match Collection and
    // Select.
    static std::shared_ptr<TStructuredQuery> CreateForCollection(
        const QString& CollectionId, bool IncludesDescendants = false);
    static std::shared_ptr<TStructuredQuery> CreateForSelect(const QStringList& FieldRefs);

    IStructuredQuery& Select(const QStringList& FieldRefs) override;
    IStructuredQuery& Collection(const QString& CollectionId, bool IncludesDescendants = false) override;
    IStructuredQuery& QueryForFieldFilter(IQueryFilterPtr Filter) override;
    IStructuredQuery& QueryForCompositeFilter(
        TCompostiteOperation CompostiteOperation, const std::vector<IQueryFilterPtr>& Filters) override;
    IStructuredQuery& OrderBy(const QString& FieldRef, TOrderDirection Direction) override;
    IStructuredQuery& StartAt(const IFirestoreDocument& Cursor, bool Before) override;
    IStructuredQuery& EndAt(const IFirestoreDocument& Cursor, bool Before) override;
    IStructuredQuery& Limit(int limit) override;
    IStructuredQuery& Offset(int offset) override;
    const TJsonNode& AsJSON() override;
    QString GetInfo() const override { return fInfo; }
    bool HasSelect() const override { return fSelect.has_value(); }
    bool HasColSelector() const override { return fColSelector.has_value(); }
    bool HasFilter() const override { return fFilter.has_value(); }
    bool HasOrder() const override { return fOrder.has_value(); }
    bool HasStartAt() const override { return fStartAt.has_value(); }
    bool HasEndAt() const override { return fEndAt.has_value(); }

private:
    // One helper serves both StartAt and EndAt, which differ only in where the returned cursor
    // JSON is stored.
    static TJsonNode CursorJSON(const IFirestoreDocument& Cursor, bool Before);

    // Each query part is optional so that a part that was never set can be told apart from one
    // that was set.
    std::optional<TJsonNode> fColSelector;
    TJsonNode fQuery;
    std::optional<TJsonNode> fFilter;
    std::optional<TJsonNode> fSelect;
    std::optional<TJsonNode> fOrder;
    std::optional<TJsonNode> fStartAt;
    std::optional<TJsonNode> fEndAt;
    // -1 is the starting value and stays until Limit or Offset is called.
    int fLimit = -1;
    int fOffset = -1;
    QString fInfo;
};

} // namespace hl

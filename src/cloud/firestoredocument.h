#pragma once
// One Cloud Firestore document in the JSON form of the REST API (resource
// name, typed fields, create and update time), and the list of documents of a
// get or query answer. Documents are shared objects (IFirestoreDocumentPtr);
// every JSON node an accessor returns belongs to the document and lives as
// long as it.

#include "cloud/clouderrors.h"
#include "cloud/cloudtypes.h"
#include "cloud/firestorejson.h"
#include "cloud/firestoremapper.h"
#include "cloud/firestoretime.h"
#include "cloud/helpers_json.h"
#include "cloud/requestapi.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace hl {

// Runs a strict read and turns every data error into the default.
template <class T, class F> T OrDefault(T def, F&& read)
{
    try {
        return read();
    } catch (const EJSONReader&) {
        return def;
    } catch (const ECloudError&) {
        return def;
    }
}

enum TFirestoreFieldType {
    fftNull,
    fftBoolean,
    fftInteger,
    fftDouble,
    fftTimeStamp,
    fftString,
    fftBytes,
    fftReference,
    fftGeoPoint,
    fftArray,
    fftMap,
};

struct TLocationCoord2D {
    double Latitude = 0;
    double Longitude = 0;
};

// JSON objects that belong to the document they were taken from.
using TJSONObjects = std::vector<const TJsonNode*>;

// One member of a typed value object: the kind's name and its value.
struct TJSONPairRef {
    QString Name;
    const TJsonNode* Value = nullptr;
};

class IFirestoreDocument {
public:
    virtual ~IFirestoreDocument() = default;

    virtual QString DocumentName(bool FullPath) const = 0;
    virtual QStringList DocumentFullPath() const = 0;
    virtual QStringList DocumentPathWithinDatabase() const = 0;
    virtual TDateTime CreateTime(TTimeZone TimeZone = tzUTC) const = 0;
    virtual TDateTime UpdateTime(TTimeZone TimeZone = tzUTC) const = 0;
    virtual int CountFields() const = 0;
    virtual QString FieldName(int Ind) const = 0;
    virtual const TJsonNode* FieldByName(const QString& FieldName) const = 0;
    virtual const TJsonNode& FieldValue(int Ind) const = 0;
    virtual TFirestoreFieldType FieldType(int Ind) const = 0;
    virtual TFirestoreFieldType FieldTypeByName(const QString& FieldName) const = 0;
    virtual QStringList AllFields() const = 0;
    virtual const TJsonNode& GetValue(int Ind) const = 0;
    virtual const TJsonNode& GetValue(const QString& FieldName) const = 0;
    virtual QString GetStringValue(const QString& FieldName) const = 0;
    virtual QString GetStringValueDef(const QString& FieldName, const QString& Default) const = 0;
    virtual int GetIntegerValue(const QString& FieldName) const = 0;
    virtual int GetIntegerValueDef(const QString& FieldName, int Default) const = 0;
    virtual std::int64_t GetInt64Value(const QString& FieldName) const = 0;
    virtual std::int64_t GetInt64ValueDef(const QString& FieldName, std::int64_t Default) const = 0;
    virtual double GetDoubleValue(const QString& FieldName) const = 0;
    virtual double GetDoubleValueDef(const QString& FieldName, double Default) const = 0;
    virtual bool GetBoolValue(const QString& FieldName) const = 0;
    virtual bool GetBoolValueDef(const QString& FieldName, bool Default) const = 0;
    virtual TDateTime GetTimeStampValue(const QString& FieldName, TTimeZone TimeZone = tzUTC) const = 0;
    virtual TDateTime GetTimeStampValueDef(
        const QString& FieldName, TDateTime Default, TTimeZone TimeZone = tzUTC) const = 0;
    virtual TLocationCoord2D GetGeoPoint(const QString& FieldName) const = 0;
    virtual QString GetReference(const QString& FieldName) const = 0;
    virtual QString GetReferenceDef(const QString& FieldName, const QString& Default) const = 0;
    virtual QByteArray GetBytes(const QString& FieldName) const = 0;
    virtual TJSONObjects GetArrayValues(const QString& FieldName) const = 0;
    virtual TJSONObjects GetArrayMapValues(const QString& FieldName) const = 0;
    virtual QStringList GetArrayStringValues(const QString& FieldName) const = 0;
    virtual int GetArraySize(const QString& FieldName) const = 0;
    virtual TFirestoreFieldType GetArrayType(const QString& FieldName, int Index) const = 0;
    virtual TJSONPairRef GetArrayItem(const QString& FieldName, int Index) const = 0;
    virtual const TJsonNode& GetArrayValue(const QString& FieldName, int Index) const = 0;
    virtual int GetMapSize(const QString& FieldName) const = 0;
    virtual TFirestoreFieldType GetMapType(const QString& FieldName, int Index) const = 0;
    virtual QString GetMapSubFieldName(const QString& FieldName, int Index) const = 0;
    virtual const TJsonNode& GetMapValue(const QString& FieldName, int Index) const = 0;
    virtual const TJsonNode* GetMapValue(const QString& FieldName, const QString& SubFieldName) const = 0;
    virtual TJSONObjects GetMapValues(const QString& FieldName) const = 0;
    // Adds the field, or replaces the one that IndexOfField finds; returns the document.
    virtual IFirestoreDocument& AddOrUpdateField(const TJsonPair& Field) = 0;
    virtual IFirestoreDocument& AddOrUpdateField(const QString& FieldName, const TJsonNode& Val) = 0;
    // The document JSON itself (not a copy).
    virtual const TJsonNode& AsJSON() const = 0;
    virtual IFirestoreDocumentPtr Clone() const = 0;
    virtual IFirestoreDocumentPtr SaveObjectToDocument(TOTDMapperOptions Options = {}) = 0;
};

class TFirestoreDocument : public IFirestoreDocument {
public:
    // A new, empty document (no fields, times 0).
    TFirestoreDocument(const QStringList& DocumentPath, const QString& ProjectID,
        const QString& Database = QStringLiteral("(default)"));
    TFirestoreDocument(const QStringList& DocumentPath, const IFirestoreDatabase& Firestore);
    ~TFirestoreDocument() override;

    // A document from a copy of the given JSON.
    static std::shared_ptr<TFirestoreDocument> CreateFromJSONObj(const TJsonNode& JSONObj);
    // The same from the response's content.
    static std::shared_ptr<TFirestoreDocument> CreateFromJSONObj(const IFirebaseResponse& Response);
    // An empty document in "(default)" to hold cursor values of a query.
    static IFirestoreDocumentPtr CreateCursor(const QString& ProjectID);
    // A document object of a mapped class, built from a received document:
    // the object's own LoadObjectFromDocument does the work.
    template <class T, class... Args>
    static std::shared_ptr<T> CreateLoaded(const IFirestoreDocument& Doc, TOTDMapperOptions Options, Args&&... args)
    {
        auto obj = std::make_shared<T>(std::forward<Args>(args)...);
        obj->LoadObjectFromDocument(Doc, Options);
        return obj;
    }

    // "projects/P/databases/D/documents/c/d" (the resource name; elements are not encoded).
    static QString GetDocFullPath(const QStringList& DocumentPath, const QString& ProjectID, const QString& Database);
    // The resource path segments of a REST call; the request layer encodes each.
    static QStringList GetDocFullPath(
        const QString& ProjectID, const QString& Database, const QStringList& DocumentPath);
    static TFirestoreFieldType GetFieldType(const QString& FieldType);
    static bool IsCompositeType(TFirestoreFieldType FieldType);

    // IFirestoreDocument
    QString DocumentName(bool FullPath) const override;
    QStringList DocumentFullPath() const override;
    QStringList DocumentPathWithinDatabase() const override;
    TDateTime CreateTime(TTimeZone TimeZone = tzUTC) const override;
    TDateTime UpdateTime(TTimeZone TimeZone = tzUTC) const override;
    int CountFields() const override;
    QString FieldName(int Ind) const override;
    const TJsonNode* FieldByName(const QString& FieldName) const override;
    const TJsonNode& FieldValue(int Ind) const override;
    TFirestoreFieldType FieldType(int Ind) const override;
    TFirestoreFieldType FieldTypeByName(const QString& FieldName) const override;
    QStringList AllFields() const override;
    const TJsonNode& GetValue(int Ind) const override;
    const TJsonNode& GetValue(const QString& FieldName) const override;
    QString GetStringValue(const QString& FieldName) const override;
    QString GetStringValueDef(const QString& FieldName, const QString& Default) const override;
    int GetIntegerValue(const QString& FieldName) const override;
    int GetIntegerValueDef(const QString& FieldName, int Default) const override;
    std::int64_t GetInt64Value(const QString& FieldName) const override;
    std::int64_t GetInt64ValueDef(const QString& FieldName, std::int64_t Default) const override;
    double GetDoubleValue(const QString& FieldName) const override;
    double GetDoubleValueDef(const QString& FieldName, double Default) const override;
    bool GetBoolValue(const QString& FieldName) const override;
    bool GetBoolValueDef(const QString& FieldName, bool Default) const override;
    TDateTime GetTimeStampValue(const QString& FieldName, TTimeZone TimeZone = tzUTC) const override;
    TDateTime GetTimeStampValueDef(
        const QString& FieldName, TDateTime Default, TTimeZone TimeZone = tzUTC) const override;
    TLocationCoord2D GetGeoPoint(const QString& FieldName) const override;
    QString GetReference(const QString& FieldName) const override;
    QString GetReferenceDef(const QString& FieldName, const QString& Default) const override;
    QByteArray GetBytes(const QString& FieldName) const override;
    TJSONObjects GetArrayValues(const QString& FieldName) const override;
    TJSONObjects GetArrayMapValues(const QString& FieldName) const override;
    QStringList GetArrayStringValues(const QString& FieldName) const override;
    int GetArraySize(const QString& FieldName) const override;
    TFirestoreFieldType GetArrayType(const QString& FieldName, int Index) const override;
    TJSONPairRef GetArrayItem(const QString& FieldName, int Index) const override;
    const TJsonNode& GetArrayValue(const QString& FieldName, int Index) const override;
    int GetMapSize(const QString& FieldName) const override;
    TFirestoreFieldType GetMapType(const QString& FieldName, int Index) const override;
    QString GetMapSubFieldName(const QString& FieldName, int Index) const override;
    const TJsonNode& GetMapValue(const QString& FieldName, int Index) const override;
    const TJsonNode* GetMapValue(const QString& FieldName, const QString& SubFieldName) const override;
    TJSONObjects GetMapValues(const QString& FieldName) const override;
    IFirestoreDocument& AddOrUpdateField(const TJsonPair& Field) override;
    IFirestoreDocument& AddOrUpdateField(const QString& FieldName, const TJsonNode& Val) override;
    const TJsonNode& AsJSON() const override { return fJSONObj; }
    IFirestoreDocumentPtr Clone() const override;

    // Object mapping: writes every mapped member as a field of this document
    // and returns a plain copy of the document to send.
    IFirestoreDocumentPtr SaveObjectToDocument(TOTDMapperOptions Options = {}) override;
    // Takes name, times and fields of Doc, then sets every mapped member.
    // Derived classes call it first and add their own steps.
    virtual void LoadObjectFromDocument(const IFirestoreDocument& Doc, TOTDMapperOptions Options = {});
    // The descriptor table of the most derived mapped class (none here).
    virtual const TOTDClassInfo* MapperClassInfo() const { return nullptr; }

    // 0-based index of the first field whose name equals FieldName ignoring
    // the case of the ASCII letters, or -1.
    int IndexOfField(const QString& FieldName) const;

protected:
    // An empty shell for LoadObjectFromDocument and CreateFromJSONObj.
    TFirestoreDocument();
    void InitFromJSONObj(const TJsonNode& JSONObj);

private:
    struct TField {
        QString Name;
        TJsonNode Obj;
    };

    const TJsonNode& FieldObjOrRaise(const QString& FieldName) const;
    const TJsonNode* FieldObj(const QString& FieldName) const;
    // The single member of a typed value object, after the field-list checks.
    const TJsonNode& TypedMember(const TJsonNode& obj, QString* name) const;
    const TJsonNode* ArrayValuesOf(const QString& FieldName) const; // "values" or null
    const TJsonNode* MapFieldsOf(const QString& FieldName) const; // "fields" or null

    TJsonNode fJSONObj;
    TDateTime fCreated = 0;
    TDateTime fUpdated = 0;
    QString fDocumentName;
    std::vector<TField> fFields;
};

// Field lookup ignores the case of A-Z only; other characters must match.
bool SameTextASCII(const QString& a, const QString& b);

class IFirestoreDocuments {
public:
    virtual ~IFirestoreDocuments() = default;
    virtual int Count() const = 0;
    virtual IFirestoreDocumentPtr Document(int Ind) const = 0;
    virtual TDateTime ServerTimeStamp(TTimeZone TimeZone) const = 0;
    virtual int SkippedResults() const = 0;
    virtual bool MorePagesToLoad() const = 0;
    virtual QString PageToken() const = 0;
    virtual void AddPageTokenToNextQuery(TQueryParams& Query) const = 0;

    // Enumeration: for (const IFirestoreDocumentPtr& doc : *docs)
    using const_iterator = std::vector<IFirestoreDocumentPtr>::const_iterator;
    virtual const_iterator begin() const = 0;
    virtual const_iterator end() const = 0;
};

class TFirestoreDocuments : public IFirestoreDocuments {
public:
    TFirestoreDocuments() = default;

    // The answer of a get: {"documents": [...], "nextPageToken": ...}, one
    // document, or {} (no documents). ServerTimeUTC is the answer's "Date".
    static std::shared_ptr<TFirestoreDocuments> CreateFromJSONDocumentsObj(
        const TJsonNode& Obj, TDateTime ServerTimeUTC);
    static std::shared_ptr<TFirestoreDocuments> CreateFromJSONDocumentsObj(const IFirebaseResponse& Response);
    // Appends the documents of a further page.
    void AddFromJSONDocumentsObj(const TJsonNode& Obj, TDateTime ServerTimeUTC);
    void AddFromJSONDocumentsObj(const IFirebaseResponse& Response);
    // The answer of a structured query: [{"document": ...}, ..., {"readTime": ...}].
    static std::shared_ptr<TFirestoreDocuments> CreateFromJSONArr(const TJsonNode& Arr, TDateTime ServerTimeUTC);
    static std::shared_ptr<TFirestoreDocuments> CreateFromJSONArr(const IFirebaseResponse& Response);
    // A JSON object with exactly one member, named "documents".
    static bool IsJSONDocumentsObj(const IFirebaseResponse& Response);

    void AddDocument(IFirestoreDocumentPtr Doc) { fDocumentList.push_back(std::move(Doc)); }

    int Count() const override { return static_cast<int>(fDocumentList.size()); }
    IFirestoreDocumentPtr Document(int Ind) const override;
    TDateTime ServerTimeStamp(TTimeZone TimeZone) const override;
    int SkippedResults() const override { return fSkippedResults; }
    bool MorePagesToLoad() const override { return !fPageToken.isEmpty(); }
    QString PageToken() const override { return fPageToken; }
    void AddPageTokenToNextQuery(TQueryParams& Query) const override;
    const_iterator begin() const override { return fDocumentList.begin(); }
    const_iterator end() const override { return fDocumentList.end(); }

private:
    void ReadDocumentsObj(const TJsonNode& Obj, TDateTime ServerTimeUTC);

    std::vector<IFirestoreDocumentPtr> fDocumentList;
    TDateTime fServerTimeStampUTC = 0;
    QString fPageToken;
    int fSkippedResults = 0;
};

// The enumerator of a documents list (MoveNext/Current/Reset).
class TFirestoreDocsEnumerator {
public:
    explicit TFirestoreDocsEnumerator(const IFirestoreDocuments& Docs)
        : fDocs(Docs)
    {
    }
    bool MoveNext();
    IFirestoreDocumentPtr Current() const;
    void Reset() { fCursor = -1; }

private:
    const IFirestoreDocuments& fDocs;
    int fCursor = -1;
};

// The response content parsed with its member order kept; EJSONReader when it
// is no JSON.
TJsonNode FSParseResponse(const IFirebaseResponse& Response);
// The answer's "Date" header as UTC date-time, 0 when absent.
TDateTime FSServerTimeUTC(const IFirebaseResponse& Response);

} // namespace hl

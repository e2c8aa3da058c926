#pragma once
// Write transactions of the document service: several writes (replace,
// patch, field transforms computed by the service, delete) sent in one commit
// that the service applies atomically, and the commit's result.

#include "cloud/cloudtypes.h"
#include "cloud/firestoredocument.h"
#include "cloud/firestorejson.h"
#include "cloud/requestapi.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace hl {

class IFirestoreDocTransform {
public:
    virtual ~IFirestoreDocTransform() = default;
    // {"fieldPath": FieldName, "setToServerValue": "REQUEST_TIME"}
    virtual IFirestoreDocTransform& SetServerTime(const QString& FieldName) = 0;
    // Value is a typed value object such as {"integerValue": 1}.
    virtual IFirestoreDocTransform& Increment(const QString& FieldName, const TJsonNode& Value) = 0;
    virtual IFirestoreDocTransform& Maximum(const QString& FieldName, const TJsonNode& Value) = 0;
    virtual IFirestoreDocTransform& Minimum(const QString& FieldName, const TJsonNode& Value) = 0;
    // {"document": FullDocumentName, "fieldTransforms": [...]} (the second
    // member only when there is a field transform).
    virtual TJsonNode TransformAsJSON(const QString& FullDocumentName) const = 0;
};
using IFirestoreDocTransformPtr = std::shared_ptr<IFirestoreDocTransform>;

class TFirestoreDocTransform : public IFirestoreDocTransform {
public:
    TFirestoreDocTransform()
        : fFieldTransforms(TJsonNode::MakeArray())
    {
    }
    static std::shared_ptr<TFirestoreDocTransform> Create() { return std::make_shared<TFirestoreDocTransform>(); }

    IFirestoreDocTransform& SetServerTime(const QString& FieldName) override;
    IFirestoreDocTransform& Increment(const QString& FieldName, const TJsonNode& Value) override;
    IFirestoreDocTransform& Maximum(const QString& FieldName, const TJsonNode& Value) override;
    IFirestoreDocTransform& Minimum(const QString& FieldName, const TJsonNode& Value) override;
    TJsonNode TransformAsJSON(const QString& FullDocumentName) const override;
    // The same as pure ASCII JSON text.
    QByteArray TransformAsJSONText(const QString& FullDocumentName) const;

private:
    IFirestoreDocTransform& Add(const QString& FieldName, const char* Kind, const TJsonNode& Value);

    TJsonNode fFieldTransforms;
};

class IFirestoreWriteTransaction {
public:
    virtual ~IFirestoreWriteTransaction() = default;
    virtual quint32 NumberOfTransactions() const = 0;
    // Each adds one write at the end; documents are copied when added.
    virtual void UpdateDoc(IFirestoreDocumentPtr Document) = 0;
    // Creates the document with the transform's fields, in one write that the
    // service refuses (FAILED_PRECONDITION) if the document exists already,
    // so a write sent twice never replaces what the first one made.
    virtual void CreateDoc(IFirestoreDocumentPtr Document, IFirestoreDocTransformPtr Transform) = 0;
    virtual void PatchDoc(IFirestoreDocumentPtr Document, const QStringList& UpdateMask) = 0;
    virtual void TransformDoc(const QString& FullDocumentName, IFirestoreDocTransformPtr Transform) = 0;
    virtual void DeleteDoc(const QString& DocumentFullPath) = 0;
    // A copy of the writes, in the order added.
    virtual TJsonNode GetWritesObjArray() const = 0;
    // Per write: true for a delete (the service reports no update time for it).
    virtual std::vector<bool> DeleteWrites() const = 0;
};

class TFirestoreWriteTransaction : public IFirestoreWriteTransaction {
public:
    TFirestoreWriteTransaction()
        : fWritesObjArray(TJsonNode::MakeArray())
    {
    }
    static std::shared_ptr<TFirestoreWriteTransaction> Create()
    {
        return std::make_shared<TFirestoreWriteTransaction>();
    }

    quint32 NumberOfTransactions() const override { return static_cast<quint32>(fWritesObjArray.Count()); }
    void UpdateDoc(IFirestoreDocumentPtr Document) override;
    void CreateDoc(IFirestoreDocumentPtr Document, IFirestoreDocTransformPtr Transform) override;
    void PatchDoc(IFirestoreDocumentPtr Document, const QStringList& UpdateMask) override;
    void TransformDoc(const QString& FullDocumentName, IFirestoreDocTransformPtr Transform) override;
    void DeleteDoc(const QString& DocumentFullPath) override;
    TJsonNode GetWritesObjArray() const override { return fWritesObjArray; }
    std::vector<bool> DeleteWrites() const override { return fDeletes; }

private:
    void AddWrite(TJsonNode Write, bool IsDelete);

    TJsonNode fWritesObjArray;
    std::vector<bool> fDeletes;
};

class IFirestoreCommitTransaction {
public:
    virtual ~IFirestoreCommitTransaction() = default;
    virtual TDateTime CommitTime(TTimeZone TimeZone = tzUTC) const = 0;
    virtual quint32 NoUpdates() const = 0;
    // 0-based; Index must be below NoUpdates. 0 for a delete write.
    virtual TDateTime UpdateTime(quint32 Index, TTimeZone TimeZone = tzUTC) const = 0;
};

class TFirestoreCommitTransaction : public IFirestoreCommitTransaction {
public:
    // Reads {"writeResults": [{"updateTime": ...}, ...], "commitTime": ...}.
    // DeleteWrites marks the writes that were deletes: their result carries
    // no update time.
    TFirestoreCommitTransaction(const TJsonNode& Answer, const std::vector<bool>& DeleteWrites = {});
    TFirestoreCommitTransaction(const IFirebaseResponse& Response, const std::vector<bool>& DeleteWrites = {});

    TDateTime CommitTime(TTimeZone TimeZone = tzUTC) const override;
    quint32 NoUpdates() const override { return static_cast<quint32>(fUpdateTime.size()); }
    TDateTime UpdateTime(quint32 Index, TTimeZone TimeZone = tzUTC) const override;

private:
    void Read(const TJsonNode& Answer, const std::vector<bool>& DeleteWrites);

    std::vector<TDateTime> fUpdateTime;
    TDateTime fCommitTime = 0;
};

} // namespace hl

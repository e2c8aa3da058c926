/*
 * Maps one change to and from a document under licenses/<account>/syncs. On save the texts are
 * joined with character 23, encrypted when a crypto object is set, and written as Blob, while PS
 * itself is a protected field that save and load leave aside. Loading reverses this, keeps the
 * exact UTC "Updated" and throws when the numbers are out of range. IsCommitOf compares a received
 * document with a sent one as the texts travel.
 */
#include "sync/syncdoc.h"

#include "cloud/clouderrors.h"
#include "cloud/firestoredatabase.h"
#include "cloud/helpers.h"
#include "crypto/symcrypto.h"
#include "sync/synctexts.h"

// The document mapper's names of the operations (documents carry the
// ordinal); each change type carries its own.
template <> struct hl::TOTDEnumInfo<hl::TSynchOp> {
    static const char* TypeName() { return "hl::TSynchOp"; }
    static QStringList Names()
    {
        // The list is built on the first call and reused after that.
        static const QStringList names = SyncOpNames();
        return names;
    }
};

namespace hl {

namespace {

    constexpr QChar kTextSeparator = QChar(23);

    // The four %s are the document id, the sender, the installation and the range error.
    constexpr const char* kNumbersOutOfRange = "Sync document %s of user %s, installation %s, not applied: %s";

} // namespace

QString LicPathElement(const QString& accountId)
{
    return accountId.isEmpty() ? QString() : QStringLiteral("-") + accountId;
}

QString JoinSyncTexts(const TPS& texts)
{
    // The loop starts at 1, so all-empty texts join to just texts[0], which is empty.
    int last = 0;
    // Example: {"a","","b","",""} gives last = 2 and joins to "a", separator, separator, "b":
    // three parts, the inner empty one kept.
    for (int i = 1; i < static_cast<int>(texts.size()); ++i)
        if (!texts[i].isEmpty())
            last = i;
    QString joined;
    for (int i = 0; i <= last; ++i) {
        if (i > 0)
            joined += kTextSeparator;
        // The copy lets replace work without touching the caller's texts.
        QString part = texts[i];
        joined += part.replace(kTextSeparator, QLatin1Char(' '));
    }
    return joined;
}

TPS SplitSyncTexts(const QString& joined)
{
    TPS texts;
    // Without a separator the whole string is the first text, so an empty string gives five empty
    // texts.
    if (!joined.contains(kTextSeparator)) {
        texts[0] = joined;
        return texts;
    }
    const QStringList parts = joined.split(kTextSeparator);
    for (int i = 0; i < static_cast<int>(texts.size()) && i < parts.size(); ++i)
        texts[i] = parts[i];
    return texts;
}

TSyncDoc::TSyncDoc() = default;

QString NextSyncID(const QString& previous) { return TFirebaseHelpers::CreateSortableID(previous); }

QString RenewedSyncID(const QString& clashed) { return TFirebaseHelpers::RenewSortableID(clashed); }

TSyncDoc::TSyncDoc(const QString& licId, const QString& databaseID, const QString& userID, const QString& instanceID,
    const IFirestoreDatabase& firestore, const QString& syncID)
    : TFirestoreDocument(DBPath(licId, syncID.isEmpty() ? NextSyncID({}) : syncID), firestore)
    , Updated(TFirebaseHelpers::NowLocal())
    , Created(userID)
    , DBID(databaseID)
    , Instance(instanceID)
{
}

QStringList TSyncDoc::DBPath(const QString& licId, const QString& syncID)
{
    return { QString::fromLatin1(SyncText::kLicensesCollection), licId, QString::fromLatin1(SyncText::kSyncsCollection),
        syncID };
}

QString TSyncDoc::SynclID() const { return DocumentName(false); }

const TOTDClassInfo& TSyncDoc::ClassInfo()
{
    static const TOTDClassInfo info { QStringLiteral("TSyncDoc"), nullptr,
        {
            OTDField<&TSyncDoc::PS>("PS", mvProtected),
            OTDDateTimeField<&TSyncDoc::Updated>("Updated"),
            OTDField<&TSyncDoc::Created>("Created"),
            OTDField<&TSyncDoc::DBID>("DBID"),
            OTDField<&TSyncDoc::Instance>("Instance"),
            OTDField<&TSyncDoc::SynchOp>("SynchOp"),
            OTDField<&TSyncDoc::PersSID>("PersSID"),
            OTDField<&TSyncDoc::CostSID>("CostSID"),
            OTDField<&TSyncDoc::CatSID>("CatSID"),
            OTDField<&TSyncDoc::PI>("PI"),
            OTDField<&TSyncDoc::PF>("PF"),
            OTDField<&TSyncDoc::Blob>("Blob"),
        } };
    return info;
}

bool TSyncDoc::IsCommitOf(const TSyncDoc& sent) const
{
    // Numbers compare as they travel: a real that is no number never equals.
    return Created == sent.Created && Instance == sent.Instance && SynchOp == sent.SynchOp && PersSID == sent.PersSID
        && CostSID == sent.CostSID && CatSID == sent.CatSID && PI == sent.PI && PF == sent.PF
        && PS == SplitSyncTexts(JoinSyncTexts(sent.PS));
}

IFirestoreDocumentPtr TSyncDoc::SaveObjectToDocument(TOTDMapperOptions Options)
{
    // Blob is rebuilt from PS on every save, so setting Blob directly has no effect.
    Blob = JoinSyncTexts(PS);
    // The decoded bytes of the document id go to the cipher, so the receiver decrypts with the
    // same id.
    if (fCrypto && !Blob.isEmpty())
        Blob = fCrypto->EncryptToBase64(Blob, TFirebaseHelpers::DecodeID64ToBytes(SynclID()));
    return TFirestoreDocument::SaveObjectToDocument(Options + omSupressSaveProtectedFields);
}

void TSyncDoc::LoadObjectFromDocument(const IFirestoreDocument& Doc, TOTDMapperOptions Options)
{
    TFirestoreDocument::LoadObjectFromDocument(Doc, Options + omSupressSaveProtectedFields);
    // The mapper reads time stamps as local time, which cannot express the
    // repeated autumn hour; the watermark needs the exact UTC value.
    fUpdatedUTC = Doc.GetTimeStampValueDef(QString::fromLatin1(SyncText::kUpdatedField), 0, tzUTC);
    QString text = Blob;
    // An empty Blob is not decrypted and splits into five empty texts.
    if (fCrypto && !text.isEmpty())
        text = fCrypto->DecrytClearText(text, TFirebaseHelpers::DecodeID64ToBytes(SynclID()));
    PS = SplitSyncTexts(text);
    // Numbers no input of the program makes (a member's request of their own)
    // are reported in the change's place and never applied.
    TSyncPayload numbers;
    numbers.SyncOp = SynchOp;
    numbers.PI = PI;
    numbers.PF = PF;
    if (const QString why = PayloadRangeError(numbers); !why.isEmpty())
        throw EFirestoreDocument(
            FormatText(QString::fromLatin1(kNumbersOutOfRange), { SynclID(), Created, Instance, why }));
}

} // namespace hl

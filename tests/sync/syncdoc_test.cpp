// Sync documents: the joined texts, the fields the mapper writes, the path,
// and the encryption of the texts with the document id.
#include "cloud/firestoredatabase.h"
#include "cloud/helpers.h"
#include "cloud/helpers_json.h"
#include "crypto/symcrypto.h"
#include "sync/synccmd.h"
#include "sync/syncdoc.h"

#include <gtest/gtest.h>

#include <QSet>

#include <array>

using namespace hl;

namespace {

const QChar k23(23);

struct TJoinCase {
    TPS Texts;
    QString Joined;
    TPS Restored; // what a receiver reads back
};

QString S(std::initializer_list<QString> parts)
{
    QStringList l(parts);
    return l.join(k23);
}

// Every sync document carries its six integers.
TJsonNode WithPI(TJsonNode fields)
{
    fields.Add("PI",
        TJsonNode::Parse(QStringLiteral("{\"arrayValue\":{\"values\":[{\"integerValue\":\"0\"},"
                                        "{\"integerValue\":\"0\"},{\"integerValue\":\"0\"},"
                                        "{\"integerValue\":\"0\"},{\"integerValue\":\"0\"},"
                                        "{\"integerValue\":\"0\"}]}}")));
    return fields;
}

std::shared_ptr<TFirestoreDocument> DocNamed(
    const QString& id, const TJsonNode& fields = WithPI(TJsonNode::MakeObject()))
{
    TJsonNode obj = TJsonNode::MakeObject();
    obj.Add("name", TJsonNode::MakeString("projects/p/databases/(default)/documents/licenses/-a/syncs/" + id));
    obj.Add("fields", fields);
    return TFirestoreDocument::CreateFromJSONObj(obj);
}

// A document object carrying the given id, as a received one does.
std::unique_ptr<TSyncDoc> SyncDocWithID(const QString& id)
{
    // a setting change: its numbers are all 0
    TJsonNode fields = WithPI(TJsonNode::MakeObject());
    fields.Add("SynchOp", TJsonNode::Parse(QStringLiteral("{\"integerValue\":\"17\"}")));
    auto d = std::make_unique<TSyncDoc>();
    d->LoadObjectFromDocument(*DocNamed(id, fields));
    return d;
}

} // namespace

TEST(SyncTexts, JoinAndSplit)
{
    const QList<TJoinCase> cases {
        { { "a", "", "c", "", "" }, S({ "a", "", "c" }), { "a", "", "c", "", "" } },
        { { "", "b", "", "", "" }, S({ "", "b" }), { "", "b", "", "", "" } },
        { { "Text", "", "", "", "" }, "Text", { "Text", "", "", "", "" } },
        { { "", "", "", "", "" }, "", { "", "", "", "", "" } },
        { { "1", "2", "3", "4", "5" }, S({ "1", "2", "3", "4", "5" }), { "1", "2", "3", "4", "5" } },
        { { "", "", "", "", "e" }, S({ "", "", "", "", "e" }), { "", "", "", "", "e" } },
        // a separator inside a text travels as a blank, so no later text shifts
        { { QString("x") + k23 + "y", "z", "", "", "" }, S({ "x y", "z" }), { "x y", "z", "", "", "" } },
    };
    for (const TJoinCase& c : cases) {
        SCOPED_TRACE(c.Joined.toStdString());
        EXPECT_EQ(JoinSyncTexts(c.Texts), c.Joined);
        EXPECT_EQ(SplitSyncTexts(c.Joined), c.Restored);
    }
    // seven parts: the last two are ignored
    EXPECT_EQ(SplitSyncTexts(S({ "1", "2", "3", "4", "5", "6", "7" })), (TPS { "1", "2", "3", "4", "5" }));
}

TEST(SyncDoc, NewDocumentPathIdentityAndDefaults)
{
    TFirestoreDatabase db("proj", nullptr);
    TSyncIdentity id { LicPathElement("acc"), "DB", "UID", "SYS" };
    auto cmd = TSyncCmd::FromPayload(
        SyncCmd::DoJournal({ .PersSID = "P", .CostSID = "C", .ActDate = 45000, .StartTime = 85000 }), id, db);
    TSyncDoc& d = cmd->SyncDoc();
    EXPECT_EQ(d.SynclID().size(), 24);
    EXPECT_EQ(d.DocumentPathWithinDatabase(), (QStringList { "licenses", "-acc", "syncs", d.SynclID() }));
    EXPECT_EQ(TSyncDoc::DBPath("-acc", "X"), (QStringList { "licenses", "-acc", "syncs", "X" }));
    EXPECT_EQ(d.Created, "UID");
    EXPECT_EQ(d.DBID, "DB");
    EXPECT_EQ(d.Instance, "SYS");
    EXPECT_GT(d.Updated, 0);
    EXPECT_EQ(LicPathElement(""), "");

    // insert of a journal entry with an empty text: neither "SynchOp" nor "Blob"
    IFirestoreDocumentPtr plain = d.SaveObjectToDocument({ omSupressSaveDefVal });
    QStringList fields = plain->AllFields();
    fields.sort();
    EXPECT_EQ(fields, (QStringList { "CostSID", "Created", "DBID", "Instance", "PI", "PersSID", "Updated" }));
    EXPECT_EQ(plain->GetArraySize("PI"), 6);

    TSyncDoc back;
    back.LoadObjectFromDocument(*plain);
    EXPECT_EQ(back.SynchOp, soInsertJournal);
    EXPECT_EQ(back.GetPS(), TPS {});
    EXPECT_EQ(back.PI, (TPI { 45000, 85000, 0, 0, 0, 0 }));
    EXPECT_EQ(back.PersSID, "P");
    EXPECT_EQ(back.SynclID(), d.SynclID());
}

TEST(SyncDoc, EveryFieldRoundTrips)
{
    TFirestoreDatabase db("proj", nullptr);
    TSyncIdentity id { "-acc", "DB", "UID", "SYS" };
    TSyncPayload p = SyncCmd::DoPTime("P", { 1, 2, 3, 4, 5, 6, 7 }, false);
    p.PS = { "Jürgen", "", "Müller", "x", "y" };
    p.CatSID = "K";
    auto cmd = TSyncCmd::FromPayload(p, id, db);
    IFirestoreDocumentPtr plain = cmd->SyncDoc().SaveObjectToDocument({ omSupressSaveDefVal });
    EXPECT_EQ(plain->GetIntegerValue("SynchOp"), 14);
    EXPECT_EQ(plain->GetDoubleValue("PF"), 7.0);
    EXPECT_EQ(plain->GetStringValue("Blob"), S({ "Jürgen", "", "Müller", "x", "y" }));
    EXPECT_EQ(plain->FieldByName("PS"), nullptr);
    TSyncDoc back;
    back.LoadObjectFromDocument(*plain);
    EXPECT_EQ(back.GetPS(), p.PS);
    EXPECT_EQ(back.PI, p.PI);
    EXPECT_EQ(back.PF, 7.0);
    EXPECT_EQ(back.CatSID, "K");
    EXPECT_EQ(cmd->Payload().PS, p.PS);
}

TEST(SyncDoc, TextsEncryptedWithTheDocumentIdKnownAnswer)
{
    TSymmetricCrypto crypto;
    crypto.SetKeyAndIV("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=#oKGio6SlpqeoqaqrrK2urw==");
    auto d = SyncDocWithID("AZmT0ab3XyZ9_-qwertyUIOP");
    d->SetCrypto(&crypto);
    d->SetPS({ "Meeting", "", "Müller", "", "" });
    IFirestoreDocumentPtr plain = d->SaveObjectToDocument({ omSupressSaveDefVal });
    EXPECT_EQ(plain->GetStringValue("Blob"), "rNg0qJJSTXAPtWjIco0ZE7ue4z0+cGuaMAugXVsu8Fk=");

    TSyncDoc back;
    back.SetCrypto(&crypto);
    back.LoadObjectFromDocument(*plain);
    EXPECT_EQ(back.GetPS(), (TPS { "Meeting", "", "Müller", "", "" }));

    // under another document id the texts do not come back; another key fails
    TJsonNode fields = WithPI(TJsonNode::MakeObject());
    fields.Add("SynchOp", TJsonNode::Parse(QStringLiteral("{\"integerValue\":\"17\"}")));
    fields.Add("Blob", TJSONHelpers::SetStringValue("rNg0qJJSTXAPtWjIco0ZE7ue4z0+cGuaMAugXVsu8Fk="));
    TSyncDoc other;
    other.SetCrypto(&crypto);
    try {
        other.LoadObjectFromDocument(*DocNamed("BZmT0ab3XyZ9_-qwertyUIOP", fields));
        EXPECT_NE(other.GetPS()[0], "Meeting");
    } catch (const std::exception&) {
    }
    TSymmetricCrypto otherKey;
    otherKey.SetKeyAndIV("HwECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=#oKGio6SlpqeoqaqrrK2urw==");
    TSyncDoc foreign;
    foreign.SetCrypto(&otherKey);
    EXPECT_ANY_THROW(foreign.LoadObjectFromDocument(*DocNamed("AZmT0ab3XyZ9_-qwertyUIOP", fields)));
}

TEST(SyncCmd, StopCommandHasNoDocumentAndDocumentCommandsNeedAnAccount)
{
    auto stop = TSyncCmd::DoStop();
    EXPECT_EQ(stop->SyncOpCat(), TSyncOpCategory::OnStop);
    EXPECT_FALSE(stop->HasSyncDoc());
    try {
        stop->SyncOp();
        ADD_FAILURE() << "no assertion";
    } catch (const ECloudAssertion& e) {
        EXPECT_EQ(e.Message(), "Missing SyncDoc");
    }
    TFirestoreDatabase db("proj", nullptr);
    try {
        TSyncCmd::FromPayload(SyncCmd::DoControl("a", "b", "c"), TSyncIdentity {}, db);
        ADD_FAILURE() << "no assertion";
    } catch (const ECloudAssertion& e) {
        EXPECT_EQ(e.Message(), "Missing license ID");
    }
}

// Documents of one commit share their server time, so their names must keep
// the order they were made in, whatever the clock does; and nobody who sees
// one id can foresee the next: a time that sorts in byte order, then a
// random part, never the id before with one character more.
TEST(SyncDoc, NewIdsGrowInByteOrderAndFollowFromNoneBefore)
{
    const QString push = QString::fromLatin1(TFirebaseHelpers::kPushAlphabet);
    const QString future = QStringLiteral("zzzzzzzy") + QString(16, QLatin1Char('-'));
    const QString last = QString(24, QLatin1Char('z'));
    const QString older = QStringLiteral("AYvP5Wh7ABCDEFGHIJKLMNOP"); // an id of an earlier version
    struct TCase {
        QString Previous;
        QString Prefix; // empty: the clock's
        qsizetype Length;
    };
    const TCase cases[] = {
        { QString(), QString(), 24 },
        // a clock behind the last id: the time goes on from there
        { future, QStringLiteral("zzzzzzzz"), 24 },
        // nothing of eight characters is later: a longer id
        { last, last, 40 },
        { older, QStringLiteral("AYvP5Wh8"), 24 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Previous.toStdString());
        const QString id = NextSyncID(c.Previous);
        EXPECT_GT(id, c.Previous);
        if (!c.Prefix.isEmpty()) {
            EXPECT_TRUE(id.startsWith(c.Prefix)) << id.toStdString();
        }
        EXPECT_EQ(id.size(), c.Length);
        for (QChar ch : id)
            EXPECT_TRUE(push.contains(ch));
        // the same previous id twice: two different ids
        EXPECT_NE(NextSyncID(c.Previous), id);
    }
    QString previous;
    int foreseeable = 0;
    // Every character of the alphabet, at each random place: no bit of the
    // source is lost or stuck.
    std::array<QSet<QChar>, 16> drawn;
    for (int i = 0; i < 2000; ++i) {
        const QString id = NextSyncID(previous);
        ASSERT_GT(id, previous);
        for (std::size_t k = 0; k < drawn.size(); ++k)
            drawn[k].insert(id.at(8 + static_cast<qsizetype>(k)));
        if (!previous.isEmpty() && id.mid(8) == previous.mid(8))
            ++foreseeable;
        if (!previous.isEmpty() && id.left(23) == previous.left(23))
            ++foreseeable;
        previous = id;
    }
    EXPECT_EQ(foreseeable, 0);
    for (const QSet<QChar>& chars : drawn)
        EXPECT_EQ(chars.size(), 64);
    // a new id of a change whose id another took keeps its place
    const QString renewed = RenewedSyncID(older);
    EXPECT_TRUE(renewed.startsWith(older.left(8)));
    EXPECT_NE(renewed, older);
}

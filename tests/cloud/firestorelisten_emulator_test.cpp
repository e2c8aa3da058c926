// The listen channel against Google's Firestore emulator: the handshake, the
// long polls and the telegrams of a real server.
#include "firestore_fixture.h"

#include <QMutex>

using namespace hl;
using namespace hl::test;

namespace {

// What a listener reported, in order, each checked to arrive on the GUI thread.
struct TListenLog {
    QStringList Changed; // document ids with their field "v"
    QStringList Deleted; // full names
    QStringList Errors;
    QList<bool> States;
    int Stops = 0;

    TOnChangedDocument OnChanged()
    {
        return [this](IFirestoreDocumentPtr doc) {
            HL_EXPECT_ON_GUI_THREAD();
            Changed << doc->DocumentName(false) + "=" + doc->GetStringValueDef("v", "?");
        };
    }
    TOnDeletedDocument OnDeleted()
    {
        return [this](const QString& name, TDateTime) {
            HL_EXPECT_ON_GUI_THREAD();
            Deleted << name;
        };
    }
    void Start(TFirestoreDatabase& db)
    {
        db.StartListener(
            TOnStopListenEvent([this](const QString&) { ++Stops; }),
            [this](const QString&, const QString& msg) { Errors << msg; }, {},
            [this](bool connected) {
                HL_EXPECT_ON_GUI_THREAD();
                States << connected;
            });
    }
};

} // namespace

class FSListenEmulatorTest : public FSEmulatorTest {
protected:
    void Write(TFirestoreDatabase& client, const QStringList& path, const QString& v)
    {
        auto d = std::make_shared<TFirestoreDocument>(path, client);
        d->AddOrUpdateField("v", TJSONHelpers::SetStringValue(v));
        client.InsertOrUpdateDocumentSynchronous(d);
    }
};

TEST_F(FSListenEmulatorTest, QueryTargetGetsExistingThenLiveChangesAndDeletions)
{
    db = NewClient(FastListenerTiming(30000)); // the emulator's keep-alives come seconds apart
    Write(*db, {"licenses", "-acc", "syncs", "a"}, "1");
    Write(*db, {"licenses", "-acc", "syncs", "b"}, "2");
    Write(*db, {"licenses", "-other", "syncs", "x"}, "no");

    TListenLog log;
    auto query = TStructuredQuery::CreateForCollection("syncs");
    const quint32 id = db->SubscribeQuery(query, log.OnChanged(), log.OnDeleted(), {"licenses", "-acc"});
    EXPECT_EQ(id, 2u);
    log.Start(*db);
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 2; })) << log.Errors.join('|').toStdString();
    EXPECT_EQ(log.Changed, (QStringList{"a=1", "b=2"}));
    EXPECT_EQ(log.States, QList<bool>{true});

    // a second client writes: the change arrives live
    auto other = NewClient();
    Write(*other, {"licenses", "-acc", "syncs", "c"}, "3");
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 3; }));
    EXPECT_EQ(log.Changed.last(), "c=3") << log.Changed.join(" ").toStdString();

    other->DeleteSynchronous({"licenses", "-acc", "syncs", "a"});
    ASSERT_TRUE(WaitUntil([&] { return !log.Deleted.isEmpty(); }));
    EXPECT_EQ(log.Deleted, QStringList{Base() + "/licenses/-acc/syncs/a"});
    EXPECT_FALSE(db->CheckListenerHasUnprocessedDocuments());
    EXPECT_GT(db->GetTimeStampOfLastAccess(), 0);

    db->StopListener(false);
    EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('|').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return log.Stops == 1; }));
    EXPECT_EQ(db->Listener().Targets().size(), 1u);
    EXPECT_FALSE(db->Listener().IsRunning());

    // started again with the same subscription: a new run gets the whole set
    log.Changed.clear();
    log.Start(*db);
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 2; }));
    EXPECT_EQ(log.Changed, (QStringList{"b=2", "c=3"}));
    db->StopListener(true);
    EXPECT_TRUE(WaitUntil([&] { return log.Stops == 2; }));
}

TEST_F(FSListenEmulatorTest, ASilentConnectionIsRenewedWithTheResumeToken)
{
    // Rounds of 400 ms: the emulator's quiet spells count as a lost
    // connection, and the pause after it leaves time to change documents.
    db = NewClient(FastListenerTiming(400, 1500));
    Write(*db, {"col", "a"}, "1");
    Write(*db, {"col", "b"}, "2");

    TListenLog log;
    db->SubscribeQuery(TStructuredQuery::CreateForCollection("col"), log.OnChanged(), log.OnDeleted());
    log.Start(*db);
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 2 && !db->Listener().ResumeToken().isEmpty(); }))
        << log.Errors.join('|').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return log.States.size() >= 2; })) << "the silent poll was not given up";
    EXPECT_EQ(log.States, (QList<bool>{true, false}));

    // changed while the listener pauses
    auto other = NewClient();
    Write(*other, {"col", "c"}, "3");
    other->DeleteSynchronous({"col", "b"});

    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 3 && !log.Deleted.isEmpty(); }))
        << log.Errors.join('|').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return log.States.size() >= 3; }));
    // only what changed since the token: a is not sent again
    EXPECT_EQ(log.Changed, (QStringList{"a=1", "b=2", "c=3"}));
    EXPECT_EQ(log.Deleted, QStringList{Base() + "/col/b"});
    EXPECT_EQ(log.States.mid(0, 3), (QList<bool>{true, false, true}));
    db->StopListener(true);
    EXPECT_TRUE(db->Listener().Targets().empty());
    EXPECT_TRUE(WaitUntil([&] { return log.Stops == 1; }));
}

TEST_F(FSListenEmulatorTest, DocumentTarget)
{
    db = NewClient(FastListenerTiming(30000));
    Write(*db, {"single", "d"}, "old");
    TListenLog log;
    db->SubscribeDocument({"single", "d"}, log.OnChanged(), log.OnDeleted());
    log.Start(*db);
    ASSERT_TRUE(WaitUntil([&] { return !log.Changed.isEmpty(); })) << log.Errors.join('|').toStdString();
    Write(*NewClient(), {"single", "d"}, "new");
    Write(*NewClient(), {"single", "other"}, "ignored");
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 2; }));
    NewClient()->DeleteSynchronous({"single", "d"});
    ASSERT_TRUE(WaitUntil([&] { return !log.Deleted.isEmpty(); }));
    EXPECT_EQ(log.Changed, (QStringList{"d=old", "d=new"}));
    EXPECT_EQ(log.Deleted, QStringList{Base() + "/single/d"});
    // destroying the client ends the thread
    db.reset();
    EXPECT_TRUE(WaitUntil([&] { return log.Stops == 1; }));
    EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('|').toStdString();
}

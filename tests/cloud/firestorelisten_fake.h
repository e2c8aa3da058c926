#pragma once
// The listen channel against the loopback fake: the scripted handshake and
// polls, the telegrams the tests push, and a listener with one document
// target whose events the fixture records.
#include "cloudtest.h"
#include "firestore_fixture.h"

#include <QUrlQuery>

#include <atomic>

namespace hl::test {

const QByteArray kSID = "SIDabcdefghijklmnopqrstuvwxyz";
const QByteArray kChannel = "/google.firestore.v1.Firestore/Listen/channel";

inline QByteArray Frame(const QByteArray& message) { return QByteArray::number(message.size()) + '\n' + message; }

inline TFakeResponse SessionReply()
{
    return TFakeResponse::Text(Frame("[[0,[\"c\",\"" + kSID + "\",\"\",8,14]]]\n"))
        .WithHeader("X-HTTP-Session-Id", "gs1");
}

// A long poll that stays open until the test closes it.
inline TFakeResponse HeldPoll(QList<QByteArray> chunks = {}) { return TFakeResponse::Chunked(std::move(chunks), true); }

// The server's confirmation of target 2 as telegram no, with a read time
// when one is given.
inline QByteArray CurrentTelegram(int no, const QString& readTime = {})
{
    const QString time = readTime.isEmpty() ? QString() : QStringLiteral(",\"readTime\":\"%1\"").arg(readTime);
    return QStringLiteral("[%1,[{\"targetChange\":{\"targetChangeType\":\"CURRENT\",\"targetIds\":[2]%2}}]]")
        .arg(no)
        .arg(time)
        .toUtf8();
}

// The decoded add-target request number i of a handshake body.
inline QString AddTarget(const TFakeRequest& r, int i)
{
    return QUrlQuery(QString::fromLatin1(r.Body).replace(u'+', QStringLiteral("%20")))
        .queryItemValue(QStringLiteral("req%1___data__").arg(i), QUrl::FullyDecoded);
}

const QString kDocName = QStringLiteral("projects/p/databases/(default)/documents/c/d");

inline bool IsTerminate(const TFakeRequest& r)
{
    return r.QueryValue(QStringLiteral("TYPE")) == QLatin1String("terminate");
}

// A change of the document c/d whose version follows from its value.
inline QByteArray ChangeTelegram(int no, const QString& value)
{
    return QStringLiteral("[%1,[{\"documentChange\":{\"document\":{\"name\":\"%2\",\"fields\":{\"v\":{\"stringValue\":"
                          "\"%3\"}},\"updateTime\":\"2026-01-01T00:00:%4Z\"},\"targetIds\":[2]}}]]")
        .arg(no)
        .arg(kDocName, value)
        .arg(value.at(0).unicode() % 60, 2, 10, QLatin1Char('0'))
        .toUtf8();
}

class FSListenFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Unscripted requests: handshakes succeed, polls stay open and
        // silent; with ConfirmSessions the first poll of a session confirms
        // the target as telegram 1.
        fake.AddHandler([this](const TFakeRequest& r) -> std::optional<TFakeResponse> {
            if (r.Path() != kChannel)
                return std::nullopt;
            if (IsTerminate(r))
                return TFakeResponse::Text("");
            if (r.Method == "POST")
                return SessionReply();
            if (ConfirmSessions && r.QueryValue(QStringLiteral("AID")) == QLatin1String("0"))
                return HeldPoll({ Frame("[" + CurrentTelegram(1) + "]") });
            return HeldPoll();
        });
    }
    void TearDown() override
    {
        if (listener) {
            listener->StopListener(500);
            listener->WaitForEnd();
        }
        // Events still queued for the GUI thread refer to this fixture; their
        // owner is the listener, which goes with it, so none of them runs.
        listener.reset();
        fake.CloseHeld();
    }

    std::unique_ptr<TFSListenerThread> NewListener(TFSListenerTiming timing, IFirebaseAuthenticationPtr auth = {})
    {
        auto l = std::make_unique<TFSListenerThread>("p", "(default)", std::move(auth), fake.BaseURL(), timing);
        l->SubscribeDocument(
            { "c", "d" },
            [this](IFirestoreDocumentPtr doc) {
                HL_EXPECT_ON_GUI_THREAD();
                Changed << doc->GetStringValueDef("v", "?");
                if (OnChange)
                    OnChange();
            },
            [this](const QString& name, TDateTime) { Deleted << name; });
        return l;
    }
    void Start(TFSListenerThread& l)
    {
        l.RegisterEvents(
            TOnStopListenEvent([this](const QString& id) { Stops << id; }),
            [this](const QString&, const QString& msg) {
                HL_EXPECT_ON_GUI_THREAD();
                Errors << msg;
            },
            [this](bool passed) {
                HL_EXPECT_ON_GUI_THREAD();
                Revoked << passed;
            },
            [this](bool connected) {
                HL_EXPECT_ON_GUI_THREAD();
                States << connected;
            },
            false);
        l.start();
    }
    // Handshakes and polls; the ends of sessions are counted apart.
    QList<TFakeRequest> Requests(const QByteArray& method) const
    {
        QList<TFakeRequest> out;
        for (const TFakeRequest& r : fake.Requests())
            if (r.Path() == kChannel && r.Method == method && !IsTerminate(r))
                out << r;
        return out;
    }
    QList<TFakeRequest> Terminates() const
    {
        QList<TFakeRequest> out;
        for (const TFakeRequest& r : fake.Requests())
            if (r.Path() == kChannel && IsTerminate(r))
                out << r;
        return out;
    }
    bool WaitFor(const QByteArray& method, int n, int timeoutMs = 30000)
    {
        return WaitUntil([&] { return Requests(method).size() >= n; }, timeoutMs);
    }

    TCloudFake fake;
    std::unique_ptr<TFSListenerThread> listener;
    QStringList Changed, Deleted, Errors, Stops;
    QList<bool> States, Revoked;
    std::function<void()> OnChange;
    std::atomic<bool> ConfirmSessions { false };
};

} // namespace hl::test

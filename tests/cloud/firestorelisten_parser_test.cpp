// The framing and telegram interpreter of the listen channel, fed as the
// network delivers bytes: split anywhere, several messages at once, repeated.
#include "cloud/firestorelisten.h"

#include <gtest/gtest.h>

using namespace hl;

namespace {

// Records what the interpreter reports, one line per event.
class TRecordingSink : public IFSChannelSink {
public:
    // One string per sink call, in the order the parser made them.
    QStringList Events;
    // The last value given to PendingDocumentChanges; PendingSeen keeps every value.
    bool Pending = false;
    QList<bool> PendingSeen;

    void KeepAlive() override { Events << "noop"; }
    void CloseRequested() override { Events << "close"; }
    void ResumeToken(const QString& Token) override { Events << "resume:" + Token; }
    void DocumentChanged(const TJsonNode& Document, const std::vector<quint32>& TargetIds) override
    {
        // The value of the document's first field: the first member of fields, then its first
        // member (the typed value), as scalar text. Empty when there are no fields.
        const QString field = Document.Find("fields") && Document.Get("fields").Count() > 0
            ? Document.Get("fields").ValueAt(0).ValueAt(0).ScalarText()
            : QString();
        Events << "change:" + Document.Get("name").AsString() + ":" + Ids(TargetIds) + ":" + field;
    }
    void DocumentDeleted(
        const QString& DocumentName, TDateTime ReadTimeUTC, const std::vector<quint32>& TargetIds) override
    {
        // ":time" shows that a read time was parsed (greater than zero).
        Events << "delete:" + DocumentName + ":" + Ids(TargetIds) + (ReadTimeUTC > 0 ? ":time" : ":notime");
    }
    void TargetReset(const std::vector<quint32>& TargetIds) override { Events << "reset:" + Ids(TargetIds); }
    void TargetCurrent(const std::vector<quint32>& TargetIds, TDateTime ReadTimeUTC) override
    {
        Events << "current:" + Ids(TargetIds) + (ReadTimeUTC > 0 ? ":time" : ":notime");
    }
    void TargetAdded(const std::vector<quint32>& TargetIds) override { Events << "added:" + Ids(TargetIds); }
    void TargetRemoved(const std::vector<quint32>& TargetIds) override { Events << "removed:" + Ids(TargetIds); }
    void ConsistentAt(const std::vector<quint32>& TargetIds, TDateTime ReadTimeUTC) override
    {
        Events << "consistent:" + Ids(TargetIds) + (ReadTimeUTC > 0 ? ":time" : ":notime");
    }
    void TokenExpired() override { Events << "401"; }
    void ReportError(const QString& Text) override { Events << "error:" + Text; }
    void PendingDocumentChanges(bool P) override
    {
        Pending = P;
        PendingSeen << P;
    }

private:
    // Joins the ids with commas; an empty list gives an empty string, as in "current::time".
    static QString Ids(const std::vector<quint32>& ids)
    {
        QStringList s;
        for (quint32 id : ids)
            s << QString::number(id);
        return s.join(u',');
    }
};

// A message as the channel frames it: its length in characters, a line
// feed, the message.
QByteArray Frame(const QString& message) { return QByteArray::number(message.size()) + '\n' + message.toUtf8(); }

// chunks are fed in order to one parser, and events is the expected Events list.
struct ParserCase {
    const char* name;
    std::vector<QByteArray> chunks;
    QStringList events;
};

const QString kDoc = QStringLiteral("projects/p/databases/(default)/documents/syncs/a");

// A documentChange telegram numbered no for kDoc and target 2, with the string field T. value must
// include its JSON quotes, and extra goes in after the fields object.
QString Change(int no, const QString& value, const QString& extra = {})
{
    return QStringLiteral(
        "[%1,[{\"documentChange\":{\"document\":{\"name\":\"%2\",\"fields\":{\"T\":{\"stringValue\":%3}}%4},"
        "\"targetIds\":[2]}}]]")
        .arg(no)
        .arg(kDoc, value, extra);
}

std::vector<ParserCase> Cases()
{
    // Two telegrams, 5 and 6, in one batch of 28 characters.
    const QString noopClose = QStringLiteral("[[5,[\"noop\"]],[6,[\"close\"]]]");
    const QByteArray whole = Frame(noopClose);
    const QByteArray umlaut = Frame("["
        + Change(1,
            QString::fromUtf8("\"Gr\xc3\xbc\xc3\x9f"
                              "e\""))
        + "]");
    const qsizetype inside = umlaut.indexOf("\xc3\xbc") + 1; // between the two bytes of one character
    std::vector<ParserCase> c;
    c.push_back({ "one message in one chunk", { whole }, { "noop", "close" } });
    // The frame is "28\n" and the batch, so 12 bytes end inside the JSON, 3 bytes end right after
    // the line feed, and 1 byte ends inside the digits "28".
    c.push_back({ "a message split in the middle", { whole.left(12), whole.mid(12) }, { "noop", "close" } });
    c.push_back({ "split right after the length", { whole.left(3), whole.mid(3) }, { "noop", "close" } });
    c.push_back({ "split inside the length", { whole.left(1), whole.mid(1) }, { "noop", "close" } });
    c.push_back({ "a chunk split inside a UTF-8 character", { umlaut.left(inside), umlaut.mid(inside) },
        { QStringLiteral("change:") + kDoc
            + QString::fromUtf8(":2:Gr\xc3\xbc\xc3\x9f"
                                "e") } });
    c.push_back({ "two messages in one chunk", { Frame("[[1,[\"noop\"]]]") + Frame("[[2,[\"close\"]]]") },
        { "noop", "close" } });
    // The second message repeats number 1 (with close), which is dropped; its telegram 2 is still
    // read.
    c.push_back({ "a duplicate telegram number is skipped",
        { Frame("[[1,[\"noop\"]]]") + Frame("[[1,[\"close\"]],[2,[\"close\"]]]") }, { "noop", "close" } });
    // Brackets, braces and escaped quotes inside a string must not end the value early.
    c.push_back({ "]] braces and escaped quotes inside strings",
        { Frame("[" + Change(3, QStringLiteral("\"a]] {b} \\\"c\\\" ]]]\"")) + "]") },
        { QStringLiteral("change:") + kDoc + ":2:a]] {b} \"c\" ]]]" } });
    // An escaped backslash right before the closing quote must not be taken as escaping the quote.
    c.push_back({ "a string that ends in a backslash", { Frame("[" + Change(3, QStringLiteral("\"dir\\\\\"")) + "]") },
        { QStringLiteral("change:") + kDoc + ":2:dir\\" } });
    c.push_back({ "pretty-printed JSON with line feeds",
        { Frame(QStringLiteral("[[7,[{\n  \"targetChange\": {\n    \"resumeToken\": \"CgkI\",\n"
                               "    \"targetIds\": [2]\n  }\n}\n]]\n]")) },
        { "resume:CgkI" } });
    c.push_back({ "a trailing line feed before the closing bracket", { Frame("[[1,[\"noop\"]]]\n") }, { "noop" } });
    // A documentDelete with readTime gives ":time", a documentRemove without one gives ":notime",
    // and each reaches the targets in its removedTargetIds.
    c.push_back({ "delete and remove reach their targets",
        { Frame(QStringLiteral("[[1,[{\"documentDelete\":{\"document\":\"%1\",\"removedTargetIds\":[2,4],"
                               "\"readTime\":\"2026-01-02T03:04:05.123456Z\"}}]],"
                               "[2,[{\"documentRemove\":{\"document\":\"%1\",\"removedTargetIds\":[4]}}]]]")
                    .arg(kDoc)) },
        { "delete:" + kDoc + ":2,4:time", "delete:" + kDoc + ":4:notime" } });
    // The state change is reported before its resume token. An empty targetIds list gives an empty
    // id list.
    c.push_back({ "a reset and its end, each with a resume token",
        { Frame("[[1,[{\"targetChange\":{\"targetChangeType\":\"RESET\",\"targetIds\":[2],"
                "\"resumeToken\":\"t1\"}}]],[2,[{\"targetChange\":{\"targetChangeType\":\"CURRENT\","
                "\"targetIds\":[],\"resumeToken\":\"t2\",\"readTime\":\"2026-01-02T03:04:05Z\"}}]]]") },
        { "reset:2", "resume:t1", "current::time", "resume:t2" } });
    // A change with removedTargetIds gives a change for targetIds and a delete without a read time
    // for each removed target.
    c.push_back({ "a changed document that leaves a query target",
        { Frame(QStringLiteral("[[1,[{\"documentChange\":{\"document\":{\"name\":\"%1\"},"
                               "\"targetIds\":[4],\"removedTargetIds\":[2]}}]]]")
                    .arg(kDoc)) },
        { "change:" + kDoc + ":4:", "delete:" + kDoc + ":2:notime" } });
    // The type is matched regardless of case: "Remove" counts as REMOVE.
    c.push_back({ "a REMOVE with a cause reports its message",
        { Frame("[[1,[{\"targetChange\":{\"targetChangeType\":\"Remove\",\"targetIds\":[2],"
                "\"cause\":{\"code\":7,\"message\":\"Missing or insufficient permissions.\"}}}]]]") },
        { "removed:2", "error:Missing or insufficient permissions." } });
    // Order: the removal, then the cause's message, then the resume token.
    c.push_back({ "a REMOVE with a cause and a resume token reports both",
        { Frame("[[1,[{\"targetChange\":{\"targetChangeType\":\"REMOVE\",\"targetIds\":[2],\"resumeToken\":\"t\","
                "\"cause\":{\"code\":5,\"message\":\"gone\"}}}]]]") },
        { "removed:2", "error:gone", "resume:t" } });
    // A filter telegram produces no event.
    c.push_back({ "an added target is reported, filters pass quietly",
        { Frame("[[1,[{\"targetChange\":{\"targetChangeType\":\"ADD\",\"targetIds\":[2]}}]],"
                "[2,[{\"filter\":{\"targetId\":2,\"count\":1}}]]]") },
        { "added:2" } });
    // With no type and no targets, the first telegram is a consistent point for all targets,
    // reported before its token. A NO_CHANGE without a read time produces nothing.
    c.push_back({ "a read time without a change of state is a consistent point, of all targets when none is named",
        { Frame("[[1,[{\"targetChange\":{\"resumeToken\":\"t1\",\"readTime\":\"2026-01-02T03:04:05Z\"}}]],"
                "[2,[{\"targetChange\":{\"targetChangeType\":\"NO_CHANGE\",\"targetIds\":[4],"
                "\"readTime\":\"2026-01-02T03:04:06Z\"}}]],"
                "[3,[{\"targetChange\":{\"targetChangeType\":\"NO_CHANGE\",\"targetIds\":[2]}}]]]") },
        { "consistent::time", "resume:t1", "consistent:4:time" } });
    // Code 401 calls TokenExpired. Any other code is reported with the whole status telegram.
    c.push_back({ "a 401 status telegram asks for a new token, other codes are reported",
        { Frame("[[1,[{\"__sm__\":{\"status\":[[{\"error\":{\"code\":401}}]]}}]]]")
            + Frame("[[2,[{\"__sm__\":{\"status\":[[{\"error\":{\"code\":500}}]]}}]]]") },
        { "401", "error:Unknown status msg 500: {\"__sm__\":{\"status\":[[{\"error\":{\"code\":500}}]]}}" } });
    c.push_back({ "an unknown telegram is reported and the next one still read",
        { Frame("[[1,[{\"whatever\":1}]],[2,[\"noop\"]]]") },
        { "error:Exception in event interpreter: Unknown JSON telegram: {\"whatever\":1}", "noop" } });
    c.push_back({ "a message that is no batch is dropped, the next one read",
        { Frame("{\"x\":1}") + Frame("[[1,[\"noop\"]]]") },
        { "error:Exception in event parser: Invalid packet received: {\"x\":1}", "noop" } });
    c.push_back({ "a telegram without its start", { Frame("[1,[\"noop\"]]") },
        { "error:Exception in event parser: Invalid telegram start: 1,[\"noop\"]" } });
    return c;
}

// After each case the parser keeps no partial input.
TEST(FSChannelParser, FramingAndTelegrams)
{
    for (const ParserCase& pc : Cases()) {
        SCOPED_TRACE(pc.name);
        TRecordingSink sink;
        TFSChannelParser parser(sink);
        for (const QByteArray& chunk : pc.chunks)
            parser.ReceiveBytes(chunk);
        EXPECT_EQ(sink.Events, pc.events);
        EXPECT_TRUE(parser.PartialResp().isEmpty());
    }
}

// Telegram numbers already seen are skipped within a session. Reset(false) clears the count, and
// Reset(true) keeps it.
TEST(FSChannelParser, TelegramNumbersStartAgainAfterANewSession)
{
    TRecordingSink sink;
    TFSChannelParser parser(sink);
    const QByteArray m = Frame("[[5,[\"noop\"]],[6,[\"close\"]]]");
    parser.ReceiveBytes(m);
    parser.ReceiveBytes(m); // the same numbers in the same session: already seen
    EXPECT_EQ(sink.Events, (QStringList { "noop", "close" }));
    EXPECT_EQ(parser.LastTelegramNo(), 6);
    parser.Reset(false); // a new handshake
    parser.ReceiveBytes(m);
    EXPECT_EQ(sink.Events, (QStringList { "noop", "close", "noop", "close" }));
    parser.Reset(true); // a new poll of the same session keeps the count
    parser.ReceiveBytes(m);
    EXPECT_EQ(sink.Events.size(), 4);
}

TEST(FSChannelParser, AnIncompleteMessageWaitsForItsRest)
{
    TRecordingSink sink;
    TFSChannelParser parser(sink);
    const QByteArray m = Frame("[[1,[\"noop\"]]]");
    parser.ReceiveBytes(m.left(m.size() - 1));
    EXPECT_TRUE(sink.Events.isEmpty());
    // 14 is the announced length of the message still incomplete; it goes back to -1 once the
    // message has been read.
    EXPECT_EQ(parser.MsgSize(), 14);
    parser.ReceiveBytes(m.right(1));
    EXPECT_EQ(sink.Events, QStringList { "noop" });
    EXPECT_EQ(parser.MsgSize(), -1);
}

// PendingDocumentChanges(true) comes for each change while more are known to follow, and false
// after the last one.
TEST(FSChannelParser, PendingDocumentChangesWhileMoreAreWaiting)
{
    TRecordingSink sink;
    TFSChannelParser parser(sink);
    // the first of two changes is cut while the second waits in the same batch,
    // and the second while a third waits in a message not yet complete
    const QByteArray batch = Frame("[" + Change(1, "\"a\"") + "," + Change(2, "\"b\"") + "]");
    const QByteArray third = Frame("[" + Change(3, "\"c\"") + "]");
    // 30 bytes cut the third message short, so its change is not yet known.
    parser.ReceiveBytes(batch + third.left(30));
    EXPECT_EQ(sink.PendingSeen, (QList<bool> { true, true }));
    parser.ReceiveBytes(third.mid(30));
    EXPECT_EQ(sink.PendingSeen, (QList<bool> { true, true, false }));
    EXPECT_EQ(sink.Events.size(), 3);
}

TEST(FSChannelParser, ALengthThatIsNoNumberDropsTheStreamAndAsksForANewSession)
{
    TRecordingSink sink;
    TFSChannelParser parser(sink);
    // The text before the first line feed is no number, so the parser asks for a close (a new
    // session), reports the packet and discards the input.
    parser.ReceiveBytes("<html>\n<body>oops</body>");
    ASSERT_EQ(sink.Events.size(), 2);
    EXPECT_EQ(sink.Events[0], "close");
    EXPECT_TRUE(sink.Events[1].startsWith("error:Exception in event parser: Invalid packet received: <html>"));
    EXPECT_TRUE(parser.PartialResp().isEmpty());
}

TEST(FSChannelParser, WhatAMessageMayAnnounceIsBounded)
{
    // An announced length of twelve digits is refused as too long. A hundred digits without a line
    // feed are refused as an invalid packet.
    const std::pair<QByteArray, const char*> cases[] = {
        { "999999999999\n[[1,", "error:Exception in event parser: Message too long (999999999999 characters): " },
        { QByteArray(100, '7'), "error:Exception in event parser: Invalid packet received: 7777" },
    };
    for (const auto& [bytes, error] : cases) {
        SCOPED_TRACE(error);
        TRecordingSink sink;
        TFSChannelParser parser(sink);
        parser.ReceiveBytes(bytes);
        ASSERT_EQ(sink.Events.size(), 2);
        EXPECT_EQ(sink.Events[0], "close");
        EXPECT_TRUE(sink.Events[1].startsWith(QString::fromLatin1(error))) << sink.Events[1].toStdString();
        EXPECT_TRUE(parser.PartialResp().isEmpty());
    }
}

// Fifty changes in one message and a noop in the next. The stop flag set during the third change
// ends parsing, while a parser whose flag stays clear reads all 51 telegrams.
TEST(FSChannelParser, AStopEndsTheParsingBetweenTwoTelegrams)
{
    // A backlog in one message and one more message behind it: nothing after
    // the telegram during which the stop came is interpreted.
    TRecordingSink sink;
    // The control parser shares the stop flag; it is cleared before its run.
    TFSChannelParser parser(sink);
    std::atomic<bool> stop { false };
    parser.SetStopFlag(&stop);
    QString batch = "[";
    for (int i = 1; i <= 50; ++i)
        batch += (i > 1 ? "," : "") + Change(i, QStringLiteral("\"v%1\"").arg(i));
    const QByteArray both = Frame(batch + "]") + Frame("[[51,[\"noop\"]]]");
    struct TStopSink : TRecordingSink {
        std::atomic<bool>* Stop = nullptr;
        void DocumentChanged(const TJsonNode& d, const std::vector<quint32>& ids) override
        {
            TRecordingSink::DocumentChanged(d, ids);
            if (Events.size() == 3)
                Stop->store(true);
        }
    } stopping;
    stopping.Stop = &stop;
    TFSChannelParser stopped(stopping);
    stopped.SetStopFlag(&stop);
    stopped.ReceiveBytes(both);
    EXPECT_EQ(stopping.Events.size(), 3);

    stop = false;
    parser.ReceiveBytes(both);
    EXPECT_EQ(sink.Events.size(), 51);
}

TEST(FSChannelParser, CutJSONValueAndTelegramNumbers)
{
    TRecordingSink sink;
    TFSChannelParser parser(sink);
    QString rest;
    // CutJSONValue returns the first complete JSON value and puts the text after it, from the next
    // separator, into rest; a line feed before the brackets is dropped.
    EXPECT_EQ(parser.CutJSONValue("\"noop\"]]", rest), "\"noop\"");
    EXPECT_EQ(rest, "]]");
    EXPECT_EQ(parser.CutJSONValue("{\"a\":[1,{\"b\":\"}\"}]}\n]]", rest), "{\"a\":[1,{\"b\":\"}\"}]}");
    EXPECT_EQ(rest, "]]");
    EXPECT_EQ(parser.CutJSONValue("[1,[2]],x", rest), "[1,[2]]");
    // A value with nothing after it raises EFirestoreListener, as does text that starts no value;
    // a lone quote raises ECloudAssertion.
    EXPECT_THROW(parser.CutJSONValue("\"x\"", rest), EFirestoreListener); // nothing follows the value
    EXPECT_THROW(parser.CutJSONValue("x12", rest), EFirestoreListener);
    EXPECT_THROW(parser.CutJSONValue("\"", rest), ECloudAssertion);

    // Reads the number after the opening bracket and puts into rest what follows the inner opening
    // bracket.
    EXPECT_EQ(TFSChannelParser::ReadTelegramNumber("[12,[\"noop\"]]", rest), 12);
    EXPECT_EQ(rest, "\"noop\"]]");
    // A number that cannot be read gives -1, and rest then starts right after the comma.
    EXPECT_EQ(TFSChannelParser::ReadTelegramNumber("[x,{\"a\":1}]", rest), -1);
    EXPECT_EQ(rest, "{\"a\":1}]");
    try {
        // A second element that is neither an array nor an object raises an error naming the whole
        // telegram.
        TFSChannelParser::ReadTelegramNumber("[1,2]", rest);
        ADD_FAILURE();
    } catch (const EFirestoreListener& e) {
        EXPECT_EQ(e.Message(), "Invalid telegram received: [1,2]");
    }
}

} // namespace

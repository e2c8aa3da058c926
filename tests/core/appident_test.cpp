/*
 * Checks the mapping between program types, one-character ids and names, and recognition of the
 * program type from an executable's file name. It also covers the debug sender, which writes lines
 * over TCP, and the profiler's nesting count. DebugSenderTest listens on a free localhost port in
 * SetUp and stops the global sender in TearDown, so no sender carries over from one test to the
 * next. A fixed clock, moved only by AddSecs, drives the sender's retry timing. Each line holds
 * the app id, the class id, the module name, '|', the message and CRLF.
 */
#include "core/appident.h"

#include "support/fakes.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace hl {
namespace {

    TEST(AppIdent, IdsAndNames)
    {
        const struct {
            TAppType type;
            char id;
            const char* name;
        } apps[] = {
            { atUndef, '0', "UNDEF?" },
            { atHLService, '1', "HLService" },
            { atWinClient, '2', "WinClient" },
            { atDBMaintain, '3', "DBMaintain" },
            { atLogger, '4', "Logger" },
            { atTestApp, '5', "TestApp" },
        };
        for (const auto& a : apps) {
            SCOPED_TRACE(a.name);
            // Every app type maps to a digit and back, and has a printable name.
            EXPECT_EQ(TGlobalHelper::AppTypeToId(a.type), QLatin1Char(a.id));
            EXPECT_EQ(TGlobalHelper::AppIdToType(QLatin1Char(a.id)), a.type);
            EXPECT_EQ(TGlobalHelper::AppTypeToString(a.type), a.name);
        }
        const struct {
            TClassType cl;
            char id;
            const char* name;
        } classes[] = {
            { ctHint, 'H', "Hint" },
            { ctInfo, 'I', "Info" },
            { ctWarn, 'W', "Warn" },
            { ctError, 'E', "Error" },
        };
        for (const auto& c : classes) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(TGlobalHelper::ClassTypeToId(c.cl), QLatin1Char(c.id));
            EXPECT_EQ(TGlobalHelper::ClassIdToType(QLatin1Char(c.id)), c.cl);
            // The class name is looked up from the id character, not from the type.
            EXPECT_EQ(TGlobalHelper::ClassIdToString(QLatin1Char(c.id)), c.name);
        }
        // An unknown id throws TGlobalHelperException whose text names the character. The
        // lowercase 'h' is rejected, so class ids are case-sensitive.
        try {
            TGlobalHelper::AppIdToType(u'6');
            FAIL();
        } catch (const TGlobalHelperException& e) {
            EXPECT_STREQ(e.what(), "Unknown debug app id:6");
        }
        try {
            TGlobalHelper::ClassIdToType(u'h');
            FAIL();
        } catch (const TGlobalHelperException& e) {
            EXPECT_STREQ(e.what(), "Unknown debug class id:h");
        }
    }

    TEST(AppIdent, TypeOfProgramFileName)
    {
        const struct {
            const char* name;
            TAppType type;
        } cases[] = {
            { "/opt/horalog/bin/horalog", atWinClient },
            { "Horalog.exe", atWinClient },
            { "HORALOG", atWinClient },
            { "/usr/bin/hlservice", atHLService },
            { "HL2DBService.exe", atHLService },
            { "hl2dbservice", atHLService },
            { "HL2DBMaintain.dll", atDBMaintain },
            { "hl2logger", atLogger },
            { "HL2Logger.exe", atLogger },
            { "HoralogTest.exe", atTestApp },
            { "/x/mytest", atTestApp },
            { "UHL_Journal", atTestApp },
            { "/usr/bin/zeit", atUndef },
            { "horalog2", atUndef },
            { "test_core", atUndef },
        };
        // Matching ignores directory, extension (".dll" included) and letter case. Test programs
        // are recognised by names such as HoralogTest, mytest and UHL_Journal. A trailing digit,
        // as in horalog2, or a leading test, as in test_core, gives atUndef.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(AppTypeOfFileName(c.name), c.type);
        }
    }

    class DebugSenderTest : public ::testing::Test {
    protected:
        // Port 0 lets the system pick a free port, and serverPort() reports it to each test.
        void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }
        void TearDown() override { StopGlobalDebugSender(); }

        QTcpSocket* Accept()
        {
            // A connection may already be queued, so the wait of up to 30 s happens only when none
            // is pending. The result is nullptr when none arrives.
            if (!server.hasPendingConnections() && !server.waitForNewConnection(30000))
                return nullptr;
            return server.nextPendingConnection();
        }
        static QByteArray ReadLine(QTcpSocket* s)
        {
            QElapsedTimer t;
            t.start();
            // Polls in 100 ms steps for up to 30 s until a whole line is there. After a timeout,
            // readLine returns whatever partial data has arrived.
            while (!s->canReadLine() && t.elapsed() < 30000)
                s->waitForReadyRead(100);
            return s->readLine();
        }

        test::TFixedClock clock;
        QTcpServer server;
    };

    TEST_F(DebugSenderTest, UnknownProgramIsReported)
    {
        // An unrecognised program becomes atUndef and reports itself at once, with app id 0 and
        // class E, naming the base file name.
        StartGlobalDebugSender("/usr/local/bin/zeitprog", clock, "127.0.0.1", server.serverPort());
        ASSERT_NE(GlobalDebugSender(), nullptr);
        EXPECT_EQ(GlobalDebugSender()->AppType(), atUndef);
        QTcpSocket* peer = Accept();
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(ReadLine(peer), "0EGlobalDebug|Undefined Application registred:zeitprog\r\n");
    }

    TEST_F(DebugSenderTest, KnownProgramSendsNothingAtStart)
    {
        StartGlobalDebugSender("/usr/bin/horalog", clock, "127.0.0.1", server.serverPort());
        EXPECT_EQ(GlobalDebugSender()->AppType(), atWinClient);
        // The sender connects within its call: an attempt would be waiting
        // to be accepted by now, the short wait only lets the server see it.
        EXPECT_FALSE(server.waitForNewConnection(50));
    }

    TEST_F(DebugSenderTest, LineFormatModuleAndControlCharacters)
    {
        TGlobalDebugSender sender(atWinClient, clock, "127.0.0.1", server.serverPort());
        sender.OutputDebugStr(ctError, "TDataMain", "abc");
        QTcpSocket* peer = Accept();
        ASSERT_NE(peer, nullptr);
        // The module's leading T is dropped, so "TDataMain" is sent as "DataMain".
        EXPECT_EQ(ReadLine(peer), "2EDataMain|abc\r\n");
        sender.OutputDebugStr(ctInfo, "T", QString::fromUtf8("two\r\nlines\tü"));
        // CR, LF and tab are removed from the message, while non-ASCII characters are kept and
        // sent as UTF-8. A lone "T" module is sent unchanged.
        EXPECT_EQ(ReadLine(peer), QString::fromUtf8("2IT|twolinesü\r\n").toUtf8());
        sender.OutputDebugStr(ctWarn, "tForm", "x");
        // A lowercase leading t is dropped as well.
        EXPECT_EQ(ReadLine(peer), "2WForm|x\r\n");
        sender.OutputDebugStr(ctHint, "", "");
        EXPECT_EQ(ReadLine(peer), "2H|\r\n");
    }

    TEST_F(DebugSenderTest, NoListenerRaisesNothingAndRetriesAfterFiveSeconds)
    {
        const quint16 port = server.serverPort();
        // Closing the server makes connects to that port fail, which stands for a missing
        // listener.
        server.close(); // nobody listens on that port now
        TGlobalDebugSender sender(atWinClient, clock, "127.0.0.1", port);
        QElapsedTimer t;
        t.start();
        EXPECT_NO_THROW(sender.OutputDebugStr(ctError, "TDataMain", "lost"));
        EXPECT_LT(t.elapsed(), 10000); // not the half minute of a connect's default wait
        // The failure is kept in LastError instead of being thrown.
        EXPECT_FALSE(sender.LastError().isEmpty());

        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
        clock.AddSecs(5); // not more than 5 seconds: no new attempt
        // Five seconds after the failed attempt is not yet enough: this message is dropped without
        // a new connect.
        sender.OutputDebugStr(ctError, "TDataMain", "still lost");
        EXPECT_FALSE(server.waitForNewConnection(50)); // as above: no attempt
        clock.AddSecs(1);
        // Six seconds is past the limit, so the sender connects again. The first line read is this
        // one, so the messages sent while no one listened were not queued.
        sender.OutputDebugStr(ctError, "TDataMain", "arrives");
        QTcpSocket* peer = Accept();
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(ReadLine(peer), "2EDataMain|arrives\r\n");
    }

    TEST_F(DebugSenderTest, ErrorHelperUsesTheGlobalSender)
    {
        // Without a global sender, the helper does nothing and raises nothing.
        EXPECT_NO_THROW(GlobalDebugError("TX", "no sender yet"));
        StartGlobalDebugSender("HL2Logger.exe", clock, "127.0.0.1", server.serverPort());
        // The logger program sends with app id 4, and the helper uses class E.
        GlobalDebugError("TReader", "bad");
        QTcpSocket* peer = Accept();
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(ReadLine(peer), "4EReader|bad\r\n");
    }

    TEST(Profiler, NestingAndIndent)
    {
        // NestingLevel counts profilers that have been started but not ended. The base is read
        // first because other profilers may already be open.
        const int base = TProfiler::NestingLevel();
        TProfiler outer, inner;
        outer.Start("DataMainCreate");
        inner.Start("CheckDatabase", "x");
        EXPECT_EQ(TProfiler::NestingLevel(), base + 2);
        // The indent is two spaces per open level.
        EXPECT_EQ(TProfiler::IndentStr(), QString(2 * (base + 2), u' '));
        inner.Ende("  done ");
        outer.Ende();
        // Each Ende lowers the level by one, back to the base.
        EXPECT_EQ(TProfiler::NestingLevel(), base);
    }

} // namespace
} // namespace hl

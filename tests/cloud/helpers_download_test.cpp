/*
 * Checks the download helpers against a tiny HTTP server on the loopback interface. The server
 * collects each socket's bytes until the blank line that ends the request headers, then picks its
 * answer by path. /ok gets the full body, /drop is aborted with no reply, /cut gets a short body
 * and then an abort, and any other path gets a 404. The first test drives the synchronous
 * download, which must return the body or raise EFirebaseResponse. The second starts four
 * asynchronous downloads and waits on the event loop until their callbacks have run.
 */
#include "cloud/clouderrors.h"
#include "cloud/helpers.h"

#include <QBuffer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Answers "GET /ok" with 200 and a body, everything else with 404.
    class TTinyHttpServer : public QObject {
    public:
        // Listening on port 0 lets the system pick a free port, which Url reads back. The handler
        // loops until nextPendingConnection returns null, because one newConnection signal can
        // stand for several waiting sockets.
        TTinyHttpServer()
        {
            fServer.listen(QHostAddress::LocalHost, 0);
            QObject::connect(&fServer, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket* s = fServer.nextPendingConnection()) {
                    // Using the socket as the context object ties both connections to the socket's
                    // lifetime, and deleteLater on disconnect frees each accepted socket.
                    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Answer(s); });
                    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                }
            });
        }
        QString Url(const char* path) const
        {
            return QStringLiteral("http://127.0.0.1:%1%2").arg(fServer.serverPort()).arg(QLatin1String(path));
        }
        // Content served for /ok; set it before starting any request.
        QByteArray Body;

    private:
        void Answer(QTcpSocket* s)
        {
            // readyRead can deliver the headers in pieces, so bytes are collected per socket and
            // only "\r\n\r\n" marks a complete request; any request body is ignored.
            fPending[s] += s->readAll();
            if (!fPending[s].contains("\r\n\r\n"))
                return;
            // take removes the entry, so a socket that is answered leaves nothing behind in
            // fPending.
            const QByteArray request = fPending.take(s);
            QByteArray response;
            // The trailing space matches the path exactly, so "/dropx" falls through to the 404.
            if (request.startsWith("GET /drop ")) {
                s->abort(); // no answer at all
                return;
            }
            if (request.startsWith("GET /cut ")) {
                // the status and part of the body, then the line breaks
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
                // The headers promise 1000 bytes but only 10 follow, and flushing before abort
                // makes sure those bytes are sent first.
                s->flush();
                s->abort();
                return;
            }
            if (request.startsWith("GET /ok "))
                response = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(Body.size())
                    + "\r\nConnection: close\r\n\r\n" + Body;
            else
                response = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnope";
            s->write(response);
            // Unlike abort, disconnectFromHost closes only after the pending write has gone out.
            s->disconnectFromHost();
        }

        QTcpServer fServer;
        QHash<QTcpSocket*, QByteArray> fPending;
    };

    TEST(HelpersDownloadTest, SynchronousGetsBodyOrRaisesStatusText)
    {
        TTinyHttpServer server;
        // 100000 bytes cycling 'a' to 'z' (i = 27 gives 'b'). The server answers only through
        // signals on this thread, so the synchronous call must keep events moving while it waits.
        for (int i = 0; i < 100000; ++i)
            server.Body += static_cast<char>('a' + i % 26);
        QBuffer buffer;
        TFirebaseHelpers::SimpleDownloadSynchronous(server.Url("/ok"), buffer);
        EXPECT_EQ(buffer.data(), server.Body);

        QBuffer other;
        try {
            TFirebaseHelpers::SimpleDownloadSynchronous(server.Url("/missing"), other);
            ADD_FAILURE() << "404 accepted";
        } catch (const EFirebaseResponse& e) {
            // The message carries the status line's reason phrase, not the "nope" body.
            EXPECT_EQ(e.Message(), QStringLiteral("Not Found"));
        }
        // On a 404 the target buffer stays empty.
        EXPECT_TRUE(other.data().isEmpty());
        // No answer, and a body cut short: failures, never a download.
        // (Served, not a closed port: another process may take that.)
        for (const char* path : { "/drop", "/cut" }) {
            SCOPED_TRACE(path);
            QBuffer cut;
            EXPECT_THROW(TFirebaseHelpers::SimpleDownloadSynchronous(server.Url(path), cut), EFirebaseResponse);
        }
    }

    TEST(HelpersDownloadTest, AsynchronousCallbacksRunOnMainThread)
    {
        TTinyHttpServer server;
        server.Body = "payload";
        QBuffer ok;
        QBuffer missing;
        QBuffer refused;
        QStringList events;
        // Starts true and is ANDed by every callback, so a single off-thread call leaves it false.
        bool onMain = true;
        const auto success = [&](const QString& url) {
            onMain = onMain && TFirebaseHelpers::IsMainThread();
            events << QStringLiteral("ok ") + url;
        };
        const auto error = [&](const QString& url, const QString& msg) {
            onMain = onMain && TFirebaseHelpers::IsMainThread();
            events << QStringLiteral("error ") + url + QLatin1Char(' ') + msg;
        };
        const QString refusedUrl = server.Url("/drop");
        TFirebaseHelpers::SimpleDownload(server.Url("/ok"), &ok, success, error);
        TFirebaseHelpers::SimpleDownload(server.Url("/missing"), &missing, success, error);
        TFirebaseHelpers::SimpleDownload(refusedUrl, &refused, success, error);
        // Without callbacks nothing is reported back, and nothing raises.
        TFirebaseHelpers::SimpleDownload(refusedUrl, nullptr, {}, {});
        // Only three callbacks are expected, because the fourth call passes none.
        EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() == 3; }, 30000));
        EXPECT_TRUE(onMain);
        EXPECT_TRUE(events.contains(QStringLiteral("ok ") + server.Url("/ok")));
        EXPECT_TRUE(events.contains(QStringLiteral("error ") + server.Url("/missing") + QStringLiteral(" Not Found")));
        // Two downloads go to the dropped URL, but exactly one error is reported, which shows the
        // call without callbacks reports nothing.
        EXPECT_EQ(events.filter(QStringLiteral("error ") + refusedUrl).size(), 1);
        EXPECT_EQ(ok.data(), QByteArray("payload"));
        EXPECT_TRUE(missing.data().isEmpty());
    }

} // namespace
} // namespace hl

// The emulator fixture's start: a port that another process took between
// choosing and binding it costs a new attempt, not the test program.
#include "support/emulators.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Stands in for an emulator: the first start fails as firebase-tools does
    // when its port is taken, later ones serve 200 to every request.
    class TStubEmulator : public TEmulator {
    public:
        explicit TStubEmulator(QString failFirstWith)
            : fFailWith(std::move(failFirstWith))
        {
        }
        ~TStubEmulator() override { Stop(); }
        int Prepares = 0;
        bool Clear() override { return true; }

    protected:
        bool Prepare(const QString& workDir, QString& program, QStringList& arguments) override
        {
            ++Prepares;
            const QString marker = fState.filePath(QStringLiteral("started-once"));
            const QString script = QDir(workDir).filePath(QStringLiteral("stub.py"));
            QFile f(script);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(QStringLiteral(R"(import os, sys, http.server
marker, port, fail = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if not os.path.exists(marker):
    open(marker, "w").close()
    print(fail, flush=True)
    sys.exit(1)
class H(http.server.BaseHTTPRequestHandler):
    def do_DELETE(self):
        self.send_response(200); self.send_header("Content-Length", "0"); self.end_headers()
    def log_message(self, *a): pass
http.server.HTTPServer(("127.0.0.1", port), H).serve_forever()
)")
                        .toUtf8());
            f.close();
            program = QStringLiteral("python3");
            arguments = { script, marker, QString::number(fPort), fFailWith };
            return true;
        }
        QString Name() const override { return QStringLiteral("stub emulator"); }
        bool Answers() override { return DeleteWhenReady(QStringLiteral("/")); }
        int StartTimeoutMs() const override { return 60000; }

    private:
        QString fFailWith;
        QTemporaryDir fState;
    };

    TEST(EmulatorStartTest, APortTakenAtTheStartIsTriedAgainOnNewPortsAndOtherFailuresAreNot)
    {
        struct Case {
            const char* output;
            bool startsOnSecondAttempt;
        };
        const Case cases[] = {
            { "Could not start emulator hub, port taken.", true },
            { "java.net.BindException: Address already in use", true },
            { "Error: listen EADDRINUSE: address already in use 127.0.0.1:9099", true },
            { "Error: Cannot find module 'firebase-functions'", false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.output);
            TStubEmulator emulator { QString::fromLatin1(c.output) };
            EXPECT_EQ(emulator.Start(), c.startsOnSecondAttempt) << emulator.Error().toStdString();
            if (c.startsOnSecondAttempt) {
                // Beside other tests a new port may be taken again before the
                // stub binds it: each such start costs one more attempt.
                EXPECT_GE(emulator.Prepares, 2);
                EXPECT_LE(emulator.Prepares, TEmulator::kStartAttempts);
            } else {
                EXPECT_EQ(emulator.Prepares, 1);
            }
            if (!c.startsOnSecondAttempt) {
                EXPECT_TRUE(emulator.Error().contains(QLatin1String(c.output))) << emulator.Error().toStdString();
            }
        }
    }

} // namespace
} // namespace hl::test

// The installer record read from Google's Firestore emulator: the check sees
// the version of the one document, and a missing record calls nothing.
#include "sync/updateinstaller.h"

#include "cloud/firestoredatabase.h"
#include "cloud/firestoredocument.h"
#include "cloud/firestorejson.h"
#include "support/emulators.h"

#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Fixture against the shared Firestore emulator: each test writes the installer record it
    // needs, then runs one real check through TUpdateInstaller against it.
    class UpdateRecordEmulatorTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
            // The database uses the emulator's own project ID and base URL, with nullptr as the
            // second argument and the "(default)" database name, so every read and write stays on
            // the emulator.
            db = std::make_shared<TFirestoreDatabase>(TFirestoreEmulator::Shared().ProjectID(), nullptr,
                QStringLiteral("(default)"), TFirestoreEmulator::Shared().BaseURL());
        }

        // Writes installer/activeEn with version and objName as Firestore string values; the first
        // test calls it twice on the same path and its second check relies on the new values
        // having replaced the old ones.
        void StoreRecord(const char* version, const char* objName)
        {
            auto doc = std::make_shared<TFirestoreDocument>(
                QStringList { QStringLiteral("installer"), QStringLiteral("activeEn") }, *db);
            // The texts are spliced into the JSON unescaped, so callers pass plain version and
            // path texts with no quotes or backslashes.
            doc->AddOrUpdateField(
                QStringLiteral("version"), TJsonNode::Parse(QByteArray(R"({"stringValue":")") + version + "\"}"));
            doc->AddOrUpdateField(
                QStringLiteral("objName"), TJsonNode::Parse(QByteArray(R"({"stringValue":")") + objName + "\"}"));
            // ASSERT_TRUE in a void helper only returns from StoreRecord; the calling test keeps
            // running after a failed write.
            ASSERT_TRUE(db->InsertOrUpdateDocumentSynchronous(doc));
        }

        // The handler's last call as Check saw it: how often it ran, its two arguments, and the
        // object path the installer kept from the record.
        struct TResult {
            int Calls = 0;
            bool Newer = false;
            QString Version;
            QString StorePath;
        };
        // A fresh installer per check, so Calls starts at zero; OnCheckDone is set before
        // CheckVersion so the end of the asynchronous read is never missed, and the event loop
        // runs for up to 30 s waiting for it.
        TResult Check()
        {
            TResult r;
            TUpdateInstaller inst(db, [&r](bool newer, const QString& v) {
                ++r.Calls;
                r.Newer = newer;
                r.Version = v;
            });
            bool done = false;
            inst.OnCheckDone = [&done] { done = true; };
            inst.CheckVersion();
            EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000));
            // Read after the wait, when the record's objName has been taken over by the installer.
            r.StorePath = inst.StorePath();
            return r;
        }

        std::shared_ptr<TFirestoreDatabase> db;
    };

    TEST_F(UpdateRecordEmulatorTest, TheOneRecordGivesVersionAndInstallerObject)
    {
        StoreRecord("2.0.3.0", "installer/linux/HoralogSetup-2.0.3.0.run");
        const TResult r = Check();
        EXPECT_EQ(r.Calls, 1);
        EXPECT_TRUE(r.Newer);
        EXPECT_EQ(r.Version, QStringLiteral("2.0.3.0"));
        EXPECT_EQ(r.StorePath, QStringLiteral("installer/linux/HoralogSetup-2.0.3.0.run"));

        // "2.0.2.2511" is reported not newer, as in the comparison table of updateinstaller_test,
        // and the handler is still called once.
        StoreRecord("2.0.2.2511", "installer/linux/HoralogSetup.run");
        const TResult same = Check();
        EXPECT_EQ(same.Calls, 1);
        EXPECT_FALSE(same.Newer);
    }

    // What the client writes to the log while a check runs.
    QStringList& LogLines()
    {
        // A function-local static, because the handler installed below is a captureless lambda
        // turned into a plain function pointer and cannot capture a list.
        static QStringList lines;
        return lines;
    }

    TEST_F(UpdateRecordEmulatorTest, NoRecordCallsNothingAndLeavesNoTrace)
    {
        // another installer record of the project does not count
        auto other = std::make_shared<TFirestoreDocument>(
            QStringList { QStringLiteral("installer"), QStringLiteral("activeDe") }, *db);
        // A document beside activeEn with a high version, to show that only activeEn is read.
        other->AddOrUpdateField(
            QStringLiteral("version"), TJsonNode::Parse(QByteArray(R"({"stringValue":"9.0.0.0"})")));
        ASSERT_TRUE(db->InsertOrUpdateDocumentSynchronous(other));

        // Cleared first so only this check's messages count; the previous handler is restored
        // right after the check, before the EXPECTs run.
        LogLines().clear();
        const QtMessageHandler old = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& msg) { LogLines() << msg; });
        const TResult r = Check();
        qInstallMessageHandler(old);
        // Without activeEn the handler is never called, no version is reported and nothing is
        // logged.
        EXPECT_EQ(r.Calls, 0);
        EXPECT_TRUE(r.Version.isEmpty());
        EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('|').toStdString();
    }

} // namespace
} // namespace hl::test

// The information dialog: its cloud lines with and without an engine, the
// diagnostic lines of the debug mode and the key sequence that switches it.
#include "desktop/dialogs/forminfo.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/infolines.h"
#include "core/masterdata.h"
#include "core/syncglue.h"
#include "crypto/symcrypto.h"
#include "platform/inifile.h"
#include "support/demodb.h"
#include "support/fakeengine.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Tests the information dialog TFormInfo on a demo database, with a TSyncGlue that either has
    // no engine or has a fake engine signed in. Each test builds the glue through MakeGlue and
    // hands it to the dialog through Deps. It then calls PrepareInfo or types keys, and reads the
    // cloud and debug memos line by line through Lines. The fixture's demo data, generated key and
    // engine pointer are shared, so MakeGlue must run before the dialog is built and before the
    // engine is touched. The debug memo is checked for its fixed line order and for never showing
    // the key's characters.
    const QString kMail = QStringLiteral("anna@example.org");

    class FormInfoTest : public ::testing::Test {
    protected:
        // With an engine when the account has a key and the user signed in.
        std::unique_ptr<TSyncGlue> MakeGlue(bool withEngine)
        {
            // With withEngine false, nothing is written to the ini and no factory is set, so the
            // glue is built without an engine.
            TSyncGlueDeps deps;
            if (withEngine) {
                // A fresh 256-bit key fills keys, and its KeyAndIV text is stored as the account
                // key; the second test later searches the memo for exactly this text.
                keys.GenerateAESKeyAndIV(256);
                demo.Ini().WriteString(QStringLiteral("AccountID"), QStringLiteral("acc-1"));
                demo.Ini().WriteString(QStringLiteral("AccountKey"), keys.KeyAndIV());
                // The factory fills the engine member when it builds the engine; the second test
                // asserts that the member is no longer null after MakeGlue.
                deps.EngineFactory = FakeEngineFactory(engine);
            }
            // An update check that does nothing, so building the glue starts no real check during
            // the tests.
            deps.StartUpdateCheck = [](std::shared_ptr<IFirebaseAuthentication>) {};
            auto glue = std::make_unique<TSyncGlue>(demo.DM(), demo.Stores(), deps);
            // Sign-in runs only in the engine case, after the ini already holds the account id and
            // key written above.
            if (withEngine)
                glue->StartCloudSync(kMail, QStringLiteral("pw"));
            return glue;
        }

        TFormInfoDeps Deps(TSyncGlue* glue)
        {
            TFormInfoDeps d;
            d.Sync = glue;
            // Each dialog reports the cancelled hint here; the first test expects exactly one call
            // after construction and PrepareInfo.
            d.CancelHint = [this] { ++hintsCancelled; };
            // A 20 ms refresh interval lets QTRY_COMPARE in the second test see the timer's update
            // well within its wait.
            d.DebugUpdateMs = 20;
            return d;
        }

        static QStringList Lines(const QPlainTextEdit* memo)
        {
            // SkipEmptyParts drops blank lines, so the indexes in the tests count only lines that
            // hold text, and a trailing newline adds no entry.
            return memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }

        void TypeKeys(TFormInfo& form, const QList<Qt::Key>& keys, Qt::KeyboardModifiers mods = Qt::NoModifier)
        {
            // Every key gets the same modifiers, so the upper-case case holds Shift for each
            // letter.
            for (Qt::Key k : keys)
                QTest::keyClick(&form, k, mods);
        }

        TDemoData demo;
        TSymmetricCrypto keys;
        // Stays null without an engine; only MakeGlue(true) gets it set, through the factory.
        TFakeEngine* engine = nullptr;
        int hintsCancelled = 0;
    };

    TEST_F(FormInfoTest, WithoutAnEngineTheDebugMemoSaysSoAndNoTimerRuns)
    {
        auto glue = MakeGlue(false);
        demo.DM().DebugMode = true;
        TFormInfo form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, Deps(glue.get()));
        form.PrepareInfo();
        EXPECT_EQ(hintsCancelled, 1);
        // The cloud memo holds a single line built from the glue's own state string, so the test
        // does not fix that string's wording.
        EXPECT_EQ(Lines(form.MemoCloud), QStringList { QStringLiteral("Horalog-Cloud \t") + glue->GetCloudStateStr() });
        // In debug mode the version label has a fourth part; the toggle test expects the
        // three-part form while debug mode is off.
        EXPECT_EQ(form.LabelVersion->text(), QStringLiteral("V 2.0.2.2511"));
        EXPECT_FALSE(form.MemoDebug->isHidden());
        // With no engine there is nothing to refresh, so the debug timer stays stopped even in
        // debug mode.
        EXPECT_FALSE(form.TimerDebugUpdate.isActive());

        TMasterData& md = demo.Stores().Master();
        const QStringList lines = Lines(form.MemoDebug);
        ASSERT_EQ(lines.size(), 8);
        EXPECT_EQ(lines[0], QCoreApplication::applicationFilePath());
        // The text after " @ " is empty without an engine; with one, it carries the fake engine's
        // project.
        EXPECT_EQ(lines[1], QStringLiteral("System ID: ") + demo.DM().SystemID + QStringLiteral(" @ "));
        EXPECT_EQ(lines[2], QStringLiteral("DB: ") + demo.DM().DBFileName);
        EXPECT_EQ(lines[3], QStringLiteral("DB ID: %1, Vers: %2").arg(demo.DM().DBID).arg(demo.DM().DBVers));
        EXPECT_EQ(lines[4], QStringLiteral("Ini: ") + demo.DM().GetIniFileName());
        EXPECT_EQ(lines[5],
            QStringLiteral("Statistic of Usage: Person=%1, CostCenter=%2, CostGroup=%3")
                .arg(md.CountPers())
                .arg(md.CountCost())
                .arg(md.CountCostGroup()));
        // Guards against the count line passing trivially on an empty demo database.
        EXPECT_GT(md.CountPers(), 0);
        EXPECT_EQ(lines[6],
            QStringLiteral("  Cat=%1, Journal recs=%2, Expense recs=%3")
                .arg(md.CountCat())
                .arg(md.CountJournal())
                .arg(md.CountExpenses()));
        // Without an engine, this single line replaces all the engine lines, giving eight lines in
        // all against fourteen with an engine.
        EXPECT_EQ(lines[7], QStringLiteral("No active cloud synchronization"));
    }

    TEST_F(FormInfoTest, WithASignedInEngineTheLinesOfTheEngineFollowAndTheTimerRefreshes)
    {
        auto glue = MakeGlue(true);
        ASSERT_NE(engine, nullptr);
        // State and Last are set before PrepareInfo, so the first fill of both memos already shows
        // them.
        engine->State = asLoggedIn;
        engine->Last = QDateTime(QDate(2026, 3, 18), QTime(8, 30), QTimeZone::utc());
        demo.DM().DebugMode = true;
        TFormInfo form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, Deps(glue.get()));
        form.PrepareInfo();
        const QStringList cloud = Lines(form.MemoCloud);
        ASSERT_EQ(cloud.size(), 3); // the debug mode adds the user id on its own line
        EXPECT_EQ(cloud[0], QStringLiteral("Horalog-Cloud \tConnected with Production"));
        // Only the prefix of the sign-in line is fixed; the rest is not checked.
        EXPECT_TRUE(cloud[1].startsWith(QStringLiteral("Signed-In \t"))) << cloud[1].toStdString();
        EXPECT_TRUE(form.TimerDebugUpdate.isActive());

        const QStringList lines = Lines(form.MemoDebug);
        ASSERT_EQ(lines.size(), 14);
        const QString key = keys.KeyAndIV();
        // With an engine, the fake engine's project follows " @ " on the system line.
        EXPECT_EQ(lines[1],
            QStringLiteral("System ID: ") + demo.DM().SystemID + QStringLiteral(" @ ") + TFakeEngine::kProject);
        // Whether a key is set and a hash of it, never its characters.
        EXPECT_EQ(lines[7], CryptoKeyLine(key));
        EXPECT_TRUE(lines[7].startsWith(QStringLiteral("Crypto Key: set, fingerprint "))) << lines[7];
        // Every 8-character window of the key is searched for in the whole memo, so no run of
        // eight consecutive key characters may appear anywhere, not just on the key line.
        for (qsizetype i = 0; i + 8 <= key.size(); ++i)
            ASSERT_FALSE(Lines(form.MemoDebug).join(QLatin1Char('\n')).contains(key.mid(i, 8))) << i;
        // The last six characters are checked on their own, a shorter run than the loop's windows.
        EXPECT_FALSE(Lines(form.MemoDebug).join(QLatin1Char('\n')).contains(key.right(6)));
        EXPECT_EQ(lines[8], QStringLiteral("UID: uid-1"));
        // The expected text is formed the same way as in the dialog (local time, current locale,
        // short format), so it matches in any time zone.
        EXPECT_EQ(lines[9],
            QStringLiteral("LastSynch: ") + QLocale().toString(engine->Last.toLocalTime(), QLocale::ShortFormat));
        // The sending, receiving and update counters are all zero, since the fake engine has
        // synced nothing.
        EXPECT_EQ(lines[10], QStringLiteral("Sending Sync: pending=0, processed=0"));
        EXPECT_EQ(lines[11], QStringLiteral("Rcv: Jour=0,Exps=0,Pers=0,Cost=0,CGrp=0,Cat=0,PSTm=0,Ctrl=0"));
        EXPECT_EQ(lines[12], QStringLiteral("Upd: 0 (Delayed: 0)"));
        EXPECT_EQ(lines[13], QStringLiteral("AuthState: LoggedIn"));

        // The timer refreshes what changed in the engine.
        engine->State = asFailed;
        // QTRY_COMPARE spins the event loop until the timer, firing every 20 ms, rewrites the last
        // line from the changed engine state.
        QTRY_COMPARE(Lines(form.MemoDebug).value(13), QStringLiteral("AuthState: Failed"));
        // Ends the cloud run started in MakeGlue before the test returns.
        glue->StopAndStoreUnsent();
    }

    TEST_F(FormInfoTest, TheKeySequenceTogglesTheDebugMode)
    {
        struct Case {
            const char* Name;
            QList<Qt::Key> Keys;
            Qt::KeyboardModifiers Mods;
            bool On;
        };
        // The mode switches on only when D, B and G come in a row from the off state. A key in
        // between, restarting with D after D B, or a second full sequence all leave it off; the
        // second full sequence switches it back.
        const Case cases[] = {
            { "D B G", { Qt::Key_D, Qt::Key_B, Qt::Key_G }, Qt::NoModifier, true },
            { "upper case", { Qt::Key_D, Qt::Key_B, Qt::Key_G }, Qt::ShiftModifier, true },
            { "D X B G", { Qt::Key_D, Qt::Key_X, Qt::Key_B, Qt::Key_G }, Qt::NoModifier, false },
            { "D B D B G", { Qt::Key_D, Qt::Key_B, Qt::Key_D, Qt::Key_B, Qt::Key_G }, Qt::NoModifier, false },
            { "twice", { Qt::Key_D, Qt::Key_B, Qt::Key_G, Qt::Key_D, Qt::Key_B, Qt::Key_G }, Qt::NoModifier, false },
        };
        // One glue without an engine serves all cases; each case builds a new dialog with
        // DebugMode reset to false first.
        auto glue = MakeGlue(false);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            demo.DM().DebugMode = false;
            TFormInfo form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, Deps(glue.get()));
            EXPECT_TRUE(form.MemoDebug->isHidden());
            EXPECT_EQ(form.LabelVersion->text(), QStringLiteral("V 2.0.2"));
            TypeKeys(form, c.Keys, c.Mods);
            EXPECT_EQ(demo.DM().DebugMode, c.On);
            EXPECT_EQ(form.MemoDebug->isHidden(), !c.On);
            EXPECT_EQ(form.LabelDebugMode->isHidden(), !c.On);
            EXPECT_EQ(form.LabelVersion->text(), c.On ? QStringLiteral("V 2.0.2.2511") : QStringLiteral("V 2.0.2"));
            // After every sequence, matched or not, the step counter is back at zero.
            EXPECT_EQ(form.DebugModeStep, 0);
            if (c.On) {
                // The eighth debug line shows that the memo is filled as soon as the mode turns
                // on, without a call to PrepareInfo.
                EXPECT_EQ(Lines(form.MemoDebug).value(7), QStringLiteral("No active cloud synchronization"));
            }
            // The glue has no engine, so switching debug mode on starts no timer.
            EXPECT_FALSE(form.TimerDebugUpdate.isActive());
        }
    }

} // namespace
} // namespace hl::test

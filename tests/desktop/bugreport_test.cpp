// The problem report: the questionnaire's rule, the archive as the common zip
// and openssl tools read it, the upload to the loopback fake's bucket, the
// fall-back to saving, and no archive left behind on any path.
#include "desktop/dialogs/bugreport.h"

#include "cloud/storage.h"
#include "cloud/storagefake.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/infolines.h"
#include "core/masterdata.h"
#include "core/syncglue.h"
#include "crypto/symcrypto.h"
#include "platform/inifile.h"
#include "support/demodb.h"
#include "support/fakeengine.h"
#include "support/loopbackconfig.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // The password unzip is given for every report; the form's archives must open with it.
    const QString kPassword = QStringLiteral("qR0AwRrc51f4zGf57");
    // The bucket that the storage fake holds and the upload clients are pointed at.
    const QString kBucket = QStringLiteral("horalog-test.appspot.com");
    // The signed-in user, which the form also puts in the author field.
    const QString kMail = QStringLiteral("anna@example.org");

    // Runs a command-line tool for up to 20 seconds and returns only its standard output. The exit
    // code goes to exitCode when one is given, and a tool that does not finish in time fails the
    // expectation.
    QByteArray RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
    {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(20000)) << program.toStdString();
        if (exitCode)
            *exitCode = p.exitCode();
        return p.readAllStandardOutput();
    }

    // Chooses the file as a user types its name and confirms (the file
    // dialog's own accept is protected there: through its base).
    void ChooseFile(TfrmBugReport& form, const QString& file)
    {
        // The widget-based dialog has a line edit named fileNameEdit, and typing there follows the
        // user's path. selectFile serves a dialog that lacks it.
        if (auto* edit = form.SaveDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(file);
        else
            form.SaveDialog->selectFile(file);
        // accept is called through QDialog, where it is public, and the virtual call still runs
        // the file dialog's own accept.
        static_cast<QDialog*>(form.SaveDialog)->accept();
    }

    // Expects the file to open; on failure the array is empty.
    QByteArray ReadFile(const QString& name)
    {
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return f.readAll();
    }

    class BugReportTest : public ::testing::Test {
    protected:
        // config: the cloud project the engine offers (none: no cloud services).
        std::unique_ptr<TSyncGlue> MakeGlue(TAuthState state, std::shared_ptr<IFirebaseConfiguration> config = nullptr)
        {
            // The account id is written to the ini file before the glue is built, so sync sees
            // account X, the id the upload paths expect.
            TSyncGlueDeps deps;
            demo.Ini().WriteString(QStringLiteral("AccountID"), QStringLiteral("X"));
            // FakeEngineFactory gets the engine member. config, when given, is the cloud project
            // the engine offers.
            deps.EngineFactory = FakeEngineFactory(engine, std::move(config));
            // The update check does nothing, so starting sync triggers no update request.
            deps.StartUpdateCheck = [](std::shared_ptr<IFirebaseAuthentication>) {};
            auto glue = std::make_unique<TSyncGlue>(demo.DM(), demo.Stores(), deps);
            glue->StartCloudSync(kMail, QStringLiteral("pw"));
            // The state is set after StartCloudSync, so the state a report reads is the one the
            // case asks for. engine stays null when no fake engine was created.
            if (engine)
                engine->State = state;
            return glue;
        }

        TBugReportDeps Deps(TSyncGlue* glue = nullptr)
        {
            // Sync stays null unless a glue is passed, and the form then works without the cloud.
            // Crypto reads the crypto member each time it is called, so what counts is the value
            // when the form asks, not the value here.
            TBugReportDeps d;
            d.Stores = &demo.Stores();
            d.Sync = glue;
            d.LoginUser = kMail;
            d.Clock = &clock;
            d.Crypto = [this]() -> const TSymmetricCrypto* { return crypto; };
            return d;
        }

        // Fills the required fields. Kind 0, the reproducible kind, also needs steps, which is why
        // only it gets the steps text.
        static void Fill(TfrmBugReport& form, int kind = 1)
        {
            form.memSummary->setPlainText(QStringLiteral("Totals wrong"));
            form.memErrorDesc->setPlainText(QStringLiteral("The week total shows 0:00.\nEvery time."));
            form.memExpectedBehavior->setPlainText(QStringLiteral("The right total"));
            form.ErrorKinds->button(kind)->setChecked(true);
            if (kind == 0)
                form.memStepsToReproduce->setPlainText(QStringLiteral("Open the week view"));
        }

        // Audit messages in the order they were written, by rowid.
        QStringList AuditMessages()
        {
            QStringList out;
            TStatement st(demo.DM().Db(), QStringLiteral("SELECT Message FROM AuditTrail ORDER BY rowid"));
            while (st.step())
                out << st.text(0);
            return out;
        }

        // Sends and answers the save dialog with a new file in the folder.
        QString SendAndSave(TfrmBugReport& form, QString* archive = nullptr)
        {
            // Waits up to 30 seconds for the save dialog, which the upload fall-back path opens
            // only later.
            QTest::mouseClick(form.btnSend, Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&form] { return form.SaveDialog->isVisible(); }, 30000));
            // The archive name is read while the dialog shows, because the archive is gone once
            // the file is chosen.
            if (archive)
                *archive = form.ArchiveFileName();
            // The counter gives each call a new file name in the folder.
            const QString file = dir.filePath(QStringLiteral("report%1").arg(++saved));
            ChooseFile(form, file);
            // The dialog adds its default suffix hlpr, so the saved file carries .hlpr even though
            // the chosen name lacks it.
            return file + QStringLiteral(".hlpr");
        }

        QStringList Entries(const QString& zip)
        {
            int rc = -1;
            // unzip -Z1 lists one name per line; SkipEmptyParts drops the empty part after the
            // final newline.
            const QByteArray out = RunTool(QStringLiteral("unzip"), { QStringLiteral("-Z1"), zip }, &rc);
            EXPECT_EQ(rc, 0);
            return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }

        QByteArray Entry(const QString& zip, const QString& entry)
        {
            int rc = -1;
            // -p with -P writes the named entry, decrypted with kPassword, to standard output.
            const QByteArray out = RunTool(
                QStringLiteral("unzip"), { QStringLiteral("-p"), QStringLiteral("-P"), kPassword, zip, entry }, &rc);
            EXPECT_EQ(rc, 0) << entry.toStdString();
            return out;
        }

        TDemoData demo;
        // A fixed clock, so the date picker, the report time and the upload object name are known
        // in advance.
        TFixedClock clock { QDateTime(QDate(2025, 3, 5), QTime(14, 7, 31)) };
        // No key by default; tests point this at their own crypto before building the form.
        const TSymmetricCrypto* crypto = nullptr;
        // Null until MakeGlue creates a fake engine.
        TFakeEngine* engine = nullptr;
        QTemporaryDir dir;
        // Counts the save dialogs answered through SendAndSave.
        int saved = 0;
    };

    TEST_F(BugReportTest, TheQuestionnaireStartsAsDescribed)
    {
        TfrmBugReport form(Deps());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Error Report"));
        // Send starts disabled because nothing is filled in yet.
        EXPECT_FALSE(form.btnSend->isEnabled());
        // Steps stay hidden until the reproducible kind is chosen.
        EXPECT_TRUE(form.memStepsToReproduce->isHidden());
        EXPECT_TRUE(form.chbAddDatabase->isChecked());
        EXPECT_EQ(form.DateTimePicker->dateTime(), clock.Now());
        EXPECT_EQ(form.edtAuthor->text(), kMail);
        EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Cancel"));

        TBugReportDeps d = Deps();
        // A login name that is not a mail address leaves the author field empty.
        d.LoginUser = QStringLiteral("ANNA");
        TfrmBugReport byName(d);
        EXPECT_TRUE(byName.edtAuthor->text().isEmpty());
    }

    TEST_F(BugReportTest, TheSystemInfoLinesInTheirOrder)
    {
        auto glue = MakeGlue(asLoggedIn);
        TDataMain& dm = demo.DM();
        TMasterData& md = demo.Stores().Master();
        // One queued payload shows up as pending=1 in the sending line.
        engine->Queue.append(TSyncPayload());
        const QStringList expected {
            QStringLiteral("HL Version: V 2.0.2.2511"),
            QStringLiteral("DB File: ") + dm.DBFileName,
            QStringLiteral("DB ID: ") + dm.DBID,
            QStringLiteral("DB Version: ") + QString::number(dm.DBVers),
            QStringLiteral("Ini File: ") + dm.GetIniFileName(),
            QStringLiteral("Cost groups: ") + QString::number(md.CountCostGroup()),
            QStringLiteral("Catergories: ") + QString::number(md.CountCat()),
            QStringLiteral("Cloud state: Connected to Production"),
            QStringLiteral("Cloud user: Anna"),
            QStringLiteral("System ID: ") + dm.SystemID,
            QStringLiteral("Synch FBID: ") + glue->StoredFBID(),
            QStringLiteral("Crypto Key: <no>"),
            QStringLiteral("Windows User: ") + dm.CurrentWindowsUser(),
            QStringLiteral("BuildConfigAndPlatform: ") + BuildConfigAndPlatform(),
            QStringLiteral("FBID: horalog-demo"),
            QStringLiteral("UID: uid-1"),
            QStringLiteral("LastSynch: "),
            QStringLiteral("Sending Sync: pending=1, processed=0"),
            QStringLiteral("Rcv: Jour=0,Exps=0,Pers=0,Cost=0,CGrp=0,Cat=0PSTime=0"),
            QStringLiteral("Upd: 0 (Delayed: 0)"),
            QStringLiteral("AuthState: LoggedIn"),
            QStringLiteral("Report written at ") + QLocale().toString(clock.Now(), QLocale::ShortFormat),
        };
        // The whole list is compared, so order, spelling and every label count.
        EXPECT_EQ(SystemInfoLines(demo.Stores(), glue.get(), clock.Now()), expected);

        const struct {
            TAuthState State;
            const char* Line;
        } states[] = {
            { asPending, "Cloud state: Off - Connecting" },
            { asFailed, "Cloud state: Off - Authorization failed" },
        };
        // Index 7 is the cloud state line; only its text changes with the engine's auth state.
        for (const auto& c : states) {
            engine->State = c.State;
            EXPECT_EQ(SystemInfoLines(demo.Stores(), glue.get(), clock.Now()).value(7), QString::fromLatin1(c.Line));
        }
    }

    // The build type, system and processor this program really runs as.
    TEST_F(BugReportTest, TheBuildLineNamesTheRealBuildSystemAndProcessor)
    {
        const QString line = BuildConfigAndPlatform();
        // The line starts with one of the four build types followed by Build/.
        EXPECT_TRUE(
            line.contains(QRegularExpression(QStringLiteral("^(Debug|Release|RelWithDebInfo|MinSizeRel) Build/"))))
            << line;
        // It ends with a space and the processor architecture Qt reports.
        EXPECT_TRUE(line.endsWith(QLatin1Char(' ') + QSysInfo::currentCpuArchitecture())) << line;
        EXPECT_TRUE(line.contains(QSysInfo::prettyProductName())) << line;
        // No Win32 label, whatever system runs the test.
        EXPECT_FALSE(line.contains(QStringLiteral("Win32"))) << line;
    }

    // With a key configured the report says so and names a short hash of
    // it; no run of eight characters of the key is anywhere in the text
    // (shorter ones may meet another random id by chance).
    TEST_F(BugReportTest, TheKeyIsShownAsAFingerprintOnly)
    {
        TSymmetricCrypto keys;
        keys.GenerateAESKeyAndIV(256);
        const QString key = keys.KeyAndIV();
        // The key goes into the ini file so the glue reads it as the account key.
        demo.Ini().WriteString(QStringLiteral("AccountKey"), key);
        auto glue = MakeGlue(asLoggedIn);
        ASSERT_EQ(glue->AccountKey(), key);
        const QStringList lines = SystemInfoLines(demo.Stores(), glue.get(), clock.Now());
        const QString text = lines.join(QLatin1Char('\n'));
        const QStringList keyLines = lines.filter(QStringLiteral("Crypto Key"));
        ASSERT_EQ(keyLines.size(), 1);
        EXPECT_TRUE(
            keyLines[0].contains(QRegularExpression(QStringLiteral("^Crypto Key: set, fingerprint [0-9a-f]{8}$"))))
            << keyLines[0];
        // Every eight-character window of the key is searched for in the whole report; a key of n
        // characters gives n - 7 windows.
        for (qsizetype i = 0; i + 8 <= key.size(); ++i)
            ASSERT_FALSE(text.contains(key.mid(i, 8))) << "key characters at " << i;
        // Also covers the short forms a key display might use: its first four characters with an
        // ellipsis, and its last six.
        EXPECT_FALSE(text.contains(key.left(4) + QStringLiteral("...")));
        EXPECT_FALSE(text.contains(key.right(6)));
        // The same key, the same fingerprint; another key, another one.
        EXPECT_EQ(CryptoKeyLine(key), keyLines[0]);
        TSymmetricCrypto other;
        other.GenerateAESKeyAndIV(256);
        EXPECT_NE(CryptoKeyLine(other.KeyAndIV()), keyLines[0]);
        // An empty key gives the <no> line.
        EXPECT_EQ(CryptoKeyLine(QString()), QStringLiteral("Crypto Key: <no>"));
    }

    TEST_F(BugReportTest, SendIsEnabledExactlyWhenTheQuestionnaireIsComplete)
    {
        struct Case {
            const char* Name;
            const char* Summary;
            const char* Desc;
            int Kind; // -1: none chosen
            const char* Steps;
            const char* Reporter;
            bool Enabled;
        };
        // Only the reproducible kind needs steps. Expected behaviour is never required, and a
        // summary made of blanks and a newline counts as empty.
        const Case cases[] = {
            { "complete, sporadic", "s", "d", 1, "", "anna@example.org", true },
            { "complete, once", "s", "d", 2, "", "anna@example.org", true },
            { "reproducible with steps", "s", "d", 0, "steps", "anna@example.org", true },
            { "reproducible without steps", "s", "d", 0, "", "anna@example.org", false },
            { "no summary", "", "d", 1, "", "anna@example.org", false },
            { "blank summary", "  \n", "d", 1, "", "anna@example.org", false },
            { "no description", "s", "", 1, "", "anna@example.org", false },
            { "no kind", "s", "d", -1, "", "anna@example.org", false },
            { "invalid address", "s", "d", 1, "", "anna.example.org", false },
            { "no address", "s", "d", 1, "", "", false },
            { "expected behaviour may stay empty", "s", "d", 2, "", "a@b.de", true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            TBugReportDeps d = Deps();
            // The login user is cleared, so the author field starts empty and the reporter is
            // typed into it key by key, as a user would.
            d.LoginUser.clear();
            TfrmBugReport form(d);
            form.memSummary->setPlainText(QString::fromUtf8(c.Summary));
            form.memErrorDesc->setPlainText(QString::fromUtf8(c.Desc));
            if (c.Kind >= 0)
                form.ErrorKinds->button(c.Kind)->setChecked(true);
            form.memStepsToReproduce->setPlainText(QString::fromUtf8(c.Steps));
            QTest::keyClicks(form.edtAuthor, QString::fromUtf8(c.Reporter));
            // Steps show only for kind 0.
            EXPECT_EQ(form.memStepsToReproduce->isHidden(), c.Kind != 0);
            EXPECT_EQ(form.btnSend->isEnabled(), c.Enabled);
        }
    }

    // Without a cloud login the save dialog comes at once; the archive opens
    // with the zip tool and the password, and the temporary file is gone.
    TEST_F(BugReportTest, WithoutCloudTheReportIsSavedAndOpensWithUnzip)
    {
        // Without a glue the form has no cloud and opens the save dialog during the click itself,
        // so no wait is needed.
        TfrmBugReport form(Deps());
        Fill(form, 0);
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        ASSERT_TRUE(form.SaveDialog->isVisible());
        // Send stays disabled while the dialog is open.
        EXPECT_FALSE(form.btnSend->isEnabled());
        EXPECT_EQ(form.lblProgress->text(), QStringLiteral("Save problem report as file"));
        const QString archive = form.ArchiveFileName();
        ASSERT_TRUE(QFile::exists(archive));
        // Clearing the owner and user read and write bits must leave nothing, so the temporary
        // archive grants no group or other access.
        EXPECT_EQ(
            QFile::permissions(archive) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());
        EXPECT_EQ(form.SaveDialog->defaultSuffix(), QStringLiteral("hlpr"));
        EXPECT_EQ(form.SaveDialog->nameFilters(), QStringList { QStringLiteral("Horalog ProblemReport (*.hlpr)") });

        const QString file = dir.filePath(QStringLiteral("mine.hlpr"));
        // Choosing the file moves the report there and removes the temporary archive.
        ChooseFile(form, file);
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(archive));
        EXPECT_TRUE(form.btnSend->isHidden());
        EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Close"));
        // Progress is full after saving.
        EXPECT_EQ(form.ProgressBar->value(), form.ProgressBar->maximum());
        EXPECT_TRUE(form.lblProgress->text().contains(QStringLiteral("e-mail")));

        // The entries come in this order: the questionnaire text, the system info, and the
        // database under its .sdb name.
        EXPECT_EQ(Entries(file),
            (QStringList { QStringLiteral("Problemreport.txt"), QStringLiteral("SystemInfo.txt"),
                QStringLiteral("Horalog.sdb") }));
        const QByteArray problem = Entry(file, QStringLiteral("Problemreport.txt"));
        // Lines end in CRLF and each section ends with a line of seven underscores. The
        // reproducible kind adds its steps section before the date of the last error.
        EXPECT_TRUE(problem.startsWith("Error Summary in One Sentence)\r\nTotals wrong\r\n_______\r\n"));
        EXPECT_TRUE(problem.contains("The week total shows 0:00.\r\nEvery time.\r\n_______\r\n"));
        EXPECT_TRUE(problem.contains("\r\nReproducible\r\nSteps to reproduce the error: What were you doing before "
                                     "the error?\r\nOpen the week view\r\n_______\r\nDate/time of last error\r\n"));
        EXPECT_TRUE(problem.endsWith("Who reported the error?\r\nanna@example.org\r\n"));
        const QString info = QString::fromUtf8(Entry(file, QStringLiteral("SystemInfo.txt")));
        EXPECT_TRUE(info.startsWith(QStringLiteral("HL Version: V 2.0.2.2511\r\nDB File: ")));
        EXPECT_TRUE(info.contains(QStringLiteral("\r\nCatergories: ")));
        // With no glue the cloud state reads No Instance.
        EXPECT_TRUE(info.contains(QStringLiteral("\r\nCloud state: Off - No Instance\r\n")));
        EXPECT_TRUE(info.contains(QStringLiteral("\r\nCrypto Key: <no>\r\n")));
        EXPECT_TRUE(info.contains(QStringLiteral("\r\nSynch FBID: ")));
        // Without an engine there are no engine lines.
        EXPECT_FALSE(info.contains(QStringLiteral("\r\nFBID: ")));
        EXPECT_TRUE(info.contains(QStringLiteral("\r\nReport written at ")));
        // The database entry must equal the database file byte for byte.
        EXPECT_EQ(Entry(file, QStringLiteral("Horalog.sdb")), ReadFile(demo.DBFile()));
        // Without the password nothing comes out.
        int rc = 0;
        // The wrong password must make unzip fail.
        RunTool(QStringLiteral("unzip"),
            { QStringLiteral("-p"), QStringLiteral("-P"), QStringLiteral("wrong"), file,
                QStringLiteral("SystemInfo.txt") },
            &rc);
        EXPECT_NE(rc, 0);
        // The database is open again after the copy.
        EXPECT_TRUE(demo.DM().Db().isOpen());
        // The audit trail names the temporary archive.
        EXPECT_TRUE(AuditMessages().contains(QStringLiteral("Error Report: ") + archive));
    }

    TEST_F(BugReportTest, WithAKeyTheDatabaseIsHoralogEdbThatOpensslDecrypts)
    {
        TSymmetricCrypto keys;
        keys.GenerateAESKeyAndIV(256);
        // A generated 256-bit key makes the form encrypt the database into the .edb entry.
        crypto = &keys;
        TfrmBugReport form(Deps());
        Fill(form);
        const QString file = SendAndSave(form);
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(Entries(file),
            (QStringList { QStringLiteral("Problemreport.txt"), QStringLiteral("SystemInfo.txt"),
                QStringLiteral("Horalog.edb") }));
        const QString edb = dir.filePath(QStringLiteral("Horalog.edb"));
        {
            QFile out(edb);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            // The encrypted entry is written to a file so openssl can read it.
            out.write(Entry(file, QStringLiteral("Horalog.edb")));
        }
        const QString clear = dir.filePath(QStringLiteral("clear.sdb"));
        int rc = -1;
        // openssl takes the key and IV as hex, so both are decoded from Base64 first. Its default
        // padding check must pass, and the output must equal the database file exactly.
        RunTool(QStringLiteral("openssl"),
            { QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                QString::fromLatin1(QByteArray::fromBase64(keys.KeyAsBase64().toLatin1()).toHex()),
                QStringLiteral("-iv"),
                QString::fromLatin1(QByteArray::fromBase64(keys.IVAsBase64().toLatin1()).toHex()),
                QStringLiteral("-in"), edb, QStringLiteral("-out"), clear },
            &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(ReadFile(clear), ReadFile(demo.DBFile()));
    }

    TEST_F(BugReportTest, WithoutTheDatabaseOnlyTheTwoTexts)
    {
        TfrmBugReport form(Deps());
        Fill(form, 1);
        // Unchecking the database option leaves only the two text entries.
        form.chbAddDatabase->setChecked(false);
        const QString file = SendAndSave(form);
        EXPECT_EQ(
            Entries(file), (QStringList { QStringLiteral("Problemreport.txt"), QStringLiteral("SystemInfo.txt") }));
        // "Sporadic" has no steps section.
        EXPECT_FALSE(Entry(file, QStringLiteral("Problemreport.txt")).contains("Steps to reproduce"));
    }

    // A failed add reconnects the database and leaves no archive behind.
    TEST_F(BugReportTest, AFailedAddReconnectsAndDeletesTheArchive)
    {
        // A crypto object whose key was never generated; with it the add fails.
        TSymmetricCrypto keyless;
        crypto = &keyless;
        TfrmBugReport form(Deps());
        Fill(form);
        QString archive;
        // The archive name is caught at the first progress change, because by the time the click
        // returns the failed archive is already deleted.
        QObject::connect(form.ProgressBar, &QProgressBar::valueChanged, &form, [&form, &archive] {
            if (archive.isEmpty())
                archive = form.ArchiveFileName();
        });
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        // After a failure no save dialog opens.
        EXPECT_FALSE(form.SaveDialog->isVisible());
        ASSERT_FALSE(archive.isEmpty());
        EXPECT_FALSE(QFile::exists(archive));
        EXPECT_TRUE(demo.DM().Db().isOpen());
        EXPECT_TRUE(form.lblProgress->text().startsWith(QStringLiteral("The error report could not be created: ")));
        EXPECT_TRUE(AuditMessages().last().startsWith(QStringLiteral("The error report could not be created: ")));
        // A new attempt may be made.
        EXPECT_TRUE(form.btnSend->isEnabled());
    }

    // A database that cannot be opened again after the copy is reported in the
    // dialog, beside the copy's own failure, not left closed without a word.
    TEST_F(BugReportTest, ADatabaseThatCannotBeOpenedAgainIsReported)
    {
        const QString dbFile = demo.DM().DBFileName;
        const QString away = dbFile + QStringLiteral(".away");
        TBugReportDeps deps = Deps();
        // Asked for the key just before the copy: the file goes away then.
        deps.Crypto = [&]() -> const TSymmetricCrypto* {
            // Moves the database away at the moment the form asks for the key, so the copy fails
            // and so does reopening.
            EXPECT_TRUE(QFile::rename(dbFile, away));
            return nullptr;
        };
        TfrmBugReport form(deps);
        Fill(form);
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        EXPECT_FALSE(form.SaveDialog->isVisible());
        const QStringList lines = form.lblProgress->text().split(QLatin1Char('\n'));
        // Two lines: the copy's error first, then the reopen error.
        ASSERT_EQ(lines.size(), 2) << form.lblProgress->text().toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("The error report could not be created: ")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("The database could not be opened again: ")));
        EXPECT_FALSE(demo.DM().Db().isOpen());
        // The file is moved back so the fixture finds it again.
        ASSERT_TRUE(QFile::rename(away, dbFile));
        EXPECT_TRUE(form.btnSend->isEnabled());
    }

    TEST_F(BugReportTest, CancellingTheSaveDialogDeletesTheArchive)
    {
        TfrmBugReport form(Deps());
        Fill(form);
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        ASSERT_TRUE(form.SaveDialog->isVisible());
        const QString archive = form.ArchiveFileName();
        ASSERT_TRUE(QFile::exists(archive));
        // Rejecting the dialog deletes the archive and returns the form to its state before Send.
        form.SaveDialog->reject();
        EXPECT_FALSE(QFile::exists(archive));
        EXPECT_TRUE(form.btnCancel->text() == QStringLiteral("Cancel"));
        EXPECT_TRUE(form.btnSend->isEnabled());
    }

    class BugReportUploadTest : public BugReportTest {
    protected:
        TBugReportDeps CloudDeps(TSyncGlue* glue)
        {
            // Storage points at the loopback fake, and the account id matches the one MakeGlue
            // writes to the ini file.
            TBugReportDeps d = Deps(glue);
            d.Storage = TFirebaseStorage::Create(kBucket, nullptr, fake.BaseURL());
            d.AccountId = QStringLiteral("X");
            return d;
        }

        // fake is declared before bucket because the bucket is built on it, and members are built
        // in declaration order.
        TCloudFake fake;
        TStorageFake bucket { fake, kBucket };
    };

    TEST_F(BugReportUploadTest, SignedInTheReportIsUploadedUnderAccountAndTime)
    {
        auto glue = MakeGlue(asLoggedIn);
        TfrmBugReport form(CloudDeps(glue.get()));
        Fill(form);
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        const QString archive = form.ArchiveFileName();
        // The upload runs asynchronously: right after the click the form is uploading, and the
        // hidden send button marks the end.
        EXPECT_TRUE(form.IsUploading());
        EXPECT_FALSE(form.btnSend->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&form] { return form.btnSend->isHidden(); }, 10000));
        EXPECT_EQ(form.lblProgress->text(),
            QStringLiteral("Error report is stored in the Horalog Cloud and will be analyzed by customer service in "
                           "the next few days."));
        // The object name is the account id plus the fixed clock's time as two-digit year, month,
        // day, hour and minute, with its 31 seconds dropped.
        const QString object = QStringLiteral("reports/X/PR2503051407.hlpr");
        ASSERT_TRUE(bucket.Contains(object));
        // The last request is the upload; its name query parameter carries the object path.
        EXPECT_EQ(fake.LastRequest().Header("Content-Type"), QByteArray("application/zip"));
        EXPECT_EQ(fake.LastRequest().QueryValue(QStringLiteral("name")), object);
        // After the upload no local archive stays behind and no save dialog opens.
        EXPECT_FALSE(QFile::exists(archive));
        EXPECT_FALSE(form.SaveDialog->isVisible());

        const QString file = dir.filePath(QStringLiteral("uploaded.hlpr"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The uploaded bytes are written to a file so unzip can read them.
        out.write(bucket.Content(object));
        out.close();
        const QString info = QString::fromUtf8(Entry(file, QStringLiteral("SystemInfo.txt")));
        EXPECT_TRUE(info.contains(QStringLiteral("\r\nCloud state: Connected to Production\r\nCloud user: Anna\r\n")));
        EXPECT_TRUE(info.contains(QStringLiteral("\r\nFBID: horalog-demo\r\nUID: uid-1\r\n")));
        EXPECT_TRUE(info.contains(QStringLiteral(",Cat=0PSTime=0\r\n")));
        EXPECT_TRUE(info.contains(QStringLiteral("\r\nAuthState: LoggedIn\r\n")));
    }

    // The program's own wiring: the bucket and the account come from the
    // engine, whatever engine the program runs with.
    TEST_F(BugReportUploadTest, TheEnginesProjectTakesTheReportUnderItsAccount)
    {
        auto glue = MakeGlue(asLoggedIn, LoopbackConfiguration(fake, TFakeEngine::kProject, kBucket));
        // DepsOf is how the program builds the dependencies; the storage and the account id both
        // come from the engine's project.
        TBugReportDeps deps = TfrmBugReport::DepsOf(demo.Stores(), glue.get(), kMail, &clock);
        EXPECT_EQ(deps.AccountId, QStringLiteral("X"));
        ASSERT_NE(deps.Storage, nullptr);
        // Crypto is replaced by the fixture's, so no key is used.
        deps.Crypto = [this]() -> const TSymmetricCrypto* { return crypto; };
        TfrmBugReport form(std::move(deps));
        Fill(form);
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&form] { return form.btnSend->isHidden(); }, 30000));
        EXPECT_TRUE(bucket.Contains(QStringLiteral("reports/X/PR2503051407.hlpr")));
        EXPECT_FALSE(form.SaveDialog->isVisible());
    }

    // An engine without cloud services: the report is saved instead.
    TEST_F(BugReportUploadTest, AnEngineWithoutACloudProjectLeavesTheReportToBeSaved)
    {
        auto glue = MakeGlue(asLoggedIn);
        // Without a project there is no storage, but the account id is still set.
        const TBugReportDeps deps = TfrmBugReport::DepsOf(demo.Stores(), glue.get(), kMail, &clock);
        EXPECT_EQ(deps.Storage, nullptr);
        EXPECT_EQ(deps.AccountId, QStringLiteral("X"));
    }

    TEST_F(BugReportUploadTest, NotYetSignedInTheSaveDialogComesAtOnce)
    {
        auto glue = MakeGlue(asPending);
        TfrmBugReport form(CloudDeps(glue.get()));
        Fill(form);
        // Requests made while sync started are cleared, so the count covers only the Send.
        fake.ClearRequests();
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        EXPECT_TRUE(form.SaveDialog->isVisible());
        EXPECT_EQ(fake.RequestCount(), 0);
    }

    TEST_F(BugReportUploadTest, AFailedUploadFallsBackToSaving)
    {
        auto glue = MakeGlue(asLoggedIn);
        // The first answer is a 500 error, so the upload fails.
        fake.Enqueue(TFakeResponse::Error(500, QStringLiteral("backend down")));
        TfrmBugReport form(CloudDeps(glue.get()));
        Fill(form);
        QTest::mouseClick(form.btnSend, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&form] { return form.SaveDialog->isVisible(); }, 10000));
        const QStringList audit = AuditMessages();
        ASSERT_FALSE(audit.isEmpty());
        // The audit entry names the failure and its status code.
        EXPECT_TRUE(audit.last().startsWith(QStringLiteral("Problem report upload to Horalog Cloud failed: 500")))
            << audit.last().toStdString();
        const QString file = dir.filePath(QStringLiteral("fallback.hlpr"));
        ChooseFile(form, file);
        // The saved fall-back holds all three entries.
        EXPECT_EQ(Entries(file).size(), 3) << form.lblProgress->text().toStdString();
        EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Close"));
    }

    // Closing while the upload waits for its answer: the request is aborted
    // (the server sees the connection closed), the archive goes at once, and
    // no answer reaches the closed dialog.
    TEST_F(BugReportUploadTest, ClosingDuringAnUploadLeavesNothingBehind)
    {
        auto glue = MakeGlue(asLoggedIn);
        // The fake answers with a chunked body of one brace and holds the connection open, so the
        // upload never finishes by itself.
        fake.Enqueue(TFakeResponse::Chunked({ QByteArray("{") }, true));
        auto form = std::make_unique<TfrmBugReport>(CloudDeps(glue.get()));
        form->show();
        Fill(*form);
        QTest::mouseClick(form->btnSend, Qt::LeftButton);
        const QString archive = form->ArchiveFileName();
        // Waits until the fake holds the upload's connection, so Cancel hits a running upload.
        ASSERT_TRUE(QTest::qWaitFor([this] { return fake.HeldOpenCount() > 0; }, 10000));
        EXPECT_FALSE(form->btnSend->isEnabled());
        // Cancel closes the dialog and deletes the archive at once, without waiting for the
        // request.
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(QFile::exists(archive));
        // Destroying the form must abort the request, which the fake sees as its held connection
        // closing.
        form.reset();
        EXPECT_TRUE(QTest::qWaitFor([this] { return fake.HeldOpenCount() == 0; }, 30000))
            << "the upload's connection is still open";
        // Requests so far, the upload included.
        const int uploads = fake.RequestCount();

        // A later request on the same client is answered; nothing of the
        // cancelled upload follows.
        bool answered = false;
        // A new client against the same fake fetches a missing object; either callback counts as
        // an answer.
        TFirebaseStorage::Create(kBucket, nullptr, fake.BaseURL())
            ->Get(
                QStringLiteral("none"), [&answered](IStorageObjectPtr) { answered = true; },
                [&answered](const QString&, const QString&) { answered = true; });
        EXPECT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 30000));
        // Exactly one request more, so the cancelled upload sent nothing after its abort.
        EXPECT_EQ(fake.RequestCount(), uploads + 1);
        // Events still queued run before the last check, so anything the aborted upload left
        // pending runs first.
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFile::exists(archive));
    }

} // namespace
} // namespace hl::test

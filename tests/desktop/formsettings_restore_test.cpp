// Restoring a backup from the settings dialog's database page: what a crash
// left beside the backup is resolved first, as every other job does; a backup
// this program cannot use is refused in words the user can act on; and no
// existing backup is ever replaced, even by a restore within the same second.

#include "core/datamain.h"
#include "core/db.h"
#include "desktop/dialogs/formsettings.h"
#include "formsettings_fixture.h"
#include "support/demodb.h"
#include "support/tempdb.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    enum class TLeftover { None, HotJournal, Wal };

    QString Marker(TDatabase& db)
    {
        const auto v = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Marker'"));
        return v ? v->toString() : QStringLiteral("<none>");
    }

    class FormSettingsRestore : public ::testing::Test {
    protected:
        FormSettingsRestore() { demo.Stores().Settings().LoadIni(); }

        // A database of the given version with Marker = "restored" at
        // folder/name, as a crash left it: with a rollback journal of an
        // unfinished change (Marker "half" written into the file) or with its
        // last commit only in the write-ahead log. change: run on it first.
        QString Backup(const QString& name, TLeftover leftover, const QString& version = QStringLiteral("2.0"),
            const char* change = nullptr)
        {
            const QString made = test::CreateTestDatabase(fWork.path());
            TDatabase db;
            db.open(made);
            db.exec(QStringLiteral("UPDATE Control SET CtrlVal=? WHERE CtrlName='Version'"), { version });
            db.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES('Marker', 'before')"));
            if (change)
                db.execScript(QString::fromLatin1(change));
            QString suffix;
            if (leftover == TLeftover::Wal) {
                db.scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
                db.scalar(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
                db.exec(QStringLiteral("UPDATE Control SET CtrlVal='restored' WHERE CtrlName='Marker'"));
                suffix = QStringLiteral("-wal");
            } else {
                db.exec(QStringLiteral("UPDATE Control SET CtrlVal='restored' WHERE CtrlName='Marker'"));
                if (leftover == TLeftover::HotJournal) {
                    // A small cache spills the unfinished change into the file.
                    db.execScript(QStringLiteral("PRAGMA cache_size=2; BEGIN;"
                                                 "UPDATE Control SET CtrlVal='half' WHERE CtrlName='Marker';"));
                    for (int i = 0; i < 200; ++i)
                        db.exec(QStringLiteral("INSERT INTO AuditTrail VALUES(1, 1, 1, ?)"), { QString(2000, u'h') });
                    suffix = QStringLiteral("-journal");
                }
            }
            // The files as they are now: what a kill would leave.
            const QString target = demo.Folder() + u'/' + name;
            EXPECT_TRUE(QFile::copy(made, target));
            if (!suffix.isEmpty()) {
                EXPECT_TRUE(QFile::copy(made + suffix, target + suffix));
                EXPECT_GT(QFileInfo(target + suffix).size(), 0);
            }
            if (leftover == TLeftover::HotJournal)
                db.execScript(QStringLiteral("ROLLBACK"));
            db.close();
            QFile::remove(made);
            return target;
        }

        std::unique_ptr<TFormSettings> MakeForm()
        {
            auto form = std::make_unique<TFormSettings>(test::DemoContext(demo), test::DemoSettingsDeps(layout));
            demo.DM().SetSettingsDialog(form.get());
            form->PrepareGeneral();
            return form;
        }

        void Restore(TFormSettings& form, const QString& name)
        {
            form.Tabs->setCurrentIndex(TFormSettings::tbDatabase);
            const int i = form.ComboDBFile->findText(name, Qt::MatchStartsWith);
            ASSERT_GE(i, 0) << name.toStdString();
            form.ComboDBFile->setCurrentIndex(i);
            Q_EMIT form.ComboDBFile->activated(i);
            QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
        }

        QStringList Journals() const
        {
            return QDir(demo.Folder()).entryList({ QStringLiteral("*-journal"), QStringLiteral("*-wal") }, QDir::Files);
        }

        void TearDown() override { demo.DM().SetSettingsDialog(nullptr); }

        test::TDemoData demo;
        TReportSettings layout;
        QTemporaryDir fWork;
    };

    TEST_F(FormSettingsRestore, WhatACrashLeftBesideTheBackupIsResolvedIntoItFirst)
    {
        const struct {
            const char* Name;
            TLeftover Leftover;
        } cases[] = {
            { "no journal", TLeftover::None },
            { "a hot rollback journal", TLeftover::HotJournal },
            { "a write-ahead log", TLeftover::Wal },
        };
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            const QString name = QStringLiteral("Back_25010112000%1_HL.sdb").arg(++n);
            Backup(name, c.Leftover);
            demo.Prompt.Messages.clear();
            auto form = MakeForm();
            Restore(*form, name);
            EXPECT_TRUE(demo.Prompt.Messages.isEmpty()) << demo.Prompt.Messages.join(u'|').toStdString();
            EXPECT_EQ(form->result(), QDialog::Accepted);
            ASSERT_TRUE(demo.DM().Db().isOpen());
            EXPECT_EQ(Marker(demo.DM().Db()), QStringLiteral("restored"));
            EXPECT_EQ(Journals(), QStringList());
            EXPECT_EQ(demo.DM().Db().scalar(QStringLiteral("PRAGMA quick_check"))->toString(), QStringLiteral("ok"));
        }
    }

    // Every refusal says what is wrong with the chosen file, never SQLite's
    // own words; the program stays on its database.
    TEST_F(FormSettingsRestore, ABackupThisProgramCannotUseIsRefusedInPlainWords)
    {
        const QString name = QStringLiteral("Back_250101120000_HL.sdb");
        struct TCase {
            const char* Name;
            std::function<QString()> Make; // the backup's path
            QString Message; // <path>: the backup's path, <name>: its name
        };
        const QList<TCase> cases = {
            { "newer version", [&] { return Backup(name, TLeftover::None, QStringLiteral("9.0")); },
                QStringLiteral("The database <path> has version 9.0, newer than version 2.0 that this program knows. "
                               "Please install the newer Horalog") },
            { "missing table",
                [&] { return Backup(name, TLeftover::None, QStringLiteral("2.0"), "DROP TABLE CostGrp"); },
                QStringLiteral("The database <path> is incomplete: the table CostGrp is missing") },
            { "infinite version", [&] { return Backup(name, TLeftover::None, QStringLiteral("inf")); },
                QStringLiteral(
                    "The database <path> has the version \"inf\", which is no version of a Horalog database") },
            { "no database at all",
                [&] {
                    const QString path = demo.Folder() + u'/' + name;
                    QFile f(path);
                    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write(QByteArray(8192, 'x'));
                    return path;
                },
                QStringLiteral("Invalid database <name> can not be installed") },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            const QString path = c.Make();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            file.close();
            demo.Prompt.Messages.clear();
            auto form = MakeForm();
            Restore(*form, name);
            EXPECT_EQ(demo.Prompt.Messages,
                QStringList { QString(c.Message)
                                  .replace(QStringLiteral("<path>"), path)
                                  .replace(QStringLiteral("<name>"), name) });
            EXPECT_NE(form->result(), QDialog::Accepted);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), bytes);
            file.close();
            ASSERT_TRUE(demo.DM().Db().isOpen());
            EXPECT_EQ(Marker(demo.DM().Db()), QStringLiteral("<none>"));
            QFile::remove(path);
        }
    }

    // The clock stands still: a backup made within this second exists
    // already. The replaced database takes the next free second.
    TEST_F(FormSettingsRestore, ARestoreWithinTheSameSecondKeepsEveryBackup)
    {
        const QString sameSecond = demo.Folder() + QStringLiteral("/Back_260318090000_HL.sdb");
        {
            QFile f(sameSecond);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the backup of a restore a moment ago");
        }
        Backup(QStringLiteral("Back_250101120000_HL.sdb"), TLeftover::None);
        auto form = MakeForm();
        Restore(*form, QStringLiteral("Back_250101120000_HL.sdb"));
        EXPECT_TRUE(demo.Prompt.Messages.isEmpty()) << demo.Prompt.Messages.join(u'|').toStdString();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(Marker(demo.DM().Db()), QStringLiteral("restored"));
        QFile kept(sameSecond);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the backup of a restore a moment ago"));
        // The demo database the program was on lives on under the next second.
        TDatabase replaced;
        replaced.open(demo.Folder() + QStringLiteral("/Back_260318090001_HL.sdb"), TDatabase::OpenMode::ReadOnly);
        EXPECT_EQ(Marker(replaced), QStringLiteral("<none>"));
        EXPECT_GT(replaced.scalar(QStringLiteral("SELECT Count(*) FROM Journal"))->toInt(), 0);
    }

} // namespace
} // namespace hl

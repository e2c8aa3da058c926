// The program's backup documents under the server rules: stored, sized and
// deleted by their user, listed by every member of the account. The archive
// goes to the storage fake: no Storage emulator checks storage.rules here.
#include "cloud/storage.h"
#include "cloud/storagefake.h"
#include "cloudrules_fixture.h"
#include "sync/backupdoc.h"

#include <QBuffer>

using namespace hl;
using namespace hl::test;

namespace {

const QString kBucket = QStringLiteral("demo-horalog.appspot.com");

// The backup operations of an installation signed in as user.
class TBackupInstallation {
public:
    TBackupInstallation(const TRulesUser& user, const QString& password, TCloudFake& storageFake)
        : fConfig(RulesConfiguration())
    {
        fConfig->Auth()->SignInWithEmailAndPasswordSynchronous(user.Mail, password);
        TDBBackupContext c;
        c.Firestore = fConfig->Database();
        c.Storage = TFirebaseStorage::Create(kBucket, nullptr, storageFake.BaseURL());
        c.LicPathElement = QStringLiteral("-acme");
        c.UID = [uid = user.UID] { return uid; };
        c.EMail = [mail = user.Mail] { return mail; };
        c.SystemID = QStringLiteral("sys-1");
        c.DBID = QStringLiteral("db-1");
        c.SystemName = QStringLiteral("PC-1");
        c.LastUTCSynch = [] { return QDateTime(QDate(2026, 3, 16), QTime(8, 0), Qt::UTC); };
        fTransfer = std::make_unique<TDBBackupTransfer>(c);
    }

    TDBBackupTransfer& Transfer() { return *fTransfer; }

    QString Store()
    {
        QString id;
        QString error;
        fTransfer->StoreNewDBBackupDoc(
            { 7, 6, 5, 4, 3, 2 }, [&](const QString&, const QString& backupId) { id = backupId; },
            [&](const QString&, const QString& msg) { error = msg; });
        EXPECT_TRUE(WaitFor([&] { return !id.isEmpty() || !error.isEmpty(); }));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return id;
    }

    std::unique_ptr<TDBBackupList> List(QString& error)
    {
        std::unique_ptr<TDBBackupList> result;
        bool done = false;
        fTransfer->RequestListOfDBBackups([&](std::unique_ptr<TDBBackupList> list, const QString& msg) {
            result = std::move(list);
            error = msg;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return result;
    }

private:
    IFirebaseConfigurationPtr fConfig;
    std::unique_ptr<TDBBackupTransfer> fTransfer;
};

} // namespace

TEST_F(CloudRulesEmulatorTest, TheProgramsBackupDocumentIsKeptByItsUserAndListedForTheAccount)
{
    TCloudFake fake;
    TStorageFake bucket { fake, kBucket };
    TBackupInstallation anna(A, kPassword, fake);
    TBackupInstallation ben(B, kPassword, fake);
    TBackupInstallation carla(C, kPassword, fake);

    const QString id = anna.Store();
    ASSERT_FALSE(id.isEmpty());
    QBuffer zip;
    zip.setData(QByteArray(1536, 'z'));
    zip.open(QIODevice::ReadOnly);
    qint64 uploaded = -1;
    anna.Transfer().UploadDBBackupFile(
        id, &zip, [&](qint64 size) { uploaded = size; },
        [](const QString&, const QString& msg) { ADD_FAILURE() << msg.toStdString(); });
    ASSERT_TRUE(WaitFor([&] { return uploaded >= 0; }));

    // Another member lists it, with the size its user wrote after the upload.
    QString error;
    std::unique_ptr<TDBBackupList> list;
    ASSERT_TRUE(WaitFor([&] {
        list = ben.List(error);
        return list && list->size() == 1 && list->front()->StorageSize == 1536;
    })) << error.toStdString();
    EXPECT_EQ(list->front()->DocId(), id);
    EXPECT_EQ(list->front()->UID, A.UID);
    EXPECT_EQ(list->front()->UserEMail, A.Mail);
    EXPECT_EQ(list->front()->NoJournal, 7);

    // A member of another account is refused the list.
    EXPECT_TRUE(carla.List(error) == nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error during request of database backup list: ")))
        << error.toStdString();

    // Deleted by its user (another member's delete is refused in the table of
    // forbidden requests).
    anna.Transfer().DeleteDBBackupDoc(id);
    EXPECT_TRUE(WaitFor([&] {
        list = ben.List(error);
        return !list && error == DBBackupTexts::NoBackups;
    })) << error.toStdString();
}

/*
 * Tests TUserStore and TUserAuthentication against a temporary database. A stored password is the
 * Base64 SHA-512/224 digest of the UTF-8 password followed by a random 16-byte salt, and one test
 * checks it against an independent openssl run. Login checks report passed, wrong credential or
 * unknown user. The UsersTest fixture builds one TUserStore over the fixture's database with a
 * stub name lookup. It reads stored columns and the Control table's last-login entry back with
 * plain SQL, so results are judged by what was written and not by the store's own readers.
 */
#include "core/db.h"
#include "core/sidlookup.h"
#include "core/users.h"
#include "crypto/digest.h"
#include "crypto/errors.h"
#include "support/tempdb.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Stub lookup: every SID mapping reports not found, and only person 7 has a name, so
    // PersIDText has one known and one unknown id to show.
    class TNameLookup : public ISidLookup {
    public:
        QString GetPersonSIDbyID(int) override { return {}; }
        bool TryGetPersonSIDbyID(int, QString&) override { return false; }
        int GetPersonIDbySID(const QString&) override { return -1; }
        bool TryGetPersonIDbySID(const QString&, int&) override { return false; }
        QString GetCostSIDbyID(int) override { return {}; }
        bool TryGetCostSIDbyID(int, QString&) override { return false; }
        int GetCostIDbySID(const QString&) override { return -1; }
        bool TryGetCostIDbySID(const QString&, int&) override { return false; }
        QString GetCatSIDbyID(int) override { return {}; }
        bool TryGetCatSIDbyID(int, QString&) override { return false; }
        int GetCatIDbySID(const QString&) override { return -1; }
        bool TryGetCatIDbySID(const QString&, int&) override { return false; }
        QString GetPersName(int persId) override
        {
            return persId == 7 ? QStringLiteral("Anna Meier") : QStringLiteral("-");
        }
    };

    class UsersTest : public test::TempDbTest {
    protected:
        // The column name is pasted into the SQL text, so only fixed column names may be passed.
        // The user name is bound as a parameter. The result is dereferenced unchecked, so the user
        // row must exist.
        QString StoredText(const char* column, const QString& user)
        {
            return db
                .scalar(QStringLiteral("SELECT %1 FROM Users WHERE UserName=?").arg(QLatin1String(column)), { user })
                ->toString();
        }
        QString LastLogin()
        {
            const auto v = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='LastLogin.User'"));
            return v ? v->toString() : QStringLiteral("<none>");
        }
        TCheckUserAuthRes Check(const QString& user, const QString& password)
        {
            int keyBit = -1;
            int persID = -1;
            return store.CheckUserAuthorization(user, password, keyBit, persID);
        }

        // Declared before store, so the pointer handed to TUserStore refers to an already
        // constructed member.
        TNameLookup lookup;
        TUserStore store { db, &lookup };
    };

    TEST(UserAuthenticationTest, HashIsSha512_224OfPasswordAndSalt)
    {
        TUserAuthentication auth;
        auth.SetEncodedSalt(QStringLiteral("AAECAwQFBgcICQoLDA0ODw=="));
        const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        for (const QString& password :
            { QString(), QStringLiteral("secret"), QString::fromUtf8("P\xC3\xA4sswort \xE2\x82\xAC") }) {
            SCOPED_TRACE(password.toStdString());
            const QString hash = auth.CalcHashWithSalt(password);
            // SHA-512/224 gives 28 bytes, and Base64 of 28 bytes is ceil(28 / 3) * 4 = 40
            // characters, whatever the password length.
            EXPECT_EQ(hash.size(), 40);
            // The expected value is built from the raw salt bytes above, so this holds only if the
            // encoded salt set earlier decodes to exactly those bytes.
            EXPECT_EQ(hash, QString::fromLatin1(Sha512_224(password.toUtf8() + salt).toBase64()));
        }
        EXPECT_EQ(auth.EncodedSalt(), QStringLiteral("AAECAwQFBgcICQoLDA0ODw=="));
        auth.GenerateNewSalt();
        // 16 salt bytes give 24 Base64 characters.
        EXPECT_EQ(auth.EncodedSalt().size(), 24);
        EXPECT_NE(auth.EncodedSalt(), QStringLiteral("AAECAwQFBgcICQoLDA0ODw=="));
        EXPECT_THROW(auth.SetEncodedSalt(QStringLiteral("not base64!")), ECryptoError);
    }

    TEST_F(UsersTest, StoredHashAgreesWithOpenssl)
    {
        const QString password = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F Gott");
        ASSERT_TRUE(store.AddNewUser(QStringLiteral("anna"), password, 3, 7, false));
        // The salt is taken from the stored row, so the check covers what AddNewUser actually
        // wrote.
        const QByteArray salt = QByteArray::fromBase64(StoredText("PassSalt", QStringLiteral("anna")).toLatin1());
        ASSERT_EQ(salt.size(), 16);
        const QString input = dir() + QStringLiteral("/hashinput.bin");
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(password.toUtf8() + salt);
        f.close();
        QProcess p;
        p.start(QStringLiteral("openssl"),
            { QStringLiteral("dgst"), QStringLiteral("-sha512-224"), QStringLiteral("-binary"), input });
        // waitForFinished returns false when the process never started or ran past 30 seconds, so
        // a missing openssl fails here instead of comparing empty output.
        ASSERT_TRUE(p.waitForFinished(30000)) << "the openssl command line is missing";
        ASSERT_EQ(p.exitCode(), 0);
        // With -binary, openssl prints the raw 28-byte digest, which is then Base64-encoded the
        // way the store encodes its hash.
        EXPECT_EQ(
            StoredText("PassHash", QStringLiteral("anna")), QString::fromLatin1(p.readAllStandardOutput().toBase64()));
    }

    TEST_F(UsersTest, LoginCheck)
    {
        ASSERT_TRUE(store.AddNewUser(QStringLiteral("anna"), QStringLiteral("pw1"), 9, 7, false));
        int keyBit = -1;
        int persID = -1;
        EXPECT_EQ(
            store.CheckUserAuthorization(QStringLiteral("anna"), QStringLiteral("pw1"), keyBit, persID), cuarPassed);
        EXPECT_EQ(keyBit, 9);
        EXPECT_EQ(persID, 7);
        keyBit = persID = -1;
        // A wrong password still fills in the user's key bit and person id; only the result code
        // shows that the login failed.
        EXPECT_EQ(store.CheckUserAuthorization(QStringLiteral("anna"), QStringLiteral("PW1"), keyBit, persID),
            cuarCredentialNotFit);
        EXPECT_EQ(keyBit, 9);
        EXPECT_EQ(persID, 7);
        EXPECT_EQ(Check(QStringLiteral("Anna"), QStringLiteral("pw1")), cuarUserNotFound); // names are case-sensitive
        EXPECT_EQ(Check(QStringLiteral("bob"), QStringLiteral("pw1")), cuarUserNotFound);
        // AddNewUser ran with its last flag false, so no last-login entry was written.
        EXPECT_EQ(LastLogin(), QStringLiteral("<none>"));
    }

    TEST_F(UsersTest, SamePasswordDifferentHashes)
    {
        ASSERT_TRUE(store.AddNewUser(QStringLiteral("a"), QStringLiteral("same"), 0, 1, false));
        ASSERT_TRUE(store.AddNewUser(QStringLiteral("b"), QStringLiteral("same"), 0, 2, false));
        // Each user draws a new salt, so equal passwords still give different stored hashes.
        EXPECT_NE(StoredText("PassSalt", QStringLiteral("a")), StoredText("PassSalt", QStringLiteral("b")));
        EXPECT_NE(StoredText("PassHash", QStringLiteral("a")), StoredText("PassHash", QStringLiteral("b")));
        EXPECT_EQ(Check(QStringLiteral("a"), QStringLiteral("same")), cuarPassed);
        EXPECT_EQ(Check(QStringLiteral("b"), QStringLiteral("same")), cuarPassed);
    }

    TEST_F(UsersTest, EmptyPasswordAndQuotedName)
    {
        const QString name = QStringLiteral("O'Brien");
        // The last flag is true, so the name is written as last login; the quote shows that the
        // name reaches the database intact.
        ASSERT_TRUE(store.AddNewUser(name, QString(), 0, 1, true));
        EXPECT_EQ(Check(name, QString()), cuarPassed);
        // A single space is not taken as the empty password.
        EXPECT_EQ(Check(name, QStringLiteral(" ")), cuarCredentialNotFit);
        EXPECT_EQ(LastLogin(), name);
        QString salt, hash;
        int keyBit = 0, persID = 0;
        EXPECT_TRUE(store.GetUser(name, salt, hash, keyBit, persID));
        // An empty password still stores a full 40-character hash, because the salt is hashed with
        // it.
        EXPECT_EQ(hash.size(), 40);
    }

    TEST_F(UsersTest, ChangePassword)
    {
        ASSERT_TRUE(store.AddNewUser(QStringLiteral("anna"), QStringLiteral("old"), 0, 1, false));
        const QString oldSalt = StoredText("PassSalt", QStringLiteral("anna"));
        EXPECT_TRUE(store.ChangeUserPwd(QStringLiteral("anna"), QStringLiteral("new"), true));
        EXPECT_NE(StoredText("PassSalt", QStringLiteral("anna")), oldSalt);
        EXPECT_EQ(Check(QStringLiteral("anna"), QStringLiteral("new")), cuarPassed);
        EXPECT_EQ(Check(QStringLiteral("anna"), QStringLiteral("old")), cuarCredentialNotFit);
        EXPECT_EQ(LastLogin(), QStringLiteral("anna"));
        // An unknown user makes ChangeUserPwd return false and leaves the last-login entry as it
        // was.
        EXPECT_FALSE(store.ChangeUserPwd(QStringLiteral("nobody"), QStringLiteral("x"), true));
        EXPECT_EQ(LastLogin(), QStringLiteral("anna"));
    }

    TEST_F(UsersTest, DuplicateUserRaises)
    {
        ASSERT_TRUE(store.AddNewUser(QStringLiteral("anna"), QStringLiteral("a"), 0, 1, false));
        // The second insert fails in the database. The last-login entry is not written, and the
        // first user's password keeps working.
        EXPECT_THROW(store.AddNewUser(QStringLiteral("anna"), QStringLiteral("b"), 0, 1, true), EDatabaseError);
        EXPECT_EQ(LastLogin(), QStringLiteral("<none>"));
        EXPECT_EQ(Check(QStringLiteral("anna"), QStringLiteral("a")), cuarPassed);
    }

    TEST_F(UsersTest, GetUserEmptiesOutputsAndBadSaltRaises)
    {
        QString salt = QStringLiteral("x"), hash = QStringLiteral("y");
        int keyBit = 0, persID = 0;
        // Outputs are emptied on a miss, so the caller's old values never look like a found user.
        EXPECT_FALSE(store.GetUser(QStringLiteral("nobody"), salt, hash, keyBit, persID));
        EXPECT_TRUE(salt.isEmpty());
        EXPECT_TRUE(hash.isEmpty());
        db.exec(QStringLiteral(
            "INSERT INTO Users(UserName, PassHash, PassSalt, KeyBit, PersID) VALUES('bad', 'h', '#?', 0, 1)"));
        // A stored salt that is not Base64 makes the check throw instead of reporting a wrong
        // password.
        EXPECT_THROW(Check(QStringLiteral("bad"), QStringLiteral("x")), ECryptoError);
        // A user without salt and hash never passes.
        db.exec(QStringLiteral("INSERT INTO Users(UserName, KeyBit, PersID) VALUES('nohash', 0, 1)"));
        EXPECT_EQ(Check(QStringLiteral("nohash"), QString()), cuarCredentialNotFit);
    }

    TEST_F(UsersTest, AdministratorSearch)
    {
        EXPECT_EQ(store.CheckUserAdmin(), QString());
        EXPECT_EQ(store.FirstUser(), QString());
        // Key bit 1 | 2 | 4 | 16 = 23 lacks 8, so this user does not count as an administrator.
        store.AddNewUser(QStringLiteral("mia"), QStringLiteral("x"), 1 | 2 | 4 | 16, 1, false);
        EXPECT_EQ(store.CheckUserAdmin(), QString());
        store.AddNewUser(QStringLiteral("zoe"), QStringLiteral("x"), 8 | 1, 1, false);
        // 8 | 1 = 9 includes 8; with one such user, the search returns that user's name.
        EXPECT_EQ(store.CheckUserAdmin(), QStringLiteral("zoe"));
        store.AddNewUser(QStringLiteral("bea"), QStringLiteral("x"), 0xFFFF, 1, false);
        // 0xFFFF includes 8 too; with two matching users, the search answers "*" instead of a
        // name.
        EXPECT_EQ(store.CheckUserAdmin(), QStringLiteral("*"));
        // Users are ordered by name (bea, mia, zoe), so index 1 is mia with key bit 23.
        EXPECT_EQ(store.FirstUser(), QStringLiteral("bea"));
        const auto users = store.Users();
        ASSERT_EQ(users.size(), 3);
        EXPECT_EQ(users[1].UserName, QStringLiteral("mia"));
        EXPECT_EQ(users[1].KeyBit, 23);
    }

    TEST_F(UsersTest, PersonDisplayText)
    {
        EXPECT_EQ(store.PersIDText(7), QStringLiteral("Anna Meier"));
        EXPECT_EQ(store.PersIDText(8), QStringLiteral("-"));
        TUserStore noLookup(db);
        // Without a lookup, every person id shows as "-".
        EXPECT_EQ(noLookup.PersIDText(7), QStringLiteral("-"));
    }

} // namespace
} // namespace hl

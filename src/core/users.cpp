/*
 * Keeps program users in the Users table, each with a fresh random salt and the Base64 SHA-512/224
 * hash of the password followed by that salt. TUserAuthentication holds one salt and does the
 * hashing. TUserStore runs the SQL through TDatabase and TStatement: it makes a new salt whenever
 * a password is stored, and re-hashes an offered password with the stored salt to check a login.
 * Adding a user or changing a password can also record the name under LastLogin.User in the
 * Control table.
 */
#include "core/users.h"

#include "core/db.h"
#include "core/rights.h"
#include "core/sidlookup.h"
#include "crypto/digest.h"
#include "crypto/wincrypto.h"

namespace hl {

void TUserAuthentication::GenerateNewSalt()
{
    // Wipes the old salt's bytes before the buffer is replaced, so an earlier salt does not linger
    // in freed memory.
    TWinCrypto::ProtectBinary(fSalt);
    fSalt = TWinCrypto::RandomBinary(kSaltLength);
}

QString TUserAuthentication::EncodedSalt() const { return TWinCrypto::BytesToBase64(fSalt); }

void TUserAuthentication::SetEncodedSalt(const QString& encodedSalt) { fSalt = TWinCrypto::Base64ToBytes(encodedSalt); }

QString TUserAuthentication::CalcHashWithSalt(const QString& clearText) const
{
    // The salt goes after the password bytes, the order the stored hashes were made in; swapping
    // it would make every login check fail.
    QByteArray bytes = clearText.toUtf8() + fSalt;
    const QString hash = TWinCrypto::BytesToBase64(Sha512_224(bytes));
    // The concatenation holds the clear password, so it is wiped before returning and only the
    // hash leaves.
    TWinCrypto::ProtectBinary(bytes);
    return hash;
}

TUserStore::TUserStore(TDatabase& db, ISidLookup* sidLookup)
    : fDb(db)
    , fSidLookup(sidLookup)
{
}

bool TUserStore::GetUser(const QString& userName, QString& passSalt, QString& passHash, int& keyBit, int& persID)
{
    // The text outputs are cleared first, so a failed lookup never leaves a caller's earlier salt
    // or hash in them.
    passSalt.clear();
    passHash.clear();
    TStatement st(fDb, QStringLiteral("SELECT PassSalt, PassHash, KeyBit, PersId FROM Users WHERE (UserName=?)"));
    st.bind(1, userName);
    if (!st.step())
        return false;
    const QString salt = st.text(0);
    const QString hash = st.text(1);
    const int key = st.integer(2);
    const int pers = st.integer(3);
    // A second row means the name is not unique; the outputs then stay untouched and the lookup
    // fails.
    if (st.step())
        return false; // several rows count as none
    passSalt = salt;
    passHash = hash;
    keyBit = key;
    persID = pers;
    return true;
}

TCheckUserAuthRes TUserStore::CheckUserAuthorization(
    const QString& userName, const QString& password, int& keyBit, int& persID)
{
    QString salt;
    QString hash;
    if (!GetUser(userName, salt, hash, keyBit, persID))
        return cuarUserNotFound;
    TUserAuthentication auth;
    auth.SetEncodedSalt(salt);
    // The offered password is hashed with the user's own stored salt, and only an exact match of
    // the two Base64 texts gives cuarPassed.
    return auth.CalcHashWithSalt(password) == hash ? cuarPassed : cuarCredentialNotFit;
}

bool TUserStore::AddNewUser(
    const QString& userName, const QString& password, int keyBit, int persID, bool saveLastLogin)
{
    TUserAuthentication auth;
    // Every new user gets its own salt, so two users with the same password store different
    // hashes.
    auth.GenerateNewSalt();
    const int rows = fDb.exec(
        QStringLiteral("INSERT INTO Users(UserName, PassHash, PassSalt, KeyBit, PersID) VALUES(?, ?, ?, ?, ?)"),
        { userName, auth.CalcHashWithSalt(password), auth.EncodedSalt(), keyBit, persID });
    // Anything but exactly one inserted row is a failure, and then the last-login name is not
    // saved.
    if (rows != 1)
        return false;
    if (saveLastLogin)
        SaveLastLoginUser(userName);
    return true;
}

bool TUserStore::ChangeUserPwd(const QString& userName, const QString& password, bool saveLastLogin)
{
    TUserAuthentication auth;
    auth.GenerateNewSalt();
    // Each change makes a new salt, and salt and hash are written in one statement so the stored
    // pair always belongs together.
    const int rows = fDb.exec(QStringLiteral("UPDATE Users SET PassHash=?, PassSalt=? WHERE UserName=?"),
        { auth.CalcHashWithSalt(password), auth.EncodedSalt(), userName });
    if (rows != 1)
        return false;
    if (saveLastLogin)
        SaveLastLoginUser(userName);
    return true;
}

void TUserStore::SaveLastLoginUser(const QString& userName)
{
    fDb.exec(
        QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES('LastLogin.User', ?)"), { userName });
}

QString TUserStore::CheckUserAdmin()
{
    // Two rows are enough to tell the cases apart: one row names the only administrator, and a
    // second means several. For example, administrators Bea and Al give Al first, then a second
    // row, so the result is "*".
    TStatement st(fDb, QStringLiteral("SELECT UserName FROM Users WHERE (KeyBit & ?) <> 0 ORDER BY UserName LIMIT 2"));
    st.bind(1, kAdminKeyBit);
    if (!st.step())
        return {};
    const QString name = st.text(0);
    return st.step() ? QStringLiteral("*") : name;
}

QString TUserStore::FirstUser()
{
    TStatement st(fDb, QStringLiteral("SELECT UserName FROM Users ORDER BY UserName LIMIT 1"));
    return st.step() ? st.text(0) : QString();
}

QList<TUserRow> TUserStore::Users()
{
    QList<TUserRow> rows;
    TStatement st(fDb, QStringLiteral("SELECT UserName, KeyBit, PersID FROM Users ORDER BY UserName"));
    while (st.step())
        rows.append(TUserRow { st.text(0), st.integer(1), st.integer(2) });
    return rows;
}

QString TUserStore::PersIDText(int persID) const
{
    // Without a lookup every PersID shows as "-".
    return fSidLookup ? fSidLookup->GetPersName(persID) : QStringLiteral("-");
}

} // namespace hl

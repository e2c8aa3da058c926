#pragma once
// Program users: salted password hashes and the user operations of the data
// module (look-up, login check, new user, password change, administrator).

#include <QByteArray>
#include <QList>
#include <QString>

namespace hl {

class TDatabase;
class ISidLookup;

// Makes salts and hashes: SHA-512/224 over the UTF-8 password followed by the
// 16 salt bytes, both kept as standard Base64.
class TUserAuthentication {
public:
    static constexpr int kSaltLength = 16;

    // 16 fresh bytes from the cryptographic random source.
    void GenerateNewSalt();
    QString EncodedSalt() const;
    // Throws ECryptoError for a text that is not valid Base64.
    void SetEncodedSalt(const QString& encodedSalt);
    QString CalcHashWithSalt(const QString& clearText) const;

private:
    QByteArray fSalt;
};

enum TCheckUserAuthRes { cuarUserNotFound, cuarCredentialNotFit, cuarPassed };

struct TUserRow {
    QString UserName;
    int KeyBit = 0;
    int PersID = 0;
};

class TUserStore {
public:
    // sidLookup gives the person names shown for the PersID field; it may be
    // null when no display texts are needed.
    explicit TUserStore(TDatabase& db, ISidLookup* sidLookup = nullptr);

    // True only when exactly one user has the name (case-sensitive).
    bool GetUser(const QString& userName, QString& passSalt, QString& passHash, int& keyBit, int& persID);
    // KeyBit and PersID are filled whenever the user exists. A stored salt that
    // is not Base64 raises ECryptoError.
    TCheckUserAuthRes CheckUserAuthorization(
        const QString& userName, const QString& password, int& keyBit, int& persID);
    // SQL errors (such as a second user of the same name) propagate.
    bool AddNewUser(const QString& userName, const QString& password, int keyBit, int persID, bool saveLastLogin);
    bool ChangeUserPwd(const QString& userName, const QString& password, bool saveLastLogin);
    // The one administrator's name, "*" for several, "" for none.
    QString CheckUserAdmin();
    // The first user name in name order, "" without users.
    QString FirstUser();

    // All users in name order.
    QList<TUserRow> Users();
    // Display text of the PersID field: the person's name, "-" when unknown.
    QString PersIDText(int persID) const;

private:
    void SaveLastLoginUser(const QString& userName);

    TDatabase& fDb;
    ISidLookup* fSidLookup;
};

} // namespace hl

#pragma once
// The project's rules file under the Firestore emulator: users signed in
// through the Authentication emulator, members listed the way the operator
// lists them in the console, and plain REST requests made with a user's
// token, as anybody who holds one can make them.

#include "synctest.h"

#include <QJsonArray>
#include <QJsonObject>

namespace hl::test {

// The Firestore emulator that enforces cloud/firestore.rules.
class TRulesFirestoreEmulator : public TFirestoreEmulator {
public:
    static TRulesFirestoreEmulator& Shared();
    static QString RulesFile();

protected:
    bool Prepare(const QString& workDir, QString& program, QStringList& arguments) override;
    QString Name() const override { return QStringLiteral("Cloud Firestore emulator with the project's rules"); }
};

// The Authentication emulator and the rules emulator.
IFirebaseConfigurationPtr RulesConfiguration();

struct TRulesUser {
    QString Mail;
    QString UID;
    QString Token;
};

struct TRestAnswer {
    int Status = 0;
    QJsonObject Body;
};

// One request below ".../databases/(default)/documents/" ("" for the root,
// ":commit" for a commit); an empty token sends none.
TRestAnswer Rest(const QByteArray& method, const QString& path, const QString& token, const QJsonObject& body = {});
// A commit of the given writes.
TRestAnswer Commit(const QString& token, const QJsonArray& writes);
// The full name of the document at path.
QString DocName(const QString& path);

// Typed values as the service takes them.
QJsonObject StringValue(const QString& text);
QJsonObject IntegerValue(qint64 value);
QJsonObject DoubleValue(double value);
QJsonObject TimestampValue(const QString& rfc3339);
QJsonObject ArrayValue(const QJsonArray& values);

// The fields of a category change as the engine writes them, "Updated" left
// to the service.
QJsonObject SyncFields(const QString& authorUID);
// The engine's write of a new sync document: the fields and the service's
// time in one write, refused when the document exists.
QJsonObject CreateWrite(const QString& path, const QJsonObject& fields);
// The program's write of a new backup document: the fields, "Created" set
// by the service, refused when the document exists.
QJsonObject CreateBackupWrite(const QString& path, const QJsonObject& fields);
// A plain replacement of the document at path.
QJsonObject UpdateWrite(const QString& path, const QJsonObject& fields);
// The same fields in two writes of one commit: the document, then the
// transform that sets "Updated".
QJsonArray UpdateThenTransformWrites(const QString& path, const QJsonObject& fields);
// The fields of a backup document as its user stores it ("Created" is the
// service's).
QJsonObject BackupFields(const TRulesUser& user);

// Three users: A and B members of one account, C of another.
class CloudRulesEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A new user of the Authentication emulator, signed in.
    static TRulesUser SignUp(const QString& mail);
    // What the operator writes in the console: the rules do not apply to it.
    static void AddMember(const QString& lic, const QString& uid);
    // A document written past the rules, as left by an earlier request.
    static void Seed(const QString& path, const QJsonObject& fields);

    static inline const QString kHomeAccount = QStringLiteral("acme");
    static inline const QString kHome = QStringLiteral("-acme");
    static inline const QString kOther = QStringLiteral("-beta");
    static inline const QString kPassword = QStringLiteral("secret12");

    TRulesUser A;
    TRulesUser B;
    TRulesUser C;
};

} // namespace hl::test

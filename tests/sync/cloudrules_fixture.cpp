/*
 * Runs the Firestore emulator with the project's rules file added to its command line, and builds
 * the REST requests that tests send to it. Rest joins the emulator's base URL, the documents root
 * of its project and a relative path, then sends one request with an optional bearer token and
 * blocks in a local event loop until the reply finishes. The value and write helpers build commit
 * bodies in the service's JSON form. The fixture signs up three users through the Authentication
 * emulator and seeds membership documents with the operator token, which the rules do not stop.
 * Both emulators are process-wide singletons reached through Shared().
 */
#include "cloudrules_fixture.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace hl::test {

// A function-local static, so one emulator is built on first use and shared by every test in the
// process.
TRulesFirestoreEmulator& TRulesFirestoreEmulator::Shared()
{
    static TRulesFirestoreEmulator emulator;
    return emulator;
}

// The path is relative to the test data directory fixed at build time by HL_TEST_DATA_DIR, two
// levels up and then into cloud/.
QString TRulesFirestoreEmulator::RulesFile() { return QStringLiteral(HL_TEST_DATA_DIR "/../../cloud/firestore.rules"); }

bool TRulesFirestoreEmulator::Prepare(const QString& workDir, QString& program, QStringList& arguments)
{
    // The rules flag is appended only after the base preparation succeeds; on failure the
    // arguments stay as the base left them.
    if (!TFirestoreEmulator::Prepare(workDir, program, arguments))
        return false;
    arguments << QStringLiteral("--rules=%1").arg(RulesFile());
    return true;
}

IFirebaseConfigurationPtr RulesConfiguration()
{
    TRulesFirestoreEmulator& firestore = TRulesFirestoreEmulator::Shared();
    // The project ID comes from the rules emulator, so users and documents belong to the same
    // project.
    auto config = std::make_shared<TFirebaseConfiguration>(QStringLiteral("demo-key"), firestore.ProjectID());
    config->SetEndpoints(TCloudEndpoints::Local(TAuthEmulator::Shared().HostPort(), firestore.HostPort()));
    return config;
}

namespace {

    QString DocumentsRoot()
    {
        return QStringLiteral("projects/%1/databases/(default)/documents")
            .arg(TRulesFirestoreEmulator::Shared().ProjectID());
    }

    // The emulator lets this token past the rules, as the console is.
    const QString kOperatorToken = QStringLiteral("owner");

} // namespace

TRestAnswer Rest(const QByteArray& method, const QString& path, const QString& token, const QJsonObject& body)
{
    TRulesFirestoreEmulator& firestore = TRulesFirestoreEmulator::Shared();
    QString url = firestore.BaseURL() + QStringLiteral("/v1/") + DocumentsRoot();
    // A slash goes in only before a document path. A suffix such as ":commit" attaches straight to
    // the root, giving ".../documents:commit", and an empty path leaves the root itself.
    if (!path.isEmpty() && !path.startsWith(QLatin1Char(':')))
        url += QLatin1Char('/');
    url += path;
    QNetworkRequest req { QUrl(url) };
    // Sixty seconds; the timeout ends the reply, so loop.exec below cannot wait forever on a
    // silent emulator.
    req.setTransferTimeout(60000);
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkAccessManager nam;
    // An empty object sends no body at all rather than "{}".
    const QByteArray data = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = nam.sendCustomRequest(req, method, data);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Blocks until finished fires; the manager lives in this stack frame, so the reply must be
    // done before the function returns.
    loop.exec();
    TRestAnswer answer;
    // Zero when no HTTP status arrived, for example after a timeout or a refused connection; an
    // empty or non-JSON body gives an empty object.
    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.Body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

TRestAnswer Commit(const QString& token, const QJsonArray& writes)
{
    return Rest("POST", QStringLiteral(":commit"), token, QJsonObject { { "writes", writes } });
}

QString DocName(const QString& path) { return DocumentsRoot() + QLatin1Char('/') + path; }

QJsonObject StringValue(const QString& text) { return { { "stringValue", text } }; }
// The REST form carries 64-bit integers as decimal strings, so 6 becomes "6".
QJsonObject IntegerValue(qint64 value) { return { { "integerValue", QString::number(value) } }; }
QJsonObject DoubleValue(double value) { return { { "doubleValue", value } }; }
QJsonObject TimestampValue(const QString& rfc3339) { return { { "timestampValue", rfc3339 } }; }
QJsonObject ArrayValue(const QJsonArray& values) { return { { "arrayValue", QJsonObject { { "values", values } } } }; }

QJsonObject SyncFields(const QString& authorUID)
{
    QJsonArray pi;
    // Six integers, the first 3 and the other five 0.
    for (qint64 v : { 3, 0, 0, 0, 0, 0 })
        pi.append(IntegerValue(v));
    // The engine sends its own clock's time too; the service's replaces it.
    return {
        { "Updated", TimestampValue(QStringLiteral("2026-03-16T08:00:00Z")) },
        { "Created", StringValue(authorUID) },
        { "DBID", StringValue(QStringLiteral("DB-1")) },
        { "Instance", StringValue(QStringLiteral("c3lzLWE=")) },
        { "SynchOp", IntegerValue(6) },
        { "CatSID", StringValue(QStringLiteral("K2")) },
        { "PI", ArrayValue(pi) },
        { "Blob", StringValue(QStringLiteral("Reise") + QChar(23) + QStringLiteral("R")) },
    };
}

namespace {

    QJsonObject Document(const QString& path, const QJsonObject& fields)
    {
        return { { "name", DocName(path) }, { "fields", fields } };
    }

    QJsonArray SetUpdatedByService()
    {
        // REQUEST_TIME makes the service write the time at which it handles the commit, replacing
        // any value the client sent for the field.
        return { QJsonObject { { "fieldPath", "Updated" }, { "setToServerValue", "REQUEST_TIME" } } };
    }

} // namespace

QJsonObject CreateWrite(const QString& path, const QJsonObject& fields)
{
    return {
        { "update", Document(path, fields) },
        { "updateTransforms", SetUpdatedByService() },
        { "currentDocument", QJsonObject { { "exists", false } } },
    };
}

QJsonObject CreateBackupWrite(const QString& path, const QJsonObject& fields)
{
    return {
        { "update", Document(path, fields) },
        { "updateTransforms",
            QJsonArray { QJsonObject { { "fieldPath", "Created" }, { "setToServerValue", "REQUEST_TIME" } } } },
        { "currentDocument", QJsonObject { { "exists", false } } },
    };
}

QJsonObject UpdateWrite(const QString& path, const QJsonObject& fields)
{
    // With no update mask and no precondition, this replaces every field of the document and
    // succeeds whether or not the document exists.
    return { { "update", Document(path, fields) } };
}

QJsonArray UpdateThenTransformWrites(const QString& path, const QJsonObject& fields)
{
    // Both writes go in one commit, so the service applies them together or not at all.
    return {
        UpdateWrite(path, fields),
        QJsonObject { { "transform",
            QJsonObject { { "document", DocName(path) }, { "fieldTransforms", SetUpdatedByService() } } } },
    };
}

QJsonObject BackupFields(const TRulesUser& user)
{
    return {
        { "UID", StringValue(user.UID) },
        { "UserEMail", StringValue(user.Mail) },
        { "DBID", StringValue(QStringLiteral("DB-1")) },
        { "InstanceID", StringValue(QStringLiteral("c3lzLWE=")) },
        { "SystemName", StringValue(QStringLiteral("PC-1")) },
        { "SystemInfo", StringValue(QStringLiteral("Horalog on Linux")) },
        { "LastSynchTime", TimestampValue(QStringLiteral("2026-03-16T08:00:00Z")) },
        { "NoJournal", IntegerValue(7) },
        { "NoCat", IntegerValue(2) },
    };
}

void CloudRulesEmulatorTest::SetUp()
{
    HL_REQUIRE_EMULATOR(TRulesFirestoreEmulator::Shared());
    HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
    A = SignUp(QStringLiteral("anna@example.org"));
    B = SignUp(QStringLiteral("ben@example.org"));
    C = SignUp(QStringLiteral("carla@example.org"));
    AddMember(kHome, A.UID);
    AddMember(kHome, B.UID);
    AddMember(kOther, C.UID);
}

TRulesUser CloudRulesEmulatorTest::SignUp(const QString& mail)
{
    auto config = RulesConfiguration();
    // Each sign-up uses its own configuration, so the token read below belongs to this user and
    // not to whichever user signed in last.
    IFirebaseUserPtr user = config->Auth()->SignUpWithEmailAndPasswordSynchronous(mail, kPassword);
    TRulesUser u;
    // A failed sign-up records a non-fatal failure and returns empty fields, so SetUp carries on
    // and AddMember then gets an empty UID.
    if (!user) {
        ADD_FAILURE() << "No sign-up for " << mail.toStdString();
        return u;
    }
    u.Mail = mail;
    u.UID = user->UID();
    u.Token = config->Auth()->Token();
    EXPECT_FALSE(u.UID.isEmpty());
    EXPECT_FALSE(u.Token.isEmpty());
    return u;
}

void CloudRulesEmulatorTest::AddMember(const QString& lic, const QString& uid)
{
    // An empty field map: membership is shown only by the document's existence.
    Seed(QStringLiteral("licenses/%1/members/%2").arg(lic, uid), {});
}

void CloudRulesEmulatorTest::Seed(const QString& path, const QJsonObject& fields)
{
    // PATCH without an update mask creates the document or replaces all its fields. ASSERT_EQ
    // returns only from Seed, so a failed seed does not stop the calling test.
    const TRestAnswer answer = Rest("PATCH", path, kOperatorToken, QJsonObject { { "fields", fields } });
    ASSERT_EQ(answer.Status, 200) << path.toStdString();
}

} // namespace hl::test

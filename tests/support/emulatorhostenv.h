#pragma once
// Points the variables of Firebase's own tools (FIREBASE_AUTH_EMULATOR_HOST,
// FIRESTORE_EMULATOR_HOST, FIREBASE_STORAGE_EMULATOR_HOST) at one local server
// for the life of the object, so the program's own deployment reaches it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace hl::test {

class TEmulatorHostEnv {
public:
    explicit TEmulatorHostEnv(const QString& hostPort)
    {
        for (const char* name : kNames) {
            fSaved.append(qgetenv(name));
            fWasSet.append(qEnvironmentVariableIsSet(name));
            qputenv(name, hostPort.toLatin1());
        }
    }
    ~TEmulatorHostEnv()
    {
        for (qsizetype i = 0; i < qsizetype(kNames.size()); ++i)
            if (fWasSet[i])
                qputenv(kNames[size_t(i)], fSaved[i]);
            else
                qunsetenv(kNames[size_t(i)]);
    }
    TEmulatorHostEnv(const TEmulatorHostEnv&) = delete;
    TEmulatorHostEnv& operator=(const TEmulatorHostEnv&) = delete;

private:
    static constexpr std::array<const char*, 3> kNames { "FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST",
        "FIREBASE_STORAGE_EMULATOR_HOST" };
    QList<QByteArray> fSaved;
    QList<bool> fWasSet;
};

} // namespace hl::test

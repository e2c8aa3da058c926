#pragma once
// Google's emulators as real peers of the cloud tests. Each is started once
// per test executable, on free 127.0.0.1 ports, in a process group of its
// own, and stopped when the executable ends; tests empty it between each
// other through the emulator's DELETE endpoints.
//
// A missing emulator is no reason to pass: Require() fails the calling test
// with a message that says what is missing and how to install it.

#include <QString>

#include <functional>

namespace hl::test {

class TEmulator {
public:
    virtual ~TEmulator();
    TEmulator(const TEmulator&) = delete;
    TEmulator& operator=(const TEmulator&) = delete;

    // Starts the emulator on first use; true when it is ready.
    bool Start();
    bool IsRunning() const { return fPid > 0; }
    // Why it could not start (empty when it runs).
    QString Error() const { return fError; }
    quint16 Port() const { return fPort; }
    QString HostPort() const; // "127.0.0.1:port"
    QString BaseURL() const; // "http://127.0.0.1:port"
    QString ProjectID() const { return QStringLiteral("demo-horalog"); }
    // Removes everything the tests stored; true on success.
    virtual bool Clear() = 0;
    // A start whose port another process took first is tried again on new
    // ports, up to this many times in all; any other failure is not.
    static constexpr int kStartAttempts = 5;
    void Stop();

protected:
    TEmulator() = default;
    // Fills program and arguments and writes what the start needs into workDir;
    // false with fError set when the emulator is not installed.
    virtual bool Prepare(const QString& workDir, QString& program, QStringList& arguments) = 0;
    virtual QString Name() const = 0;
    // One quick request that only the emulator answers with 200.
    virtual bool Answers() = 0;
    // A start under load: an Authentication emulator took 25 s on a busy machine.
    virtual int StartTimeoutMs() const { return 180000; }
    // Tries again until attempt succeeds or the start's time is up.
    bool UntilReady(const std::function<bool()>& attempt) const;
    // Sends DELETE path until it is answered with 200.
    bool DeleteWhenReady(const QString& path);
    QByteArray DeleteRequest(const QString& path) const;
    static quint16 FreePort();

    quint16 fPort = 0;
    QString fError;

private:
    enum class TLaunch { Ready, PortTaken, Failed };
    TLaunch Launch();
    static bool PortWasTaken(const QString& log);

    qint64 fPid = 0;
    bool fTried = false;
    QString fWorkDir;
    QString fLogFile;
};

// Firebase Authentication emulator of the npm package firebase-tools,
// installed by scripts/setup into $HL_NPM_DIR (default ~/.cache/horalog/npm).
class TAuthEmulator : public TEmulator {
public:
    static TAuthEmulator& Shared();
    bool Clear() override; // deletes every account of the project

protected:
    QString AccountsPath() const;
    bool Prepare(const QString& workDir, QString& program, QStringList& arguments) override;
    QString Name() const override { return QStringLiteral("Firebase Authentication emulator"); }
    bool Answers() override;
};

// Cloud Firestore emulator of the Debian package google-cloud-cli-firestore-emulator.
class TFirestoreEmulator : public TEmulator {
public:
    static TFirestoreEmulator& Shared();
    bool Clear() override; // deletes every document of the default database

protected:
    QString DocumentsPath() const;
    bool Prepare(const QString& workDir, QString& program, QStringList& arguments) override;
    QString Name() const override { return QStringLiteral("Cloud Firestore emulator"); }
    bool Answers() override;
};

// Cloud Functions emulator of firebase-tools, with an Authentication
// emulator of its own (a token of that one sets the caller's uid). Serves
// the test functions "echo" (an object), "list" (an array), "fail" (an
// invalid-argument error "bad input here"), "number" (42) and "whoami"
// ({"uid": the caller's uid or null}).
class TFunctionsEmulator : public TEmulator {
public:
    static TFunctionsEmulator& Shared();
    // Waits until the functions answer, then deletes every account.
    bool Clear() override;
    QString Region() const { return QStringLiteral("us-central1"); }
    // "http://127.0.0.1:port/<project>/<region>": the base of the functions.
    QString FunctionsURL() const;
    QString AuthHostPort() const;

protected:
    bool Prepare(const QString& workDir, QString& program, QStringList& arguments) override;
    QString Name() const override { return QStringLiteral("Cloud Functions emulator"); }
    bool Answers() override;

private:
    QByteArray EchoCall() const;
    void Unlock();
    quint16 fAuthPort = 0;
    // Held from the start until the functions answer: firebase-tools finds the
    // port of its function discovery by probing, so two emulators starting at
    // once in parallel test processes can take the same one.
    int fStartLock = -1;
};

} // namespace hl::test

// In a test: start the shared emulator (or fail the test with its reason) and empty it.
#define HL_REQUIRE_EMULATOR(emu)                                                                                       \
    do {                                                                                                               \
        if (!(emu).Start())                                                                                            \
            GTEST_FAIL() << (emu).Error().toStdString();                                                               \
        ASSERT_TRUE((emu).Clear()) << "The emulator could not be emptied";                                             \
    } while (false)

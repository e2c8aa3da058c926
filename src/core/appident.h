#pragma once
// Identity of the programs for debug messages, the line sender to a local
// logger, and the (silent) tracing record.

#include "core/clock.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <stdexcept>

class QTcpSocket;

namespace hl {

// Ids: the ordinal as digit.
enum TAppType { atUndef, atHLService, atWinClient, atDBMaintain, atLogger, atTestApp };
// Ids: "H", "I", "W", "E".
enum TClassType { ctHint, ctInfo, ctWarn, ctError };

class TGlobalHelperException : public std::runtime_error {
public:
    explicit TGlobalHelperException(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
};

struct TGlobalHelper {
    static TAppType AppIdToType(QChar id);
    static QChar AppTypeToId(TAppType appType);
    static QString AppTypeToString(TAppType appType);
    static TClassType ClassIdToType(QChar id);
    static QChar ClassTypeToId(TClassType cl);
    static QString ClassToString(TClassType cl);
    static QString ClassIdToString(QChar id);
};

// The application type of a program file name (with or without folder and
// extension, letter case ignored).
TAppType AppTypeOfFileName(const QString& fileName);

constexpr quint16 kDebugLoggerPort = 6014;

// Sends debug lines over TCP to a logger on this computer, when one listens.
// A missing logger is never an error; a new connection is tried at most every
// 5 seconds, with a 10 ms connect time-out.
class TGlobalDebugSender {
public:
    explicit TGlobalDebugSender(TAppType appType, const IClock& clock = TSystemClock::Instance(),
        QString host = QStringLiteral("127.0.0.1"), quint16 port = kDebugLoggerPort);
    ~TGlobalDebugSender();
    TGlobalDebugSender(const TGlobalDebugSender&) = delete;
    TGlobalDebugSender& operator=(const TGlobalDebugSender&) = delete;

    // Sends app id, class id, module (a leading "T" dropped when at least two
    // characters long), "|" and the message as one line.
    void OutputDebugStr(TClassType classType, const QString& modul, const QString& msg);

    TAppType AppType() const { return fAppType; }
    // Error text of the last failed connection attempt.
    const QString& LastError() const { return fLastError; }

private:
    TAppType fAppType;
    const IClock& fClock;
    QString fHost;
    quint16 fPort;
    std::unique_ptr<QTcpSocket> fClient;
    QDateTime fLastAttempt;
    QString fLastError;
};

// The one sender of the running program. Start creates it with the type of the
// program's file name and reports an unknown name; Stop frees it.
void StartGlobalDebugSender(const QString& programFileName, const IClock& clock = TSystemClock::Instance(),
    const QString& host = QStringLiteral("127.0.0.1"), quint16 port = kDebugLoggerPort);
void StopGlobalDebugSender();
TGlobalDebugSender* GlobalDebugSender();
// An error line through the global sender (nothing when there is none).
void GlobalDebugError(const QString& modul, const QString& msg);

// Marks the start and end of traced procedures; produces no output.
struct TProfiler {
    void Start(const QString& procName, const QString& params = {});
    void Ende(const QString& txt = {});
    void Lap(const QString& txt);
    void Log(const QString& txt);
    static QString IndentStr();
    static int NestingLevel();
};

} // namespace hl

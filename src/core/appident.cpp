/*
 * Converts application and message-class types to and from one-character ids and names, and
 * derives the application type from a program file name. TGlobalDebugSender sends one text line
 * per message over TCP and reconnects lazily. A single process-wide sender lives in a
 * function-local static slot: StartGlobalDebugSender replaces it, StopGlobalDebugSender frees it,
 * and GlobalDebugError writes through it only while one exists. TProfiler keeps one nesting
 * counter shared by all its instances and writes nothing.
 */
#include "core/appident.h"

#include <QFileInfo>
#include <QTcpSocket>

#include <algorithm>

namespace hl {

namespace {

    // Indexed by the TClassType ordinal, so the id of a class is the letter at its position.
    const char kClassIds[] = { 'H', 'I', 'W', 'E' };

    std::unique_ptr<TGlobalDebugSender>& GlobalSenderSlot()
    {
        static std::unique_ptr<TGlobalDebugSender> sender;
        return sender;
    }

    int gNestingLevel = 0;

} // namespace

TAppType TGlobalHelper::AppIdToType(QChar id)
{
    // Digits '0' to '5' map to the type with that ordinal, e.g. '3' gives atDBMaintain; any other
    // character throws.
    if (id >= u'0' && id <= u'5')
        return static_cast<TAppType>(id.unicode() - u'0');
    throw TGlobalHelperException(QStringLiteral("Unknown debug app id:") + id);
}

QChar TGlobalHelper::AppTypeToId(TAppType appType) { return QChar(u'0' + static_cast<int>(appType)); }

QString TGlobalHelper::AppTypeToString(TAppType appType)
{
    switch (appType) {
    case atUndef:
        return QStringLiteral("UNDEF?");
    case atHLService:
        return QStringLiteral("HLService");
    case atWinClient:
        return QStringLiteral("WinClient");
    case atDBMaintain:
        return QStringLiteral("DBMaintain");
    case atLogger:
        return QStringLiteral("Logger");
    case atTestApp:
        return QStringLiteral("TestApp");
    }
    return QStringLiteral("UNDEF?");
}

TClassType TGlobalHelper::ClassIdToType(QChar id)
{
    for (int i = 0; i < 4; ++i)
        if (id == QLatin1Char(kClassIds[i]))
            return static_cast<TClassType>(i);
    throw TGlobalHelperException(QStringLiteral("Unknown debug class id:") + id);
}

// Masking with 3 keeps the index inside the four-entry table, e.g. ordinal 5 gives 'I'.
QChar TGlobalHelper::ClassTypeToId(TClassType cl) { return QLatin1Char(kClassIds[static_cast<int>(cl) & 3]); }

QString TGlobalHelper::ClassToString(TClassType cl)
{
    switch (cl) {
    case ctHint:
        return QStringLiteral("Hint");
    case ctInfo:
        return QStringLiteral("Info");
    case ctWarn:
        return QStringLiteral("Warn");
    case ctError:
        return QStringLiteral("Error");
    }
    return {};
}

QString TGlobalHelper::ClassIdToString(QChar id) { return ClassToString(ClassIdToType(id)); }

TAppType AppTypeOfFileName(const QString& fileName)
{
    // Programs here carry no ".exe"; compare the name without its extension.
    QString base = QFileInfo(fileName).fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    // A dot at position 0 is not treated as an extension, so ".hlservice" stays whole, while
    // "C:/x/HLService.exe" gives "hlservice".
    if (dot > 0)
        base.truncate(dot);
    base = base.toLower();
    if (base == QLatin1String("hl2dbservice") || base == QLatin1String("hlservice"))
        return atHLService;
    if (base == QLatin1String("horalog"))
        return atWinClient;
    if (base == QLatin1String("hl2dbmaintain"))
        return atDBMaintain;
    if (base == QLatin1String("hl2logger"))
        return atLogger;
    // Checked after the exact names, so any name ending in "test" or containing "uhl_" counts as a
    // test app.
    if (base.endsWith(QLatin1String("test")) || base.contains(QLatin1String("uhl_")))
        return atTestApp;
    return atUndef;
}

TGlobalDebugSender::TGlobalDebugSender(TAppType appType, const IClock& clock, QString host, quint16 port)
    : fAppType(appType)
    , fClock(clock)
    , fHost(std::move(host))
    , fPort(port)
{
}

TGlobalDebugSender::~TGlobalDebugSender()
{
    if (fClient)
        fClient->abort();
}

void TGlobalDebugSender::OutputDebugStr(TClassType classType, const QString& modul, const QString& msg)
{
    QString module = modul;
    // "TParser" becomes "Parser", while a lone "T" is kept.
    if (module.size() >= 2 && (module.front() == u'T' || module.front() == u't'))
        module.remove(0, 1);
    QString text = TGlobalHelper::ClassTypeToId(classType) + module + u'|' + msg;

    const QDateTime now = fClock.Now();
    // A new socket is made only when none exists and either no attempt was made yet or more than
    // 5000 ms have passed since the last one; the connect waits at most 10 ms.
    if (!fClient && (!fLastAttempt.isValid() || fLastAttempt.msecsTo(now) > 5000)) {
        fLastAttempt = now;
        fClient = std::make_unique<QTcpSocket>();
        fClient->connectToHost(fHost, fPort);
        if (!fClient->waitForConnected(10))
            fLastError = fClient->errorString();
    }
    if (fClient && fClient->state() == QAbstractSocket::ConnectedState) {
        QString clean;
        clean.reserve(text.size() + 1);
        clean += TGlobalHelper::AppTypeToId(fAppType);
        // Characters below code 32 are dropped, so an embedded newline cannot split the message
        // into extra lines; the CRLF is added after.
        for (const QChar c : text)
            if (c.unicode() >= 32)
                clean += c;
        fClient->write(clean.toUtf8() + "\r\n");
        fClient->flush();
    } else if (fClient) {
        // A socket that is not connected, including one that missed the 10 ms wait in this same
        // call, is dropped, so the next attempt follows the 5-second rule.
        fClient->abort();
        fClient.reset();
    }
}

void StartGlobalDebugSender(const QString& programFileName, const IClock& clock, const QString& host, quint16 port)
{
    const TAppType type = AppTypeOfFileName(programFileName);
    auto& slot = GlobalSenderSlot();
    // Assigning destroys any earlier sender, whose destructor aborts its socket.
    slot = std::make_unique<TGlobalDebugSender>(type, clock, host, port);
    if (type == atUndef)
        slot->OutputDebugStr(ctError, QStringLiteral("GlobalDebug"),
            QStringLiteral("Undefined Application registred:") + QFileInfo(programFileName).fileName());
}

void StopGlobalDebugSender() { GlobalSenderSlot().reset(); }

TGlobalDebugSender* GlobalDebugSender() { return GlobalSenderSlot().get(); }

void GlobalDebugError(const QString& modul, const QString& msg)
{
    if (auto* sender = GlobalDebugSender())
        sender->OutputDebugStr(ctError, modul, msg);
}

void TProfiler::Start(const QString&, const QString&) { ++gNestingLevel; }

void TProfiler::Ende(const QString& txt)
{
    // The level is lowered before Lap runs; IndentStr clamps a negative level to 0 and gives two
    // spaces per level.
    --gNestingLevel;
    Lap(QStringLiteral("end ") + txt.trimmed());
}

void TProfiler::Lap(const QString&) { }

void TProfiler::Log(const QString&) { }

QString TProfiler::IndentStr() { return QString(2 * std::max(gNestingLevel, 0), u' '); }

int TProfiler::NestingLevel() { return gNestingLevel; }

} // namespace hl

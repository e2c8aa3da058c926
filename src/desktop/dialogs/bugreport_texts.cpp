/*
 * Text for the two entries of a problem report and the byte form both are stored in.
 * ProblemReportLines turns the answers into blocks of heading, answer and separator;
 * SystemInfoLines reads the database, master data, sync glue and engine into labelled lines;
 * CrLfText turns any such list into UTF-8 with CR LF line ends.
 */
#include "desktop/dialogs/bugreport_texts.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/infolines.h"
#include "core/masterdata.h"
#include "core/syncengine.h"
#include "core/syncglue.h"

#include <QLocale>
#include <QSysInfo>

namespace hl {

namespace T = BugReportTexts;

namespace {

    QString DateTimeText(const QDateTime& dt)
    {
        // An invalid date gives an empty line instead of locale text for an invalid value.
        return dt.isValid() ? QLocale().toString(dt, QLocale::ShortFormat) : QString();
    }

    QStringList CloudStateLines(const TSyncGlue* sync)
    {
        // A null sync glue is reported like a missing instance, so the switch always has a state.
        switch (sync ? sync->GetCloudState() : csNoInstance) {
        case csNoInstance:
            return { QStringLiteral("Cloud state: Off - No Instance") };
        case csNoEMail:
            return { QStringLiteral("Cloud state: Off - No User EMail") };
        case csAuthPending:
            return { QStringLiteral("Cloud state: Off - Connecting") };
        case csAuthFailed:
            return { QStringLiteral("Cloud state: Off - Authorization failed") };
        // Only the authorised state adds a second line, with the cloud user.
        case csAuthorized:
            return { QStringLiteral("Cloud state: Connected to Production"),
                QStringLiteral("Cloud user: ") + sync->GetCloudUser() };
        case csError:
            return { QStringLiteral("Cloud state: Error") };
        case csNoProject:
            return { QStringLiteral("Cloud state: Off - No cloud project configured") };
        }
        // Reached only for a state value outside the listed cases.
        return { QStringLiteral("Cloud state: ?") };
    }

} // namespace

QString BuildConfigAndPlatform()
{
#ifdef HL_BUILD_CONFIG
    QString config = QStringLiteral(HL_BUILD_CONFIG);
#else
    QString config;
#endif
    // A defined but empty build setting falls back to the compiler's NDEBUG choice as well, for
    // example "Release Build/" followed by the system name and "x86_64".
    if (config.isEmpty()) {
#ifdef NDEBUG
        config = QStringLiteral("Release");
#else
        config = QStringLiteral("Debug");
#endif
    }
    return config + QStringLiteral(" Build/") + QSysInfo::prettyProductName() + QLatin1Char(' ')
        + QSysInfo::currentCpuArchitecture();
}

QStringList ProblemReportLines(const TBugReportAnswers& a)
{
    QStringList lines;
    lines << T::Summary << a.Summary << T::Separator;
    lines << T::Description << a.Description << T::Separator;
    lines << T::Expected << a.Expected << T::Separator;
    // The kind stands alone without a heading, and the steps block appears only when the steps
    // memo was shown.
    lines << a.Kind;
    if (a.StepsShown)
        lines << T::Steps << a.Steps << T::Separator;
    lines << T::When << DateTimeText(a.When) << T::Separator;
    lines << T::Author << a.Reporter;
    return lines;
}

QStringList SystemInfoLines(TDataStores& stores, const TSyncGlue* sync, const QDateTime& now)
{
    TDataMain& dm = stores.DataMain();
    TMasterMaps& md = stores.Master();
    QStringList lines;
    lines << QStringLiteral("HL Version: ") + HoralogLongVersion();
    lines << QStringLiteral("DB File: ") + dm.DBFileName;
    lines << QStringLiteral("DB ID: ") + dm.DBID;
    lines << QStringLiteral("DB Version: ") + QString::number(dm.DBVers);
    lines << QStringLiteral("Ini File: ") + dm.GetIniFileName();
    lines << QStringLiteral("Cost groups: ") + QString::number(md.CountCostGroup());
    lines << QStringLiteral("Catergories: ") + QString::number(md.CountCat());
    lines << CloudStateLines(sync);
    lines << QStringLiteral("System ID: ") + dm.SystemID;
    lines << QStringLiteral("Synch FBID: ") + (sync ? sync->StoredFBID() : QString());
    lines << CryptoKeyLine(sync ? sync->AccountKey() : QString());
    lines << QStringLiteral("Windows User: ") + dm.CurrentWindowsUser();
    lines << QStringLiteral("BuildConfigAndPlatform: ") + BuildConfigAndPlatform();
    // Engine lines are added only when the glue has a running engine.
    if (const ISyncEngine* e = sync ? sync->Engine() : nullptr) {
        lines << QStringLiteral("FBID: ") + e->ProjectID();
        lines << EngineStateLines(*e, *e, *e, true);
    }
    lines << QStringLiteral("Report written at ") + DateTimeText(now);
    return lines;
}

QByteArray CrLfText(const QStringList& lines)
{
    QByteArray out;
    for (QString line : lines) {
        // CR LF is turned into LF before lone CRs are, else one CR LF would become two line
        // breaks; then every LF becomes CR LF, so "a\rb" and "a\r\nb" both end as "a\r\nb".
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        line.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

} // namespace hl

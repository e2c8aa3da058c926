/*
 * Serves the user editor's cloud needs from the synchronisation glue: an account exists when the
 * ini's AccountID is not blank, and the password change goes to the glue's engine with handlers
 * that are skipped when empty.
 */
#include "core/cloudpassword.h"

#include "core/datamain.h"
#include "core/syncengine.h"
#include "core/syncglue.h"
#include "platform/inifile.h"

namespace hl {

bool TSyncCloudPassword::HasAccountId() const
{
    return !fDM.Ini().ReadString(QStringLiteral("AccountID")).trimmed().isEmpty();
}

bool TSyncCloudPassword::IsCloudSynchRunning() const { return fGlue.IsCloudSynchRunning(); }

void TSyncCloudPassword::ChangeOwnPassword(const QString& newPassword, TOnOk onOk, TOnError onError)
{
    ISyncEngine* engine = fGlue.Engine();
    // Without an engine only onError is called, with a fixed text, and nothing reaches the engine.
    if (!engine) {
        if (onError)
            onError(QStringLiteral("no account id"));
        return;
    }
    // The engine reports success without a response text.
    engine->ChangeOwnPassword(
        newPassword,
        [onOk] {
            if (onOk)
                onOk(QString());
        },
        [onError](const QString& msg) {
            if (onError)
                onError(msg);
        });
}

} // namespace hl

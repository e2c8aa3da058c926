/*
 * Adapts the main window and the data stores to the user editor's link interface. It reports the
 * logged-in user, forwards analysis and user changes to the main window, and runs the two optional
 * callbacks.
 */
#include "desktop/mainwindow/formmainuserlink.h"

#include "core/datastores.h"
#include "desktop/mainwindow/formmain.h"

namespace hl {

TFormMainUserLink::TFormMainUserLink(TFormMain& formMain, TDataStores& stores, std::function<void()> actualisePers,
    std::function<void(const QString&)> keepPassword)
    : fFormMain(formMain)
    , fStores(stores)
    , fActualisePers(std::move(actualisePers))
    , fKeepPassword(std::move(keepPassword))
{
}

QString TFormMainUserLink::LoggedInUser() const { return fStores.DataMain().CurrentUserName(); }

bool TFormMainUserLink::AnalyseOne() const { return fFormMain.AnalyseOne(); }

void TFormMainUserLink::SetUser(const QString& name, std::uint32_t key, int persId)
{
    fFormMain.SetUser(name, key, persId, false);
}

void TFormMainUserLink::ActualisePers()
{
    // An empty callback makes this a no-op, as it does for KeepPassword below.
    if (fActualisePers)
        fActualisePers();
}

void TFormMainUserLink::KeepPassword(const QString& password)
{
    if (fKeepPassword)
        fKeepPassword(password);
}

} // namespace hl

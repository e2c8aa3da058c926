#pragma once
// The user editor's view of the main window and the login window, for the
// users page to hand to the editor.

#include "desktop/editors/formnewuser.h"

#include <functional>

namespace hl {

class TDataStores;
class TFormMain;

class TFormMainUserLink : public IUserEditorLink {
public:
    // actualisePers rebuilds the working-hours view's rows; keepPassword
    // stores the password the login window keeps for the reconnect. Either
    // may be empty while its window does not exist.
    TFormMainUserLink(TFormMain& formMain, TDataStores& stores, std::function<void()> actualisePers,
        std::function<void(const QString&)> keepPassword);

    QString LoggedInUser() const override;
    bool AnalyseOne() const override;
    void SetUser(const QString& name, std::uint32_t key, int persId) override;
    void ActualisePers() override;
    void KeepPassword(const QString& password) override;

private:
    TFormMain& fFormMain;
    TDataStores& fStores;
    std::function<void()> fActualisePers;
    std::function<void(const QString&)> fKeepPassword;
};

} // namespace hl

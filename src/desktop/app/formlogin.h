#pragma once
// The login window: first the logo while the database is checked, then the
// user and password input. After a login it hides but stays alive, holding
// the credentials that a later cloud sign-in and the shut-down read.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace hl {

class IPrompt;
class IAuditTrail;
class IControlStore;
class TFormTip;
class TUserStore;

namespace LoginTexts {
    inline const QString UserNotFound = QStringLiteral("Invalid user identification");
    inline const QString CredentialNotFit = QStringLiteral("Invalid user and password");
    inline const QString UserLoggedIn = QStringLiteral("User %1 logged in");
    inline const QString DefaultPassword
        = QStringLiteral("You logged in with the password that every new database gives its user %1:\nanyone who "
                         "knows Horalog knows it.\n\nWould you like to change the password now?");
} // namespace LoginTexts

// What a login hands the user to: the main window.
class ILoginTarget {
public:
    virtual ~ILoginTarget() = default;
    // The user's name, rights mask for this run and person.
    virtual void SetUser(const QString& name, std::uint32_t key, int persId, bool start) = 0;
    virtual void ShowMain() = 0;
};

// What the login window works with once the data module is up.
struct TFormLoginLinks {
    TUserStore* Users = nullptr;
    IAuditTrail* Audit = nullptr;
    IControlStore* Control = nullptr;
    ILoginTarget* Main = nullptr;
    TFormTip* Tip = nullptr;
    // Starts cloud synchronisation or the update check; may be empty.
    std::function<void(const QString& user, const QString& password)> StartCloudSync;
    // Ends the program (Cancel); empty: the application quits.
    std::function<void()> Terminate;
    // Asks whether to change the password of a new database's user that
    // still has the password it was created with; may be empty.
    IPrompt* Prompt = nullptr;
    // Opens the user's password change.
    std::function<void(const QString& user)> ChangePassword;
};

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    // logoMs: how long the logo shows after EndShowLogo.
    explicit TFormLogin(int logoMs = 100, QWidget* parent = nullptr);

    void SetLinks(TFormLoginLinks links) { fLinks = std::move(links); }
    // The database is checked and the forms are made: the input follows.
    void EndShowLogo();
    void TimerTimer();
    void ButtonOkClick();
    void ButtonCancelClick();
    void DoLogin(std::uint32_t keyBit, int persId);
    // A new database's user with the password it was created with is asked to change it.
    void OfferPasswordChange(const QString& user, const QString& password);

    // A user logged in during this run.
    bool LoginDone() const { return fLoginDone; }
    // The logo has given way to the input.
    bool InputShown() const { return fInputShown; }

    QLabel* ImageLogo;
    QWidget* PanelInput;
    QLabel* LabelUser;
    QLineEdit* EditUser;
    QLabel* LabelPwd;
    QLineEdit* EditPassWord;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    QLabel* LabelResult;
    QLabel* LabelVersion;
    QTimer* Timer;

Q_SIGNALS:
    void LoggedIn();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();

    TFormLoginLinks fLinks;
    bool fLoginDone = false;
    bool fInputShown = false;
};

} // namespace hl

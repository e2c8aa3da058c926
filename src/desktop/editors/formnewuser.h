#pragma once
// The user editor: a modal dialog made for each use, in which an
// administrator creates, changes or deletes a program user. The rights mask
// is shown as six check lists whose items map one to one onto its bits.

#include "core/rights.h"
#include "desktop/shared/desktopcontext.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace hl {

class ICloudPassword;
class IPrompt;
class TDataStores;

namespace formnewusertexts {
    inline const QString Caption = QStringLiteral("User");
    inline const QString EnterName = QStringLiteral("Please enter name!");
    inline const QString SelectPerson = QStringLiteral("Please select collaborator!");
    inline const QString NoPersonYet
        = QStringLiteral("Please select collaborator!\nThere is no collaborator yet: please create one on the "
                         "personnel page first.");
    inline const QString NeedAdmin = QStringLiteral("At least one user must have administrator rights!");
    inline const QString OwnUser = QStringLiteral("The logged-in user cannot be deleted!");
    inline const QString UserExists = QStringLiteral("The user %s already exists!");
    inline const QString OnlyOwnCloudUser
        = QStringLiteral("The password can only be changed by the logged-in cloud user!");
    inline const QString OnlyConnected = QStringLiteral("The password can only be changed when cloud is connected!");
    inline const QString Unchanged = QStringLiteral("Unchanged");
    inline const QString NoPassword = QStringLiteral("No password");
    inline const QString CloudChanged = QStringLiteral("Cloud password for user %s changed");
    inline const QString CloudFailed = QStringLiteral("Error when changing the cloud password for %s: %s");
    inline const QString HelpTopic = QStringLiteral("userset.htm");
} // namespace formnewusertexts

// The rights masks of the presets for a new user.
inline constexpr std::uint32_t kMaskMinimal = 91815972;
inline constexpr std::uint32_t kMaskStandard = 32579239;
inline constexpr std::uint32_t kMaskPower = kAllRights;
inline constexpr std::uint32_t kMaskNewUser = 2621479;

// What the editor needs of the main window for the logged-in user.
class IUserEditorLink {
public:
    virtual ~IUserEditorLink() = default;
    virtual QString LoggedInUser() const = 0;
    virtual bool AnalyseOne() const = 0;
    // The main window's SetUser, not at start.
    virtual void SetUser(const QString& name, std::uint32_t key, int persId) = 0;
    // The working-hours view rebuilds its rows.
    virtual void ActualisePers() = 0;
    // The login window keeps the password for the reconnect.
    virtual void KeepPassword(const QString& password) = 0;
};

class TFormNewUser : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRights = kRightCount;
    enum TList { lJournal, lCostPos, lPersonal, lWorkCat, lExtra, lSpesen, lCount };

    // cloud may be null: no cloud use.
    TFormNewUser(
        const TDesktopContext& context, IUserEditorLink& link, ICloudPassword* cloud, QWidget* parent = nullptr);

    void New();
    void Mutate(const QString& userName, int key, int pers);

    void SetHelpHandler(std::function<void(const QString&)> showHelp);
    bool Changed() const { return fChanged; }
    // The mask as the lists show it; bits beyond the lists stay as loaded.
    std::uint32_t MaskFromLists() const;
    void ShowMask(std::uint32_t mask);

protected:
    virtual void ShowModal();

private:
    void SameSizeInBothModes();
    void BuildForm();
    void FillPersons(int pers);
    bool Ticked(int bit) const;
    void SetTicked(int bit, bool on);
    void EnforceDependencies();
    void PasswordChanged();
    std::uint32_t PresetMask() const;
    void ButtonOkClick();
    void ButtonDelClick();
    bool WriteUser(const QString& name, std::uint32_t key, int person, bool withPassword);
    void ApplyToOwnUser(const QString& name, std::uint32_t key, int person, bool analyseOne);
    void CloudChangeThenWrite(const QString& name, std::uint32_t key, int person);
    QString LoggedIn() const;
    bool IsOwnCloudUser(const QString& name) const;

    TDataStores& fStores;
    IPrompt& fPrompt;
    IUserEditorLink& fLink;
    ICloudPassword* fCloud;
    std::function<void(const QString&)> fShowHelp;

    QLineEdit* fEditName = nullptr;
    QLineEdit* fEditPassword = nullptr;
    QComboBox* fComboBoxEntry = nullptr;
    QTabWidget* fPages = nullptr;
    std::array<QListWidget*, lCount> fLists {};
    QWidget* fPanelNew = nullptr;
    QRadioButton* fRadioButtonMinimal = nullptr;
    QRadioButton* fRadioButtonStandard = nullptr;
    QRadioButton* fRadioButtonPower = nullptr;
    QRadioButton* fRadioButtonSame = nullptr;
    QComboBox* fComboBoxUserList = nullptr;
    QPushButton* fButtonHelp = nullptr;
    QPushButton* fButtonDel = nullptr;
    QPushButton* fButtonOk = nullptr;
    QPushButton* fButtonCancel = nullptr;

    bool Modify = false;
    std::uint32_t KeyFlag = 0;
    std::vector<int> PersId;
    // The person of the user opened for a change.
    int fStoredPers = 0;
    std::vector<int> UserKey;
    bool fPwdModified = false;
    bool fEnforcing = false;
    bool fChanged = false;
    bool fWaiting = false;
};

// Entry points for the users page: true when something was written.
bool EditNewUser(const TDesktopContext& context, IUserEditorLink& link, ICloudPassword* cloud,
    const std::function<void(const QString&)>& help, QWidget* parent);
bool EditUser(const TDesktopContext& context, IUserEditorLink& link, ICloudPassword* cloud,
    const std::function<void(const QString&)>& help, QWidget* parent, const QString& userName, int key, int pers);

} // namespace hl

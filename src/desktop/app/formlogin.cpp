/*
 * Builds the login dialog and runs its two stages. A painted logo covers the window until
 * EndShowLogo starts the timer, whose tick swaps in the input panel with the last user name filled
 * in. Ok checks name and password against the user store; on a pass DoLogin hands the user to the
 * main window, records the login, may offer a password change and a tip, starts the cloud sync and
 * emits LoggedIn. The links are read only at these steps, so any may be missing, and fInputShown
 * and fLoginDone gate every button, escape and close.
 */
#include "desktop/app/formlogin.h"

#include "core/audit.h"
#include "core/controlif.h"
#include "core/datamain.h"
#include "core/prompt.h"
#include "core/rights.h"
#include "core/serviceuser.h"
#include "core/users.h"
#include "desktop/app/formtip.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

namespace hl {

namespace {

    constexpr int kWidth = 420;
    constexpr int kHeight = 240;

    // User names are entered, shown and stored in upper case.
    class TUpperCaseValidator : public QValidator {
    public:
        using QValidator::QValidator;
        // Rewrites each edit to upper case in place and never rejects, so the name sent to the
        // store is the upper-case one.
        State validate(QString& input, int&) const override
        {
            input = input.toUpper();
            return Acceptable;
        }
    };

    // For the 420 by 240 window: r is 240 / 4 = 60, the clock is centred at (105, 120), and the
    // bold text is 240 / 5 = 48 pixels high.
    QPixmap DrawLogo(const QSize& size)
    {
        QPixmap pixmap(size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, size.width(), size.height());
        background.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
        background.setColorAt(1, QColor(0x5b, 0x9b, 0xd5));
        p.fillRect(pixmap.rect(), background);

        // A clock face: the program is about working time.
        const int r = size.height() / 4;
        const QPoint centre(size.width() / 4, size.height() / 2);
        p.setPen(QPen(Qt::white, 4));
        p.drawEllipse(centre, r, r);
        p.drawLine(centre, centre + QPoint(0, -r * 7 / 10));
        p.drawLine(centre, centre + QPoint(r / 2, 0));

        QFont font = p.font();
        font.setPixelSize(size.height() / 5);
        font.setBold(true);
        p.setFont(font);
        // The text box starts at 420 / 2 - 30 = 180 and is 240 wide, so it reaches the right edge;
        // the name is centred vertically in it.
        p.drawText(QRect(size.width() / 2 - r / 2, 0, size.width() / 2 + r / 2, size.height()), Qt::AlignVCenter,
            QStringLiteral("Horalog"));
        return pixmap;
    }

} // namespace

// The hints ask for a title bar without the usual buttons and keep the dialog above other windows.
TFormLogin::TFormLogin(int logoMs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormLogin"));
    setFixedSize(kWidth, kHeight);

    // The logo and the input panel both cover the whole fixed-size window; the panel stays hidden
    // until the timer swaps them.
    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    ImageLogo->setPixmap(DrawLogo(size()));
    ImageLogo->setGeometry(rect());

    PanelInput = new QWidget(this);
    PanelInput->setObjectName(QStringLiteral("PanelInput"));
    PanelInput->setGeometry(rect());
    LabelUser = new QLabel(PanelInput);
    LabelUser->setObjectName(QStringLiteral("LabelUser"));
    EditUser = new QLineEdit(PanelInput);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    EditUser->setValidator(new TUpperCaseValidator(EditUser));
    LabelPwd = new QLabel(PanelInput);
    LabelPwd->setObjectName(QStringLiteral("LabelPwd"));
    EditPassWord = new QLineEdit(PanelInput);
    EditPassWord->setObjectName(QStringLiteral("EditPassWord"));
    EditPassWord->setEchoMode(QLineEdit::Password);
    // Masks the password with '#'; the style property takes the character's code, 35.
    EditPassWord->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1 }").arg(int('#')));
    LabelUser->setBuddy(EditUser);
    LabelPwd->setBuddy(EditPassWord);
    ButtonOk = new QPushButton(PanelInput);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(PanelInput);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // Enter always means Ok: Ok is the default button, and Cancel does not take over the default
    // when it gets focus.
    ButtonCancel->setAutoDefault(false);
    LabelResult = new QLabel(PanelInput);
    LabelResult->setObjectName(QStringLiteral("LabelResult"));
    LabelResult->setAlignment(Qt::AlignCenter);
    LabelResult->setTextFormat(Qt::PlainText);
    QPalette red = LabelResult->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LabelResult->setPalette(red);
    LabelVersion = new QLabel(PanelInput);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    LabelVersion->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    QFont small = LabelVersion->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    LabelVersion->setFont(small);

    // Row 2, the result message, takes any spare height, and the two button columns share the
    // width beside the label column.
    auto* grid = new QGridLayout(PanelInput);
    grid->setContentsMargins(24, 24, 24, 8);
    grid->addWidget(LabelUser, 0, 0);
    grid->addWidget(EditUser, 0, 1, 1, 2);
    grid->addWidget(LabelPwd, 1, 0);
    grid->addWidget(EditPassWord, 1, 1, 1, 2);
    grid->addWidget(LabelResult, 2, 0, 1, 3);
    grid->addWidget(ButtonOk, 3, 1);
    grid->addWidget(ButtonCancel, 3, 2);
    grid->addWidget(LabelVersion, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    PanelInput->hide();

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(logoMs);
    connect(Timer, &QTimer::timeout, this, &TFormLogin::TimerTimer);
    connect(ButtonOk, &QPushButton::clicked, this, &TFormLogin::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormLogin::ButtonCancelClick);

    // Runs last because it writes texts into widgets that must already exist.
    FormCreate();
}

void TFormLogin::FormCreate()
{
    LabelUser->setText(QStringLiteral("User:"));
    LabelPwd->setText(QStringLiteral("Password:"));
    ButtonOk->setText(QStringLiteral("&Ok"));
    ButtonCancel->setText(QStringLiteral("Cancel"));
    setWindowTitle(QStringLiteral("Login - Horalog"));
    LabelVersion->setText(HoralogShortVersion() + QStringLiteral(" Production"));
    QPalette grey = LabelVersion->palette();
    // The version label borrows its palette's disabled text colour, so it looks grey while it
    // stays enabled.
    grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
    LabelVersion->setPalette(grey);
}

// The input appears logoMs after this call, not after construction.
void TFormLogin::EndShowLogo() { Timer->start(); }

void TFormLogin::TimerTimer()
{
    // Stopping first makes the tick a single one; the flag turns a later tick, after EndShowLogo
    // runs again, into nothing.
    Timer->stop();
    if (fInputShown)
        return;
    fInputShown = true;
    // The dialog now paints its own background, in the button colour, where the logo label had
    // covered it.
    setAutoFillBackground(true);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    ImageLogo->hide();
    PanelInput->show();
    // Without a control store the name field stays empty.
    if (fLinks.Control)
        EditUser->setText(fLinks.Control->ReadControlString(
            QStringLiteral("LastLogin"), QStringLiteral("User"), QString(), csCurrentWindowsUser));
    // Focus goes to the field still to be typed: the name when it is empty, the password
    // otherwise.
    if (EditUser->text().isEmpty())
        EditUser->setFocus();
    else
        EditPassWord->setFocus();
}

void TFormLogin::ButtonOkClick()
{
    // Ok does nothing during the logo, after a login, or before a user store is linked.
    if (!fInputShown || fLoginDone || !fLinks.Users)
        return;
    int keyBit = 0;
    int persId = 0;
    // An unknown user clears both fields; a wrong password clears only the password, so the name
    // stays. Other results change nothing.
    switch (fLinks.Users->CheckUserAuthorization(EditUser->text(), EditPassWord->text(), keyBit, persId)) {
    case cuarUserNotFound:
        LabelResult->setText(LoginTexts::UserNotFound);
        EditUser->clear();
        EditPassWord->clear();
        EditUser->setFocus();
        break;
    case cuarCredentialNotFit:
        LabelResult->setText(LoginTexts::CredentialNotFit);
        EditPassWord->clear();
        EditPassWord->setFocus();
        break;
    case cuarPassed:
        DoLogin(static_cast<std::uint32_t>(keyBit), persId);
        break;
    }
}

void TFormLogin::DoLogin(std::uint32_t keyBit, int persId)
{
    LabelResult->clear();
    // A database without any administrator would lock everybody out of the
    // user editor: whoever logs in holds the right for this run only.
    if (fLinks.Users->CheckUserAdmin().isEmpty())
        keyBit += kAdminKeyBit;
    const QString user = EditUser->text();
    if (fLinks.Main)
        fLinks.Main->SetUser(user, keyBit, persId, true);
    if (fLinks.Audit)
        fLinks.Audit->AuditTrail(taUser, iHint, LoginTexts::UserLoggedIn.arg(user));
    // Set before ShowMain, so from now on escape and close no longer cancel the program.
    fLoginDone = true;
    if (fLinks.Main)
        fLinks.Main->ShowMain();
    // The fields keep their text after a login, and this step and the cloud sync read the password
    // from them.
    OfferPasswordChange(user, EditPassWord->text());
    if (fLinks.Tip)
        fLinks.Tip->ShowAutoTip();
    if (fLinks.StartCloudSync)
        fLinks.StartCloudSync(user, EditPassWord->text());
    hide();
    // Emitted last, once the window is hidden and every follow-up step has run.
    Q_EMIT LoggedIn();
}

void TFormLogin::OfferPasswordChange(const QString& user, const QString& password)
{
    // Asks only the service user who still has the service password, and only when both a prompt
    // and a change handler are linked.
    if (!fLinks.Prompt || !fLinks.ChangePassword || user != kServiceUserName || password != kServiceUserPassword)
        return;
    // The question belongs to the main window, not to the login above it.
    hide();
    if (fLinks.Prompt->Question(
            LoginTexts::DefaultPassword.arg(user), { TPromptAnswer::Yes, TPromptAnswer::No }, TPromptKind::Confirmation)
        == TPromptAnswer::Yes)
        fLinks.ChangePassword(user);
}

void TFormLogin::ButtonCancelClick()
{
    // Hides first; without a terminate hook the event loop exits with code 0.
    hide();
    if (fLinks.Terminate)
        fLinks.Terminate();
    else
        QCoreApplication::exit(0);
}

void TFormLogin::reject()
{
    // Escape is Cancel once the input shows; during the logo it does nothing.
    if (fInputShown && !fLoginDone)
        ButtonCancelClick();
}

void TFormLogin::closeEvent(QCloseEvent* event)
{
    // Before a login, closing the window is Cancel: a hidden login window would
    // leave a program without any window. After the login it only hides.
    if (!fInputShown && !fLoginDone) {
        event->ignore(); // the logo stays until the start-up is through
        return;
    }
    // Once the input shows, the close goes through; it cancels the program only when no login has
    // happened yet.
    event->accept();
    if (!fLoginDone)
        ButtonCancelClick();
}

} // namespace hl

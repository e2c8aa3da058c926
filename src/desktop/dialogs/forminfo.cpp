/*
 * Shows the program's info dialog: the version, the cloud's state and, in debug mode, a
 * highlighted marker and a memo of debug lines that a timer refreshes while a sync engine exists.
 * Typing D, B, G in order while the dialog holds the focus flips the debug flag kept in the data
 * module, and ApplyDebugMode then shows or hides the debug parts to match. ShowInfo writes the
 * cloud lines before running the dialog modally. The buttons and memos take no focus, so the keys
 * reach the dialog.
 */
#include "desktop/dialogs/forminfo.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/syncglue.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace hl {

namespace T = FormInfoTexts;

namespace {
    // Typed while the dialog has the focus; any other key starts again.
    constexpr std::array<int, 3> kDebugKeys { Qt::Key_D, Qt::Key_B, Qt::Key_G };
} // namespace

TFormInfo::TFormInfo(const TDesktopContext& context, TFormInfoDeps deps, QWidget* parent)
    : QDialog(parent)
    , fContext(context)
    , fDeps(std::move(deps))
{
    setObjectName(QStringLiteral("FormInfo"));
    setWindowTitle(T::Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The dialog itself must take the key presses of the sequence.
    setFocusPolicy(Qt::StrongFocus);

    auto* labels = new QLabel(T::ProgramLabels, this);
    auto* product = new QLabel(T::Product, this);
    QFont bold = product->font();
    bold.setBold(true);
    // The product name is set bold at one and a half times the label's font size.
    bold.setPointSizeF(bold.pointSizeF() * 1.5);
    product->setFont(bold);
    LabelVersion = new QLabel(this);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    auto* years = new QLabel(T::Years, this);
    auto* values = new QVBoxLayout;
    values->addWidget(product);
    values->addWidget(LabelVersion);
    values->addWidget(years);

    // The highlight behind "Debug Mode" makes the mode hard to miss.
    ShapeDebug = new QFrame(this);
    ShapeDebug->setObjectName(QStringLiteral("ShapeDebug"));
    ShapeDebug->setAutoFillBackground(true);
    QPalette pal = ShapeDebug->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
    ShapeDebug->setPalette(pal);
    LabelDebugMode = new QLabel(T::DebugMode, ShapeDebug);
    LabelDebugMode->setObjectName(QStringLiteral("LabelDebugMode"));
    auto* shapeLayout = new QHBoxLayout(ShapeDebug);
    shapeLayout->addWidget(LabelDebugMode);

    auto* contact = new QLabel(QStringLiteral("Horalog\nTime recording for small teams"), this);

    MemoCloud = new QPlainTextEdit(this);
    MemoCloud->setObjectName(QStringLiteral("MemoCloud"));
    MemoCloud->setReadOnly(true);
    MemoCloud->setMaximumHeight(60);
    MemoDebug = new QPlainTextEdit(this);
    MemoDebug->setObjectName(QStringLiteral("MemoDebug"));
    MemoDebug->setReadOnly(true);
    MemoDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The debug lines are read at the size the dialog opens with, not after dragging it larger.
    MemoDebug->setMinimumHeight(MemoDebug->fontMetrics().lineSpacing() * 14 + 2 * MemoDebug->frameWidth() + 8);
    // The memos show text; the keys of the sequence belong to the dialog.
    MemoCloud->setFocusPolicy(Qt::NoFocus);
    MemoDebug->setFocusPolicy(Qt::NoFocus);

    ButtonOk = new QPushButton(QStringLiteral("&Ok"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));
    // Help can be pressed only when a help callback was given.
    ButtonHelp->setEnabled(static_cast<bool>(fDeps.ShowHelp));
    // With no child able to take the focus, the dialog keeps it, and keyPressEvent sees every key.
    for (auto* b : { ButtonOk, ButtonHelp })
        b->setFocusPolicy(Qt::NoFocus);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (fDeps.ShowHelp)
            fDeps.ShowHelp(T::HelpTopic);
    });

    auto* top = new QHBoxLayout;
    top->addWidget(labels);
    top->addLayout(values, 1);
    top->addWidget(ShapeDebug);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(contact);
    layout->addWidget(MemoCloud);
    layout->addWidget(MemoDebug, 1);
    layout->addLayout(buttons);

    TimerDebugUpdate.setInterval(fDeps.DebugUpdateMs);
    connect(&TimerDebugUpdate, &QTimer::timeout, this, &TFormInfo::UpdateDebugInfo);
    // The dialog opens in whatever debug mode is already set.
    DebugModeStep = 0;
    ApplyDebugMode();
}

bool TFormInfo::EngineExists() const { return fDeps.Sync && fDeps.Sync->Engine(); }

void TFormInfo::ApplyDebugMode()
{
    const bool on = fContext.Stores.DataMain().DebugMode;
    LabelVersion->setText(on ? HoralogLongVersion() : HoralogShortVersion());
    ShapeDebug->setVisible(on);
    LabelDebugMode->setVisible(on);
    MemoDebug->setVisible(on);
    // Refreshing runs only while debug mode is on and an engine exists; otherwise the memo keeps
    // the one snapshot written below.
    if (on && EngineExists())
        TimerDebugUpdate.start();
    else
        TimerDebugUpdate.stop();
    if (on)
        UpdateDebugInfo();
}

void TFormInfo::PrepareInfo()
{
    if (fDeps.CancelHint)
        fDeps.CancelHint();
    TSyncGlue* sync = fDeps.Sync;
    // Without a sync glue, the line gets an empty state text.
    MemoCloud->appendPlainText(T::CloudLine.arg(sync ? sync->GetCloudStateStr() : QString()));
    // The signed-in user is shown only when the cloud is authorised.
    if (sync && sync->GetCloudState() == csAuthorized)
        MemoCloud->appendPlainText(T::SignedInLine.arg(sync->GetCloudUser()));
}

int TFormInfo::ShowInfo()
{
    PrepareInfo();
    return exec();
}

void TFormInfo::UpdateDebugInfo()
{
    TInfoSources s;
    s.ProgramFile = QCoreApplication::applicationFilePath();
    if (TSyncGlue* sync = fDeps.Sync) {
        s.StoredProjectID = sync->StoredFBID();
        s.Engine = sync->Engine();
        s.AccountKey = sync->AccountKey();
    }
    const QStringList lines = DebugInfoLines(fContext.Stores, s);
    // Updates are paused while the whole text is replaced, so the memo repaints once.
    MemoDebug->setUpdatesEnabled(false);
    MemoDebug->setPlainText(lines.join(QLatin1Char('\n')));
    MemoDebug->setUpdatesEnabled(true);
}

void TFormInfo::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Shift for a capital letter is part of typing it, not a wrong key.
    switch (key) {
    // Modifier keys go to QDialog without resetting the step.
    case Qt::Key_Shift:
    case Qt::Key_CapsLock:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        QDialog::keyPressEvent(event);
        return;
    default:
        break;
    }
    // DebugModeStep stays between 0 and 2, since it returns to 0 on reaching 3. Example: D, B, G
    // gives steps 1, 2, 3, and the mode flips. With D, D, the second D does not match B, so the
    // step resets and that D does not count as a new start.
    if (key == kDebugKeys[static_cast<std::size_t>(DebugModeStep)]) {
        ++DebugModeStep;
        if (DebugModeStep == static_cast<int>(kDebugKeys.size())) {
            DebugModeStep = 0;
            bool& mode = fContext.Stores.DataMain().DebugMode;
            mode = !mode;
            ApplyDebugMode();
        }
        // Keys of the sequence are taken here and never reach QDialog.
        return;
    }
    DebugModeStep = 0;
    // Any other key, such as Escape or Return, resets the sequence and goes on to QDialog's own
    // handling.
    QDialog::keyPressEvent(event);
}

} // namespace hl

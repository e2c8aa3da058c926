/*
 * A dialog that creates or edits a person: three tabs hold name, personal id and hatch pattern,
 * then address, then a working-time balance. New or Mutate loads the fields and runs the dialog
 * modally. Ok compares each field with its loaded value and writes the person only when something
 * changed or the person is new. Delete first walks the person's journal and expense entries
 * through a per-row prompt loop, and removes the person only when none was kept. Balances use
 * fixed point with kPerHour units per hour and are written in days, while TSaldoHoursBox keeps the
 * sign of a balance under one hour by showing "-0".
 */
#include "desktop/editors/formeditpers.h"

#include "core/clock.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/editorqueries.h"
#include "core/encodings.h"
#include "core/inputlimits.h"
#include "core/journal_texts.h"
#include "core/prompt.h"
#include "desktop/editors/deleteloop.h"
#include "desktop/editors/editorbuttons.h"
#include "desktop/editors/editorparts.h"
#include "desktop/views/calendargeometry.h"
#include "desktop/widgets/dateinput.h"
#include "desktop/widgets/nohelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace hl {

namespace {
    // Typing limits for the line edits. A longer stored text is not cut when it is loaded.
    constexpr int kNameMax = 64;
    constexpr int kIdMax = 16;
    constexpr int kCityMax = 103;
    constexpr int kTelMax = 24;
    // Up to this many characters after the ';' are taken as the phone when a stored address is
    // loaded.
    constexpr int kTelStored = 99;
    constexpr int kStreetMax = 128;
    // The number of hatch patterns offered, one combo item each.
    constexpr int kPatterns = 6;
    // The balance fixed point: one hour is 10000 units, so 30 minutes are 5000.
    constexpr std::int64_t kPerHour = 10000;

    // QPlainTextEdit gives '\n' breaks, so one separator is enough. Empty text gives an empty list
    // rather than [""].
    QStringList MemoLines(const QPlainTextEdit* memo)
    {
        const QString text = memo->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
} // namespace

// ---------------------------------------------------------------- balance hours

void TSaldoHoursBox::SetHours(int hours, bool negative)
{
    // Negative zero is only kept for 0 hours; a nonzero value carries its own sign.
    fNegZero = hours == 0 && negative;
    setValue(hours);
    // setValue(0) on a box already at 0 does not redraw the sign.
    lineEdit()->setText(textFromValue(hours));
}

void TSaldoHoursBox::stepBy(int steps)
{
    // Stepping with the arrows drops the negative zero, so stepping from -0 up and back down shows
    // "0".
    fNegZero = false;
    QSpinBox::stepBy(steps);
}

QString TSaldoHoursBox::textFromValue(int value) const
{
    if (value == 0 && fNegZero)
        return QStringLiteral("-0");
    return QString::number(value);
}

// The sign is taken from the typed text, so "-0" and a bare "-" both give 0 with the negative
// flag. textFromValue uses the flag only for 0.
int TSaldoHoursBox::valueFromText(const QString& text) const
{
    const QString t = text.trimmed();
    fNegZero = t.startsWith(QLatin1Char('-'));
    return t == QLatin1String("-") ? 0 : t.toInt();
}

// An empty text or a bare "-" is Intermediate while typing. A non-integer or any value outside the
// range is Invalid, so it cannot be typed.
QValidator::State TSaldoHoursBox::validate(QString& text, int&) const
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("-"))
        return QValidator::Intermediate;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        return QValidator::Invalid;
    return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
}

// ---------------------------------------------------------------- creation

TFormEditPers::TFormEditPers(IFormMainLink& formMain, const TDesktopContext& context, QWidget* parent)
    : QDialog(parent)
    , fFormMain(formMain)
    , fStores(context.Stores)
    , fPrompt(context.Prompt)
{
    setObjectName(QStringLiteral("FormEditPers"));
    setWindowTitle(formeditperstexts::Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    BuildForm();
}

QWidget* TFormEditPers::BuildGeneral()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabGeneral"));
    fEditFirstName = NamedLineEdit(page, "EditFirstName");
    LimitTyping(fEditFirstName, kNameMax);
    fEditLastName = NamedLineEdit(page, "EditLastName");
    LimitTyping(fEditLastName, kNameMax);
    fMaskEditAHV = NamedLineEdit(page, "MaskEditAHV");
    LimitTyping(fMaskEditAHV, kIdMax);
    fComboBoxStyle = new QComboBox(page);
    fComboBoxStyle->setObjectName(QStringLiteral("ComboBoxStyle"));
    // The icon size for the pattern samples, also used for each pixmap.
    const QSize sample(48, 14);
    fComboBoxStyle->setIconSize(sample);
    // The item index is the hatch index handed to HatchBrush. Loading maps a stored style back to
    // it with HatchIndex.
    for (int i = 0; i < kPatterns; ++i) {
        QPixmap pm(sample);
        pm.fill(Qt::white);
        QPainter p(&pm);
        p.fillRect(pm.rect(), QBrush(Qt::black, HatchBrush(i)));
        p.setPen(Qt::black);
        p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
        p.end();
        fComboBoxStyle->addItem(QIcon(pm), QString());
    }
    fLblSID = NamedLabel(page, "lblSID", QString());
    fEdtSID = NamedLineEdit(page, "edtSID");
    // The watcher is given a getter, so it always sees the current fPersSID, also after New or
    // Mutate.
    WatchSidField(fEdtSID, [this] { return fPersSID; });

    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("First Name:"), page), 0, 0);
    grid->addWidget(fEditFirstName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last Name:"), page), 1, 0);
    grid->addWidget(fEditLastName, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Personal Id:"), page), 2, 0);
    grid->addWidget(fMaskEditAHV, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Pattern:"), page), 3, 0);
    grid->addWidget(fComboBoxStyle, 3, 1);
    grid->addWidget(fLblSID, 4, 0);
    grid->addWidget(fEdtSID, 4, 1);
    return page;
}

QWidget* TFormEditPers::BuildAddress()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabAddress"));
    fMemoStreet = new QPlainTextEdit(page);
    fMemoStreet->setObjectName(QStringLiteral("MemoStreet"));
    fMemoStreet->setTabChangesFocus(true);
    fMemoStreet->setFixedHeight(fMemoStreet->fontMetrics().lineSpacing() * 3 + 10);
    // The limit is the larger of kStreetMax and the stored address's comma-text length. The cut
    // applies only while the memo has focus, so setPlainText in Mutate is never shortened.
    // Example: with a 150-character stored address, typing may reach 150.
    connect(fMemoStreet, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = fMemoStreet->toPlainText();
        // Typing stops at the limit; a longer stored address stays whole.
        if (text.size() > std::max<qsizetype>(kStreetMax, ListToCommaText(CommaTextToList(fAddress1)).size())
            && fMemoStreet->hasFocus())
            fMemoStreet->textCursor().deletePreviousChar();
    });
    fEditCity = NamedLineEdit(page, "EditCity");
    LimitTyping(fEditCity, kCityMax);
    fEditTel = NamedLineEdit(page, "EditTel");
    LimitTyping(fEditTel, kTelMax);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Street:"), page), 0, 0, Qt::AlignTop);
    grid->addWidget(fMemoStreet, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("City / P.C.:"), page), 1, 0);
    grid->addWidget(fEditCity, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Phone:"), page), 2, 0);
    grid->addWidget(fEditTel, 2, 1);
    return page;
}

QWidget* TFormEditPers::BuildWorkingTime()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabWorkingtime"));
    fStaticTextPens = NamedLabel(page, "StaticTextPens", QString());
    fCheckBoxBalanceForward = new QCheckBox(QStringLiteral("Time payment of the balance"), page);
    fCheckBoxBalanceForward->setObjectName(QStringLiteral("CheckBoxBalanceForward"));
    fDateTimePicker = new QDateEdit(page);
    fDateTimePicker->setObjectName(QStringLiteral("DateTimePicker"));
    SetUpDateEdit(fDateTimePicker);
    fEditSaldo = new TSaldoHoursBox(page);
    fEditSaldo->setObjectName(QStringLiteral("EditSaldo"));
    // The hours box carries the balance's sign; the minutes box is always 0–59.
    fEditSaldo->setRange(-kMaxSaldoHours, kMaxSaldoHours);
    fEditSaldoMin = new QSpinBox(page);
    fEditSaldoMin->setObjectName(QStringLiteral("EditSaldoMin"));
    fEditSaldoMin->setRange(0, 59);
    connect(fCheckBoxBalanceForward, &QCheckBox::toggled, this, [this] { EnableBalance(); });

    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Workload:"), page), 0, 0);
    grid->addWidget(fStaticTextPens, 0, 1, 1, 2);
    grid->addWidget(fCheckBoxBalanceForward, 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Date:"), page), 2, 0);
    grid->addWidget(fDateTimePicker, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Balance [hrs:min]:"), page), 3, 0);
    grid->addWidget(fEditSaldo, 3, 1);
    grid->addWidget(fEditSaldoMin, 3, 2);
    return page;
}

void TFormEditPers::BuildForm()
{
    fTabs = new QTabWidget(this);
    fTabs->setObjectName(QStringLiteral("PageControl"));
    fTabs->addTab(BuildGeneral(), QStringLiteral("General"));
    fTabs->addTab(BuildAddress(), QStringLiteral("Address"));
    fTabs->addTab(BuildWorkingTime(), QStringLiteral("Workingtime"));

    // Sort buttons move the person in the person order (see Shift).
    fSort.Create(this, TSortButtons::TKind::Person);
    const TEditorButtons b = MakeEditorButtons(this);
    fButtonHelp = b.Help;
    fButtonDel = b.Del;
    fButtonOk = b.Ok;
    fButtonCancel = b.Cancel;

    auto* sort = new QHBoxLayout;
    sort->addWidget(fSort.Label());
    sort->addWidget(fSort.Up());
    sort->addWidget(fSort.Down());
    sort->addStretch();
    auto* main = new QVBoxLayout(this);
    main->addWidget(fTabs);
    main->addLayout(sort);
    main->addWidget(b.Panel);

    connect(fSort.Up(), &QPushButton::clicked, this, [this] { Shift(false); });
    connect(fSort.Down(), &QPushButton::clicked, this, [this] { Shift(true); });
    // Ok and Delete are routed to this dialog's handlers; help uses fShowHelp with the person help
    // topic.
    ConnectEditorButtons(
        *this, b, [this] { ButtonOkClick(); }, [this] { ButtonDelClick(); }, &fShowHelp, formeditperstexts::HelpTopic);
    // Until SetHelpHandler is called, help is handled by NoHelpPages.
    KeepHelpHandler(fShowHelp, fButtonHelp, NoHelpPages(fPrompt));
    // Sets the balance controls' initial state from the unchecked box.
    EnableBalance();
}

void TFormEditPers::SetHelpHandler(std::function<void(const QString&)> showHelp)
{
    KeepHelpHandler(fShowHelp, fButtonHelp, std::move(showHelp));
}

// The label and SID field show only in debug mode. The SID is read-only while cloud sync runs.
void TFormEditPers::ShowSid()
{
    const bool debug = fStores.DataMain().DebugMode;
    fLblSID->setVisible(debug);
    fEdtSID->setVisible(debug);
    fLblSID->setText(QStringLiteral("PersId: %1, SID:").arg(fPersID));
    fEdtSID->setText(fPersSID);
    fEdtSID->setReadOnly(fFormMain.IsCloudSynchRunning());
}

// When the balance is off, date, hours and minutes are disabled and shown in the button colour.
void TFormEditPers::EnableBalance()
{
    const bool on = fCheckBoxBalanceForward->isChecked();
    for (QWidget* w : { static_cast<QWidget*>(fDateTimePicker), static_cast<QWidget*>(fEditSaldo),
             static_cast<QWidget*>(fEditSaldoMin) }) {
        w->setEnabled(on);
        SetInputColour(w, on ? QPalette::Base : QPalette::Button);
    }
}

// ---------------------------------------------------------------- opening

void TFormEditPers::New()
{
    // A free id comes first: if none can be had, the error is shown and the dialog never opens.
    TMasterData& md = fStores.Master();
    try {
        fPersID = md.GetFreePersId();
    } catch (const std::exception& e) {
        fPrompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
        return;
    }
    fPersSID = md.GenerateSID();
    fFirstName.clear();
    fLastName.clear();
    fID.clear();
    fAddress1.clear();
    fAddress2.clear();
    fCity.clear();
    fTel.clear();
    fStyle = 0;
    fSaldoDate = 0;
    fSaldoTime = 0;
    for (QLineEdit* e : { fEditFirstName, fEditLastName, fMaskEditAHV, fEditCity, fEditTel })
        SetEditText(e, QString());
    fMemoStreet->clear();
    fEditSaldo->SetHours(0, false);
    fEditSaldoMin->setValue(0);
    // With -1 no journal is consulted, so the proposed date is the first of the current month.
    fDateTimePicker->setDate(ProposedBalanceDate(-1));
    fComboBoxStyle->setCurrentIndex(0);
    fStaticTextPens->clear();
    ShowSid();
    // A new person has no delete button and no sort buttons.
    fButtonDel->setVisible(false);
    fSort.Hide();
    fModify = false;
    fShifted = false;
    fTabs->setCurrentIndex(0);
    fEditFirstName->setFocus();
    ShowModal();
}

void TFormEditPers::Mutate(const TPersonRow& person)
{
    fPersID = person.PersID;
    // A person without sync id (imported, older data) is handled by its id.
    fPersSID = person.SyncID;
    fFirstName = person.FirstName;
    fLastName = person.LastName;
    fID = person.ID;
    fAddress1 = person.Address1;
    fAddress2 = person.Address2;
    fStyle = person.Style;
    fSaldoDate = person.SaldoDate;
    fSaldoTime = person.SaldoTime;
    // The stored address line is "city;phone", split at the first ';'.
    const qsizetype semi = fAddress2.indexOf(QLatin1Char(';'));
    // Without ";" the whole text is the city, so an unchanged Ok keeps it.
    fCity = semi < 0 ? fAddress2 : fAddress2.left(semi);
    // Example: "Town;555 12" gives the city "Town" and the phone "555 12". The phone is at most
    // kTelStored characters.
    fTel = semi < 0 ? QString() : fAddress2.mid(semi + 1, kTelStored);
    ShowSid();

    SetEditText(fEditFirstName, fFirstName);
    SetEditText(fEditLastName, fLastName);
    SetEditText(fMaskEditAHV, fID);
    // The street is stored as comma text and shown one item per line.
    fMemoStreet->setPlainText(CommaTextToList(fAddress1).join(QLatin1Char('\n')));
    SetEditText(fEditCity, fCity);
    SetEditText(fEditTel, fTel);
    fComboBoxStyle->setCurrentIndex(HatchIndex(fStyle));
    fButtonDel->setVisible(true);
    // Delete is enabled only when the main form allows new entries.
    fButtonDel->setEnabled(fFormMain.NewEnabled());
    fStaticTextPens->setText(fStores.TargetTime().CalcPartPens(fPersID));

    // The balance counts as set when either its date or its time is nonzero.
    const bool balance = fSaldoDate != 0 || fSaldoTime != 0;
    fCheckBoxBalanceForward->setChecked(balance);
    // A stored date is shown when there is one. Otherwise the person's first journal day is
    // proposed, or the first of the month.
    fDateTimePicker->setDate(balance && fSaldoDate != 0 ? DayNoToQDate(fSaldoDate) : ProposedBalanceDate(fPersID));
    // The magnitude is turned into whole minutes, and the sign is handled apart. Example: -15000
    // gives 90 minutes, so -1 hour and 30 minutes. -5000 gives 30 minutes, so hours are 0 and the
    // box shows "-0" with 30.
    const std::int64_t minutes = std::llround(std::abs(static_cast<double>(fSaldoTime)) * 60.0 / kPerHour);
    const int hours = static_cast<int>(minutes / 60);
    fEditSaldo->SetHours(fSaldoTime < 0 ? -hours : hours, fSaldoTime < 0);
    fEditSaldoMin->setValue(static_cast<int>(minutes % 60));

    fSort.Show(fStores.Master(), fPersID);
    fModify = true;
    fShifted = false;
    fTabs->setCurrentIndex(0);
    fEditFirstName->setFocus();
    ShowModal();
}

void TFormEditPers::ShowModal() { ExecCentredOn(*this, fFormMain.Window()); }

// ---------------------------------------------------------------- order

void TFormEditPers::Shift(bool down)
{
    // fSort.Shift gives the person's new id, or nothing when no move was made.
    const std::optional<int> now = fSort.Shift(fStores, fPrompt, fPersID, fPersSID, down);
    if (!now)
        return;
    fPersID = *now;
    fLblSID->setText(QStringLiteral("PersId: %1, SID:").arg(fPersID));
    fShifted = true;
    Refresh();
}

// Runs the optional page refresh and, when the person page is shown, updates the main form's
// position there.
void TFormEditPers::Refresh()
{
    if (fRefreshPage)
        fRefreshPage();
    if (fFormMain.PersPageShown())
        fFormMain.ActualisePersPos();
}

void TFormEditPers::reject()
{
    // Cancel after a shift still calls SetPersOrder for the order that Shift changed.
    if (fShifted)
        fStores.Master().SetPersOrder();
    QDialog::reject();
}

// ---------------------------------------------------------------- Ok

std::int64_t TFormEditPers::Balance() const
{
    // Example: 2 hours 30 minutes, negative, give 2 × 10000 + round(30 × 10000 / 60) = 25000, so
    // -25000. The sign comes from the box's Negative(), which also covers "-0".
    if (!fCheckBoxBalanceForward->isChecked())
        return 0;
    const std::int64_t hours = std::abs(fEditSaldo->value());
    const std::int64_t value = hours * kPerHour + std::llround(fEditSaldoMin->value() * kPerHour / 60.0);
    return fEditSaldo->Negative() ? -value : value;
}

QDate TFormEditPers::ProposedBalanceDate(int persId) const
{
    // For a known person the first journal day is proposed, if there is one.
    if (persId >= 0)
        if (const std::optional<int> first = FirstJournalDay(fStores.DataMain().Db(), persId))
            return DayNoToQDate(*first);
    const QDate today = DayNoToQDate(fStores.DataMain().Clock().Today());
    // Example: any day of a month gives the first of that month.
    return QDate(today.year(), today.month(), 1);
}

void TFormEditPers::ButtonOkClick()
{
    // Blanks alone are no name: the person would stand blank in every list.
    if (fEditFirstName->text().trimmed().isEmpty()) {
        fTabs->setCurrentIndex(0);
        fPrompt.ShowMessage(formeditperstexts::NoName, TPromptKind::Warning);
        fEditFirstName->setFocus();
        return;
    }
    // The stored form joins city and phone with ";" and splits at the first
    // one: a ";" in the city would move its rest into the phone.
    if (fEditCity->text().contains(QLatin1Char(';'))) {
        fTabs->setCurrentWidget(fEditCity->parentWidget());
        fPrompt.ShowMessage(formeditperstexts::CitySeparator, TPromptKind::Error);
        fEditCity->setFocus();
        return;
    }
    TDataMain& dm = fStores.DataMain();
    bool changed = false;
    // The SID is taken from the field only in debug mode. A change on an existing person is logged
    // as a warning with the old and new SID.
    if (dm.DebugMode) {
        const QString sid = TrimmedText(fEdtSID->text());
        if (sid != fPersSID) {
            if (fModify)
                dm.Audit().AuditTrail(taUser, iWarning, formeditperstexts::SidChanged.arg(fPersSID, sid));
            fPersSID = sid;
            changed = true;
        }
    }
    // Stores the new text and flags a change only when it differs from the loaded one.
    auto take = [&changed](QString& loaded, const QString& now) {
        if (loaded != now) {
            loaded = now;
            changed = true;
        }
    };
    take(fFirstName, fEditFirstName->text());
    take(fLastName, fEditLastName->text());
    take(fID, fMaskEditAHV->text());
    // The style is taken only when the combo no longer shows the loaded style's index, or for a
    // new person. A stored style that HatchIndex maps to another index is then kept when
    // untouched.
    if (fComboBoxStyle->currentIndex() != HatchIndex(fStyle) || !fModify) {
        changed = changed || fStyle != fComboBoxStyle->currentIndex();
        fStyle = fComboBoxStyle->currentIndex();
    }
    // The stored texts stay as they are unless what they show was changed.
    const QStringList street = MemoLines(fMemoStreet);
    // The lists are compared rather than the texts, so a stored comma text that reads the same is
    // not rewritten.
    if (street != CommaTextToList(fAddress1))
        take(fAddress1, ListToCommaText(street));
    // A change to either part rejoins both as "city;phone".
    if (fEditCity->text() != fCity || fEditTel->text() != fTel)
        take(fAddress2, fEditCity->text() + QLatin1Char(';') + fEditTel->text());
    const std::int64_t saldo = Balance();
    // With the balance off, both date and time are stored as 0.
    const int saldoDate = fCheckBoxBalanceForward->isChecked() ? DateToDayNo(fDateTimePicker->date()) : 0;
    if (saldo != fSaldoTime || saldoDate != fSaldoDate) {
        fSaldoTime = saldo;
        fSaldoDate = saldoDate;
        changed = true;
    }

    // A new person is always written, even with no field changed.
    if (changed || !fModify) {
        // The audit message is cleared first, so a failure shows only this write's message.
        dm.Audit().SetLastAuditTrailMsg(QString());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The balance is written in days: divided by 24 × kPerHour. Example: 25000 gives about
        // 0.104 days, that is 2.5 hours.
        const bool ok = fStores.Master().InsertOrUpdatePersonel(fPersSID, fFirstName, fLastName, fID, fAddress1,
            fAddress2, fSaldoDate, static_cast<double>(fSaldoTime) / (24.0 * kPerHour), fStyle, fPersID,
            dm.CurrentUserName(), uaCloudSynch);
        QApplication::restoreOverrideCursor();
        if (!ok)
            fPrompt.ShowMessage(dm.Audit().LastAuditTrailMsg(), TPromptKind::Error);
        Refresh();
    } else if (fShifted) {
        fStores.Master().SetPersOrder();
    }
    // The dialog closes also after a failed write, once the message has been shown.
    accept();
}

// ---------------------------------------------------------------- Delete

void TFormEditPers::ButtonDelClick()
{
    TDataMain& dm = fStores.DataMain();
    TAuditTrail& audit = dm.Audit();
    // kRecordNotFound is the default message, for the case where a delete below sets none.
    audit.SetLastAuditTrailMsg(kRecordNotFound);
    // A person linked to a user is not deleted. The user is told and the dialog closes.
    if (const std::optional<QString> user = UserOfPerson(dm.Db(), fPersID)) {
        fPrompt.ShowMessage(formeditperstexts::UserLinked.arg(*user), TPromptKind::Error);
        accept();
        return;
    }
    const std::vector<TBooking> entries = JournalOfPerson(dm.Db(), fPersID);
    TJournalStore& journal = fStores.Journal();
    TDeleteLoop loop(fPrompt, audit);
    for (const TBooking& r : entries) {
        const QString q = formeditperstexts::DeleteQuestion.arg(
            formeditperstexts::JournalEntry, r.Text, jr::DateToStr(r.ActDate), r.CostName);
        // Row asks the question and runs the delete. False ends the loop.
        if (!loop.Row(q, [&] {
                return journal.DeleteFromJournal(fPersID, r.ActDate, r.StartTime, dm.CurrentUserName(), uaCloudSynch);
            }))
            break;
    }
    // Expenses are walked only when the journal pass was not aborted. ForgetAll clears what the
    // journal pass recorded before the expense pass.
    if (!loop.Aborted()) {
        loop.ReportFailure();
        loop.ForgetAll();
        const std::vector<TBooking> expenses = ExpensesOfPerson(dm.Db(), fPersID);
        for (const TBooking& r : expenses) {
            const QString q = formeditperstexts::DeleteQuestion.arg(
                formeditperstexts::ExpenseEntry, r.Text, jr::DateToStr(r.ActDate), r.CostName);
            if (!loop.Row(q, [&] {
                    return journal.DeleteExpense(
                        fPersID, r.CostId, r.Typ, r.BelegNo, r.ActDate, dm.CurrentUserName(), uaCloudSynch);
                }))
                break;
        }
    }
    // The journal and calendar are refreshed in every case, as some entries may already be gone.
    journal.RefreshJournal();
    fFormMain.DrawCalendar();
    if (loop.Aborted())
        return; // the dialog stays open; what was deleted stays deleted
    loop.ReportFailure();
    // The person is deleted only when no entry was kept. Otherwise the user is told which
    // collaborator still has entries.
    if (!loop.Kept()) {
        // The entries may be gone already: a refusal is told, not swallowed.
        if (!fStores.Master().DeletePersonel(fPersSID, dm.CurrentUserName(), uaCloudSynch, fPersID))
            fPrompt.ShowMessage(audit.LastAuditTrailMsg(), TPromptKind::Error);
    } else {
        fPrompt.ShowMessage(loop.KeptMessage(formeditperstexts::Collaborator,
                                (fEditFirstName->text() + QLatin1Char(' ') + fEditLastName->text()).trimmed()),
            TPromptKind::Information);
    }
    // The figures follow what was deleted, also when the person stays.
    Refresh();
    accept();
}

} // namespace hl

#include "desktop/mainwindow/formmain_gotodate.h"

#include "desktop/views/period.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace hl {

TFormGotoDate::TFormGotoDate(QWidget* parent)
    : QDialog(parent)
    , fDateEdit(new QDateEdit(this))
    , fOk(new QPushButton(QStringLiteral("&Ok"), this))
    , fCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("FormGotoDate"));
    setWindowTitle(QStringLiteral("Goto Date"));
    fDateEdit->setObjectName(QStringLiteral("DateEdit"));
    fDateEdit->setCalendarPopup(true);
    // Only dates whose periods the store and the views handle.
    fDateEdit->setDateRange(TPeriod::FirstHandledDate(), TPeriod::LastHandledDate());
    fOk->setObjectName(QStringLiteral("ButtonOk"));
    fOk->setDefault(true);
    fCancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(fOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Date:"), fDateEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(fOk);
    buttons->addWidget(fCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormGotoDate::SetDate(const QDate& date) { fDateEdit->setDate(date); }

QDate TFormGotoDate::PickedDate() const { return fDateEdit->date(); }

std::optional<QDate> TFormGotoDate::ShowForm(const QDate& today)
{
    SetDate(today);
    if (parentWidget()) {
        adjustSize();
        move(parentWidget()->window()->frameGeometry().center() - rect().center());
    }
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return PickedDate();
}

} // namespace hl

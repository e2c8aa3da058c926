#include "desktop/mainwindow/formmain_gotodate.h"

#include "desktop/views/period.h"
#include "desktop/widgets/dateinput.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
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
    // Only dates whose periods the store and the views handle.
    SetUpDateEdit(fDateEdit);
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
    // The window is as wide as its title with the title bar's buttons, so
    // that the caption is never cut.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    main->addItem(new QSpacerItem(MinimumTitleWidth(titleBar), 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

int TFormGotoDate::MinimumTitleWidth(int titleBarHeight) const
{
    QFont title = font();
    title.setBold(true);
    // Icon and three buttons beside the caption, and room for a wider title font.
    return QFontMetrics(title).horizontalAdvance(windowTitle()) * 5 / 4 + 4 * qMax(titleBarHeight, 24);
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

/*
 * Builds the page dialog's widgets and moves values between them and the referenced TPageSettings.
 * LoadFromPage copies the settings into the widgets at construction and again on each show, so
 * reopening the dialog after Cancel shows the stored values. Choosing landscape raises a right
 * margin of 10 or less to 11 and remembers the old value, and choosing portrait again puts it
 * back. Only Ok writes the widgets into the settings and saves them through the store; Cancel just
 * rejects.
 */
#include "reports/pagesetupdialog.h"

#include "reports/reporttexts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace hl {

namespace {

    // A sheet of paper in the given size, with a few lines of text on it.
    QPixmap PagePicture(int w, int h)
    {
        // The two spare pixels leave room for the outline's right and bottom edges, which drawRect
        // places at w and h. The transparent fill keeps the unused area invisible.
        QPixmap pm(w + 2, h + 2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(0, 0, w, h);
        p.setPen(Qt::gray);
        // Grey text lines are drawn every 4 pixels from y 6 while y stays below h - 4. For the
        // 42-high portrait picture that gives y 6, 10, …, 34, which is eight lines.
        for (int y = 6; y < h - 4; y += 4)
            p.drawLine(4, y, w - 4, y);
        return pm;
    }

    QSpinBox* MarginEdit(const char* name, QWidget* parent)
    {
        auto* edit = new QSpinBox(parent);
        edit->setObjectName(QString::fromLatin1(name));
        // setValue clamps to this range, so out-of-range values loaded from the settings are shown
        // clamped.
        edit->setRange(kMinMargin, kMaxMargin);
        return edit;
    }

} // namespace

TFormPageSet::TFormPageSet(TPageSettings& page, IControlStore& store, QWidget* parent)
    : QDialog(parent)
    , fPage(page)
    , fStore(store)
{
    setObjectName(QStringLiteral("FormPageSet"));
    setWindowTitle(RepTexts::PageFormat());

    auto* format = new QGroupBox(RepTexts::Format(), this);
    format->setObjectName(QStringLiteral("GroupBoxFormat"));
    ComboBoxPaper = new QComboBox(format);
    ComboBoxPaper->setObjectName(QStringLiteral("ComboBoxPaper"));
    ComboBoxPaper->addItems(RepTexts::PaperSizes());
    auto* paperLabel = new QLabel(RepTexts::PaperSize(), format);
    paperLabel->setBuddy(ComboBoxPaper);
    RadioButtonPortrait = new QRadioButton(RepTexts::Portrait(), format);
    RadioButtonPortrait->setObjectName(QStringLiteral("RadioButtonPortrait"));
    RadioButtonLandscape = new QRadioButton(RepTexts::Landscape(), format);
    RadioButtonLandscape->setObjectName(QStringLiteral("RadioButtonLandscape"));
    ImagePortrait = new QLabel(format);
    ImagePortrait->setObjectName(QStringLiteral("ImagePortrait"));
    ImagePortrait->setPixmap(PagePicture(30, 42));
    ImageLandscape = new QLabel(format);
    ImageLandscape->setObjectName(QStringLiteral("ImageLandscape"));
    ImageLandscape->setPixmap(PagePicture(42, 30));
    auto* formatLayout = new QVBoxLayout(format);
    auto* paperRow = new QHBoxLayout;
    paperRow->addWidget(paperLabel);
    paperRow->addWidget(ComboBoxPaper);
    formatLayout->addLayout(paperRow);
    auto* orientationRow = new QHBoxLayout;
    auto* radios = new QVBoxLayout;
    radios->addWidget(RadioButtonPortrait);
    radios->addWidget(RadioButtonLandscape);
    orientationRow->addLayout(radios);
    orientationRow->addWidget(ImagePortrait);
    orientationRow->addWidget(ImageLandscape);
    formatLayout->addLayout(orientationRow);

    auto* border = new QGroupBox(RepTexts::PageBorder(), this);
    border->setObjectName(QStringLiteral("GroupBoxBorder"));
    SpinEditTop = MarginEdit("SpinEditTop", border);
    SpinEditBottom = MarginEdit("SpinEditBottom", border);
    SpinEditLeft = MarginEdit("SpinEditLeft", border);
    SpinEditRight = MarginEdit("SpinEditRight", border);
    auto* borderLayout = new QFormLayout(border);
    borderLayout->addRow(RepTexts::Top(), SpinEditTop);
    borderLayout->addRow(RepTexts::Bottom(), SpinEditBottom);
    borderLayout->addRow(RepTexts::Left(), SpinEditLeft);
    borderLayout->addRow(RepTexts::Right(), SpinEditRight);

    auto* ok = new QPushButton(RepTexts::Ok(), this);
    ok->setObjectName(QStringLiteral("ButtonOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(RepTexts::Cancel(), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* main = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    groups->addWidget(format);
    groups->addWidget(border);
    main->addLayout(groups);
    main->addLayout(buttons);

    // Connected to clicked rather than toggled, so the margin adjustment runs only on a user's
    // click and not on the setChecked calls in LoadFromPage.
    connect(RadioButtonPortrait, &QRadioButton::clicked, this, &TFormPageSet::RadioButtonPortraitClick);
    connect(RadioButtonLandscape, &QRadioButton::clicked, this, &TFormPageSet::RadioButtonLandscapeClick);
    connect(ok, &QPushButton::clicked, this, &TFormPageSet::ButtonOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs after the connections, but setChecked does not emit clicked, so loading never triggers
    // the landscape margin rule.
    LoadFromPage();
}

void TFormPageSet::showEvent(QShowEvent* event)
{
    // Reloading on every show discards widget edits left from a cancelled earlier showing.
    LoadFromPage();
    QDialog::showEvent(event);
}

void TFormPageSet::LoadFromPage()
{
    // Only psLetter selects the second entry; every other stored size shows the first.
    ComboBoxPaper->setCurrentIndex(fPage.PaperSize == psLetter ? 1 : 0);
    SpinEditTop->setValue(fPage.Tw);
    SpinEditBottom->setValue(fPage.Bw);
    SpinEditLeft->setValue(fPage.Lw);
    SpinEditRight->setValue(fPage.Rw);
    RadioButtonPortrait->setChecked(fPage.OrientationHoch);
    RadioButtonLandscape->setChecked(!fPage.OrientationHoch);
    // Cleared so that a portrait click right after loading restores nothing.
    fRememberedRight = -1;
    ShowOrientationPicture();
}

void TFormPageSet::ShowOrientationPicture()
{
    ImagePortrait->setVisible(RadioButtonPortrait->isChecked());
    ImageLandscape->setVisible(RadioButtonLandscape->isChecked());
}

void TFormPageSet::RadioButtonLandscapeClick()
{
    // Example: a right margin of 8 is remembered and set to 11, and a later portrait click sets it
    // back to 8. A margin of 15 stays, and the memory is cleared. Clicking landscape a second time
    // sees the raised 11, which also clears the memory, so portrait then keeps 11.
    if (SpinEditRight->value() <= 10) {
        fRememberedRight = SpinEditRight->value();
        SpinEditRight->setValue(11);
    } else {
        fRememberedRight = -1;
    }
    ShowOrientationPicture();
}

void TFormPageSet::RadioButtonPortraitClick()
{
    // The test is for a value above zero, so a remembered margin of 0 is not restored.
    if (fRememberedRight > 0)
        SpinEditRight->setValue(fRememberedRight);
    ShowOrientationPicture();
}

void TFormPageSet::ButtonOkClick()
{
    fPage.Tw = SpinEditTop->value();
    fPage.Bw = SpinEditBottom->value();
    fPage.Lw = SpinEditLeft->value();
    fPage.Rw = SpinEditRight->value();
    // The combo box index is stored directly as the paper size.
    fPage.PaperSize = ComboBoxPaper->currentIndex();
    fPage.OrientationHoch = RadioButtonPortrait->isChecked();
    // All fields are assigned before Save, so the stored record is complete. accept then closes
    // the dialog with the Accepted result.
    fPage.Save(fStore);
    accept();
}

} // namespace hl

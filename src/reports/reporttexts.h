/*
 * Each function in hl::RepTexts returns one fixed English text built with QStringLiteral, so every
 * call yields its own QString and no global is shared. Texts holding %1 need QString::arg before
 * display. The list functions return their choices in a fixed order, so reordering a list changes
 * which text a given index yields.
 */
#pragma once
// Every text that the reports and the page dialog show or record.

#include <QString>
#include <QStringList>

namespace hl::RepTexts {

// The %1 placeholder is for the failure detail; left unfilled it shows literally.
inline QString LogoLoadFailed() { return QStringLiteral("Load of logo failed: %1"); }

// Report names (footer and document title)
inline QString CostCenterPrint() { return QStringLiteral("Cost Center Print"); }
// TFormRepPerson::ReportName returns this text.
inline QString PersonnelPrint() { return QStringLiteral("Personnel Print"); }

// Column headers
inline QString ColDate() { return QStringLiteral("Date"); }
inline QString ColFrom() { return QStringLiteral("From"); }
// The leading space is part of the header text as it stands.
inline QString ColTo() { return QStringLiteral(" To"); }
inline QString ColPersonnel() { return QStringLiteral("Personnel"); }
// The personnel report uses this as the header of its name column.
inline QString ColCostCenter() { return QStringLiteral("Cost Center"); }
inline QString ColRemark() { return QStringLiteral("Remark"); }
// The trailing space is part of the header text as it stands.
inline QString ColTime() { return QStringLiteral("Time "); }
inline QString ColCat() { return QStringLiteral("Cat."); }
inline QString Total() { return QStringLiteral("Total"); }

// Titles and filters
inline QString Journal() { return QStringLiteral("Journal"); }
// From and To carry spaces on both sides because the working-time report joins title, From, date,
// To and date with no other separator.
inline QString From() { return QStringLiteral(" from "); }
inline QString To() { return QStringLiteral(" to "); }
// Callers append the filter text or exception message directly, with no space between.
inline QString ErrorIn() { return QStringLiteral("Error in:"); }

// Budget block
inline QString Budget() { return QStringLiteral("Budget:"); }
// The overrun, under-budget and usage labels end in a colon for a following value; the compliant
// label stands alone.
inline QString BudgetOverrun() { return QStringLiteral("budget overrun:"); }
inline QString BudgetCompliant() { return QStringLiteral("budget compliant"); }
inline QString UnderBudget() { return QStringLiteral("under budget:"); }
inline QString BudgetUsage() { return QStringLiteral("budget usage:"); }

// Page dialog
inline QString PageFormat() { return QStringLiteral("Page Format"); }
inline QString Format() { return QStringLiteral("Format"); }
inline QString PaperSize() { return QStringLiteral("Paper size:"); }
// Index 0 is A4 and index 1 is Letter.
inline QStringList PaperSizes() { return { QStringLiteral("A4"), QStringLiteral("Letter") }; }
inline QString Portrait() { return QStringLiteral("Portrait"); }
inline QString Landscape() { return QStringLiteral("Landscape"); }
inline QString PageBorder() { return QStringLiteral("Page Border in mm"); }
inline QString Top() { return QStringLiteral("Top:"); }
inline QString Bottom() { return QStringLiteral("Bottom:"); }
inline QString Left() { return QStringLiteral("Left:"); }
inline QString Right() { return QStringLiteral("Right:"); }
// The ampersand marks the button's mnemonic letter in Qt.
inline QString Ok() { return QStringLiteral("&Ok"); }
inline QString Cancel() { return QStringLiteral("Cancel"); }

// Choices of the settings dialog's print page
inline QStringList HeaderLayoutNames()
{
    // Six layouts, each naming the logo position first and the text position second.
    return { QStringLiteral("Logo left, Text center"), QStringLiteral("Logo left, Text right"),
        QStringLiteral("Logo right, Text left"), QStringLiteral("Logo right, Text center"),
        QStringLiteral("Logo center, Text left"), QStringLiteral("Logo center, Text right") };
}
inline QStringList LayoutStyleNames()
{
    // Six style names in a fixed order.
    return { QStringLiteral("Horalog Light"), QStringLiteral("Horalog Classic"), QStringLiteral("Standard"),
        QStringLiteral("Light"), QStringLiteral("Modern"), QStringLiteral("Blue") };
}
inline QStringList ColumnWidthNames()
{
    // Five widths, ordered from smallest to largest.
    return { QStringLiteral("extra small"), QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large"),
        QStringLiteral("extra large") };
}

} // namespace hl::RepTexts

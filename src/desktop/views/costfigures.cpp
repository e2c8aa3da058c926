/*
 * Turns booked hours into the rows, pie slots and budget texts of the cost-centre and personnel
 * pages. Both figure builders first sum Time100Min per person or per cost centre. They then put a
 * total row at index 0, filled in only at the end, and add one row and one slot for each entry
 * with a positive sum. A slot's GridRow points back at the row it belongs to.
 */
#include "desktop/views/costfigures.h"

#include "core/encodings.h"
#include "desktop/views/calendargeometry.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace hl {

QString SliceLabel(const QString& name)
{
    // Names of up to 8 characters stay on one line; "Day Shift" has 9 characters and so becomes
    // two lines.
    if (name.size() <= 8)
        return name;
    QString label = name;
    label.replace(QLatin1Char(' '), QLatin1Char('\n'));
    return label;
}

TPageFigures CostCentreFigures(
    const std::vector<TPersonRow>& persons, const std::vector<THoursRow>& hours, const std::vector<int>& costIds)
{
    // Hours on cost centres outside the node are ignored, and a cost id listed twice still counts
    // its hours once.
    const QSet<int> inNode(costIds.begin(), costIds.end());
    QHash<int, std::int64_t> perPerson;
    for (const THoursRow& h : hours)
        if (inNode.contains(h.CostId))
            perPerson[h.PersId] += h.Time100Min;

    TPageFigures f;
    f.Rows.push_back({ CostPageTexts::TotalHours, 0 });
    // Six slots per person: each pattern 0..5 owns as many slots as there are persons, so every
    // person with hours finds a free one.
    std::vector<TPieSlot> slots(6 * persons.size());
    int highest = -1;
    for (const TPersonRow& p : persons) {
        const std::int64_t sum = perPerson.value(p.PersID);
        // Persons without positive hours get neither a row nor a slot.
        if (sum <= 0)
            continue;
        const QString name = p.FirstName + QLatin1Char(' ') + p.LastName;
        f.Rows.push_back({ name, sum });
        f.Total += sum;
        // A style of 6 or more takes its pattern's slots too, never beyond the table.
        for (size_t slot = static_cast<size_t>(HatchIndex(std::max(0, p.Style))); slot < slots.size(); slot += 6) {
            if (slots[slot].Filled)
                continue;
            // GridRow is the row just pushed; on this page every slice gets the same light grey.
            slots[slot] = { true, SliceLabel(name), sum, static_cast<int>(f.Rows.size()) - 1, QColor(220, 220, 220) };
            highest = std::max(highest, static_cast<int>(slot));
            break;
        }
    }
    // The total is known only after every person has been added.
    f.Rows[0].Time100Min = f.Total;
    // Unused slots after the highest one are dropped; when no slot was used, highest stays -1 and
    // the table ends up empty.
    slots.resize(static_cast<size_t>(highest + 1));
    f.Slots = std::move(slots);
    return f;
}

TPageFigures PersonnelFigures(
    int persId, const std::vector<TCostCentreInfo>& costs, const std::vector<THoursRow>& hours)
{
    QHash<int, std::int64_t> perCost;
    for (const THoursRow& h : hours)
        if (h.PersId == persId)
            perCost[h.CostId] += h.Time100Min;
    TPageFigures f;
    f.Rows.push_back({ CostPageTexts::TotalHours, 0 });
    for (const TCostCentreInfo& c : costs) {
        const std::int64_t sum = perCost.value(c.CostId);
        if (sum <= 0)
            continue;
        // A nested cost centre's row shows its group path and name joined by a slash, while its
        // slice shows the bare name.
        f.Rows.push_back({ c.Path.isEmpty() ? c.Name : c.Path + QLatin1Char('/') + c.Name, sum });
        f.Slots.push_back({ true, SliceLabel(c.Name), sum, static_cast<int>(f.Rows.size()) - 1,
            QColor(StoredColourToRgb(c.Colour)) });
        f.Total += sum;
    }
    f.Rows[0].Time100Min = f.Total;
    return f;
}

TBudgetFigures BudgetFigures(std::int64_t budgetHours, std::int64_t total, bool industrial)
{
    TBudgetFigures b;
    // Without a positive budget nothing is shown and every text stays empty.
    if (budgetHours <= 0)
        return b;
    b.Shown = true;
    b.BudgetText = CostPageTexts::Budget;
    b.BudgetValue = Time100MinToStr(industrial, budgetHours) + QLatin1Char(' ');
    const std::int64_t diff = budgetHours - total;
    b.Sign = diff > 0 ? 1 : diff < 0 ? -1 : 0;
    // Only the compliant caption has no colon of its own, so one is appended here.
    b.DiffCaption = b.Sign > 0 ? CostPageTexts::UnderBudget
        : b.Sign < 0           ? CostPageTexts::Overrun
                               : CostPageTexts::Compliant + QLatin1Char(':');
    b.DiffValue = Time100MinToStr(industrial, diff < 0 ? -diff : diff) + QLatin1Char(' ');
    // Rounded to one decimal: a total of 1234 on a budget of 1000 gives 1234 per mille, shown as
    // "123.4 %".
    const double percent
        = std::nearbyint(static_cast<double>(total) / static_cast<double>(budgetHours) * 1000.0) / 10.0;
    b.Percent = QString::number(percent) + QStringLiteral(" %");
    return b;
}

} // namespace hl

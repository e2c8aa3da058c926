#include "reports/reportsettingssection.h"

namespace hl {

TReportSettingsSection::TReportSettingsSection(
    TReportSettings& layout, TProgramSettings& program, IControlStore& store, IAuditTrail& audit)
    : fLayout(layout)
    , fProgram(program)
    , fStore(store)
    , fAudit(audit)
{
    fProgram.SetReportSection(this);
}

TReportSettingsSection::~TReportSettingsSection() { fProgram.SetReportSection(nullptr); }

void TReportSettingsSection::LoadSection()
{
    fLayout.Load(fStore, fAudit);
    TakeProgramOptions();
}

void TReportSettingsSection::SaveSection()
{
    fLayout.Save(fStore);
    // The settings dialog changes them on the program settings before saving.
    TakeProgramOptions();
}

void TReportSettingsSection::TakeProgramOptions()
{
    // The options belong to the program settings, which read them first.
    fLayout.UseWorkCat = fProgram.UseWorkCat;
    fLayout.UseLongCName = fProgram.UseLongCName;
    fLayout.UseExpRefNo = fProgram.UseExpRefNo;
    fLayout.UseExpCalc = fProgram.UseExpCalc;
    fLayout.MainCurrency = fProgram.MainCurrency;
}

} // namespace hl

#pragma once
// Ties the report layout to the program settings: loaded and saved with them,
// and following their two options that the reports use.

#include "core/settings.h"
#include "reports/reportsettings.h"

namespace hl {

class IAuditTrail;

class TReportSettingsSection : public ISettingsSection {
public:
    // Registers itself with program; layout receives the values.
    TReportSettingsSection(
        TReportSettings& layout, TProgramSettings& program, IControlStore& store, IAuditTrail& audit);
    ~TReportSettingsSection() override;

    void LoadSection() override;
    void SaveSection() override;

private:
    void TakeProgramOptions();

    TReportSettings& fLayout;
    TProgramSettings& fProgram;
    IControlStore& fStore;
    IAuditTrail& fAudit;
};

} // namespace hl

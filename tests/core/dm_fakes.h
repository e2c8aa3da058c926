#pragma once
// Fakes used by the data-module tests: settings that count their reloads.

#include "core/controlif.h"

namespace hl::test {

class TCountingSettings : public ISettingsReload {
public:
    void LoadIni() override { ++Loads; }
    int Loads = 0;
};

} // namespace hl::test

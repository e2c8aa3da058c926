#pragma once
// A start of the program in a test: the ini file names the database folder
// (and whatever else the test writes into it first), and a data module with
// all its stores opens that database as the program's own start does, with
// no wizard to ask for another one.

#include "core/datamain.h"
#include "core/datastores.h"
#include "platform/inifile.h"
#include "support/fakes.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace hl::test {

class TNoWizardUI : public IDataMainUI {
public:
    std::unique_ptr<IDatabaseWizard> CreateDatabaseWizard() override { return nullptr; }
    void HideLoginWindow() override { }
    void ShowLoginWindow() override { }
};

class TProgramStart {
public:
    // iniValues go into the ini file before the start; DBSLPath is dbFolder.
    TProgramStart(const QString& iniFile, const QString& dbFolder, const IClock& clock,
        const QList<QPair<QString, QString>>& iniValues = {})
        : Ini(iniFile)
    {
        Ini.WriteString(QStringLiteral("DBSLPath"), dbFolder);
        for (const auto& [key, value] : iniValues)
            Ini.WriteString(key, value);
        TDataMainDeps d;
        d.Clock = &clock;
        d.Prompt = &Prompt;
        d.UI = &UI;
        d.Service = &Service;
        d.Ini = &Ini;
        d.WindowsUser = QStringLiteral("tester");
        DM = std::make_unique<TDataMain>(d);
        Stores = std::make_unique<TDataStores>(*DM);
        DM->DataMainCreate();
    }
    ~TProgramStart()
    {
        Stores.reset();
        DM.reset();
    }
    TProgramStart(const TProgramStart&) = delete;
    TProgramStart& operator=(const TProgramStart&) = delete;

    TIniFile Ini;
    TScriptedPrompt Prompt;
    TNoWizardUI UI;
    TServiceRunner Service;
    std::unique_ptr<TDataMain> DM;
    std::unique_ptr<TDataStores> Stores;
};

} // namespace hl::test

#include "support/demodb.h"

#include "service/dbcreate.h"

#include <QDir>

#include <stdexcept>

namespace hl::test {

namespace {
class TNoWizardUI : public IDataMainUI {
public:
    std::unique_ptr<IDatabaseWizard> CreateDatabaseWizard() override { return nullptr; }
    void HideLoginWindow() override {}
    void ShowLoginWindow() override {}
};
} // namespace

TDemoData::TDemoData(const QDateTime& now, bool withDemo)
    : Clock(now), fFolder(fDir.filePath(QStringLiteral("data"))),
      fIni(fDir.filePath(QStringLiteral("config/Horalog.ini")))
{
    if (!fDir.isValid())
        throw std::runtime_error("no temporary folder");
    QDir().mkpath(fFolder);
    InstallDatabaseFile(DBFile(), withDemo, Clock);
    fIni.WriteString(QStringLiteral("DBSLPath"), fFolder);
    fService = std::make_unique<TServiceRunner>();
    fUI = std::make_unique<TNoWizardUI>();
    TDataMainDeps d;
    d.Clock = &Clock;
    d.Prompt = &Prompt;
    d.UI = fUI.get();
    d.Service = fService.get();
    d.Ini = &fIni;
    d.WindowsUser = QStringLiteral("tester");
    fDM = std::make_unique<TDataMain>(d);
    fStores = std::make_unique<TDataStores>(*fDM);
    fDM->DataMainCreate();
    if (fDM->ApplicationTerminated)
        throw std::runtime_error(("demo database did not open: " + Prompt.Messages.join(QLatin1Char('\n'))).toStdString());
}

TDemoData::~TDemoData()
{
    fStores.reset();
    fDM.reset();
}

} // namespace hl::test

#pragma once
// A demo database made by the service program's creation code, opened by a
// real data module with all its stores, for tests of windows and views.

#include "core/datastores.h"
#include "platform/inifile.h"
#include "support/fakes.h"

#include <QTemporaryDir>

#include <memory>

namespace hl::test {

class TDemoData {
public:
    // The demo week starts on the Monday of clock's day.
    explicit TDemoData(const QDateTime& now = QDateTime(QDate(2026, 3, 18), QTime(9, 0)), bool withDemo = true);
    ~TDemoData();

    QString Folder() const { return fFolder; }
    QString DBFile() const { return fFolder + QStringLiteral("/Horalog.sdb"); }
    TDataMain& DM() { return *fDM; }
    TDataStores& Stores() { return *fStores; }
    TIniFile& Ini() { return fIni; }

    TFixedClock Clock;
    TScriptedPrompt Prompt;

private:
    QTemporaryDir fDir;
    QString fFolder;
    TIniFile fIni;
    std::unique_ptr<TServiceRunner> fService;
    std::unique_ptr<IDataMainUI> fUI;
    std::unique_ptr<TDataMain> fDM;
    std::unique_ptr<TDataStores> fStores;
};

} // namespace hl::test

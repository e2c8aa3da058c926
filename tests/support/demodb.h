#pragma once
// A demo database made by the service program's creation code, opened by a
// real data module with all its stores, for tests of windows and views.

#include "support/programstart.h"

#include <QTemporaryDir>

#include <memory>

namespace hl::test {

class TDemoData {
public:
    // The demo week starts on the Monday of clock's day.
    explicit TDemoData(const QDateTime& now = QDateTime(QDate(2026, 3, 18), QTime(9, 0)), bool withDemo = true);

    QString Folder() const { return fFolder; }
    QString DBFile() const { return fFolder + QStringLiteral("/Horalog.sdb"); }
    TDataMain& DM() { return *fStart->DM; }
    TDataStores& Stores() { return *fStart->Stores; }
    TIniFile& Ini() { return fStart->Ini; }

    TFixedClock Clock;

private:
    QTemporaryDir fDir;
    QString fFolder;
    std::unique_ptr<TProgramStart> fStart;

public:
    TScriptedPrompt& Prompt;
};

} // namespace hl::test

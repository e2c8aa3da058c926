// libFuzzer target of the import of journal and expense lines. An input is
// the file; its length picks the separator (even: a ".csv" file, odd: tabs)
// and its bytes, taken in turn, answer the questions. The import runs against
// a fresh in-memory database with one person, two cost centres and one
// category; afterwards every journal row must hold a positive duration of
// at most a day that equals end minus start, and every expense a type and a
// real parameter that every installation takes.
#include "core/audittrail.h"
#include "core/clock.h"
#include "core/costtree.h"
#include "core/db.h"
#include "core/importer.h"
#include "core/importstore.h"
#include "core/inputlimits.h"
#include "core/journal.h"
#include "core/masterdata.h"
#include "core/md_common.h"
#include "core/schema.h"

#include <QLocale>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class TBytePrompt : public hl::IPrompt {
public:
    explicit TBytePrompt(const QByteArray& bytes)
        : fBytes(bytes)
    {
    }
    void ShowMessage(const QString&, hl::TPromptKind) override { }
    hl::TPromptAnswer Question(const QString&, const QList<hl::TPromptAnswer>& buttons, hl::TPromptKind) override
    {
        return buttons.value(Next() % buttons.size());
    }
    bool InputQuery(const QString&, const QString&, QString& value) override
    {
        value = QString::number(Next());
        return Next() % 2 == 0;
    }

private:
    int Next() { return fBytes.isEmpty() ? 0 : static_cast<unsigned char>(fBytes.at(fPos++ % fBytes.size())); }
    QByteArray fBytes;
    qsizetype fPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace hl;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TDatabase db;
    db.open(QStringLiteral(":memory:"), TDatabase::OpenMode::ReadWriteCreate);
    CreateSchema(db);
    db.execScript(QStringLiteral(
        "INSERT INTO Pers (PersID, FirstName, LastName, Style) VALUES (1, 'Anna', 'Berg', 0);"
        "INSERT INTO CostGrp (GroupID, GroupName, Parent) VALUES (1, 'Group', NULL);"
        "INSERT INTO Cost (CostId, CostName, Color, GroupID) VALUES (1, 'Alpha', 0, 0), (2, 'Beta', 0, 1);"
        "INSERT INTO Cat (CatId, CatText, ShortText) VALUES (1, 'Meeting', 'MT');"));
    TAuditTrail audit(db, TSystemClock::Instance());
    TMasterDataContext ctx(db, audit, TSystemClock::Instance());
    TCostTree tree(ctx);
    TMasterData md(ctx, tree);
    TJournalStore journal(db, audit, md, nullptr, nullptr, nullptr, TSystemClock::Instance());
    TImportStore store(ctx, journal, md, tree, QStringLiteral("fuzz"));
    TBytePrompt prompt(input);
    TImporter importer(store, prompt, QLocale(QStringLiteral("en_US")), 2026);
    importer.Run(size % 2 == 0 ? QStringLiteral("f.csv") : QStringLiteral("f.txt"), input);

    TStatement st(db, QStringLiteral("SELECT StartTime, EndTime, Time100Min FROM Journal"));
    while (st.step()) {
        const int start = st.integer(0);
        const int end = st.integer(1) == 0 ? kUnitsPerDay : st.integer(1);
        const int time = st.integer(2);
        if (time <= 0 || time > kUnitsPerDay || time != end - start)
            std::abort();
    }
    // What another installation would refuse to take is never stored.
    TStatement ex(db, QStringLiteral("SELECT Typ, Param3 FROM Expense"));
    while (ex.step())
        if (ex.integer(0) < 0 || ex.integer(0) >= kExpenseTypes || !ExpenseFactorFits(ex.real(1)))
            std::abort();
    return 0;
}

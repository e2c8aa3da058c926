#pragma once
// The master data the import and the export tests start from: two persons
// (one with umlauts), a cost centre folder, a cost centre outside it and one
// inside, and one category, all with their SIDs; amounts with two decimals;
// and the journal store over them.

#include "core/encodings.h"
#include "core/journal.h"
#include "core/md_fixture.h"

#include <memory>

namespace hl::test {

class SmallBookTest : public MdTest {
protected:
    void SetUp() override
    {
        MdTest::SetUp();
        SetCurrencyDecimalsOverride(2);
        AddPers(1, QStringLiteral("Anna"), QStringLiteral("Berg"), QStringLiteral("SP1"));
        AddPers(2, QStringLiteral(u"Jürgen"), QStringLiteral(u"Müller"), QStringLiteral("SP2"));
        AddGroup(1, QStringLiteral("Group"), std::nullopt, QStringLiteral("SG1"));
        AddCost(1, QStringLiteral("Alpha"), 0, 0, QStringLiteral("SC1"));
        AddCost(2, QStringLiteral("Beta"), 1, 0, QStringLiteral("SC2"));
        AddCat(1, QStringLiteral("MT"), QStringLiteral("Meeting"), QStringLiteral("SK1"));
        AddOwnMasterData();
        md.SetPersOrder();
        journal = std::make_unique<TJournalStore>(db, audit, md, &outbox, &mainWindow, &delayed, clock);
    }
    void TearDown() override
    {
        journal.reset();
        SetCurrencyDecimalsOverride(-1);
        MdTest::TearDown();
    }
    // A test's own records, in the database before the stores read it.
    virtual void AddOwnMasterData() { }

    std::unique_ptr<TJournalStore> journal;
};

} // namespace hl::test

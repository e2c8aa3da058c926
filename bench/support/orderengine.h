#pragma once
// The tests' scripted engine with the real order rule: every local change is
// noted as the real engine notes it (at its commit, and again when sent), and
// its document comes back, committed by the cloud, as soon as it is sent. So
// what the order rule keeps per unsent change is part of what is measured.

#include "core/syncorder.h"
// The scripted engine of the tests.
#include "../../tests/support/fakeengine.h"

namespace hl::bench {

class TOrderedEngine : public test::TFakeEngine {
public:
    TOrderedEngine()
    {
        ConfirmAtOnce = true;
        GivesIds = true;
    }

    void NoteLocalChange(const TSyncPayload& cmd) override
    {
        if (!cmd.DocID.isEmpty())
            Order.NoteLocal(cmd, Receiver != nullptr && !cmd.SentBefore);
    }

    void SendCommand(const TSyncPayload& cmd) override
    {
        NoteLocalChange(cmd);
        TFakeEngine::SendCommand(cmd);
        // Commit times a millisecond apart, in days.
        fCommitUtc += 1.0 / 86400000.0;
        Order.Returned(cmd, TChangeVersion { fCommitUtc, cmd.DocID });
    }

    TChangeOrder Order;

private:
    TDateTime fCommitUtc = 46000;
};

} // namespace hl::bench

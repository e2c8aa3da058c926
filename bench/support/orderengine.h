#pragma once
// The tests' scripted engine with the real order rule: every local change is
// noted as the real engine notes it (at its commit, and again when sent), and
// its document comes back, committed by the cloud, as soon as it is sent. So
// what the order rule keeps per unsent change is part of what is measured.
// Like the real engine, it lets the order forget the versions that can no
// longer be overtaken as its documents come back. Its document ids are the
// real engine's, made as it makes them.

#include "core/syncorder.h"
#include "sync/syncdeploy.h"
#include "sync/syncdoc.h"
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

    QString NewDocumentID() override
    {
        fLastId = NextSyncID(fLastId);
        return fLastId;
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
        // Its echo, decoded as the engine decodes a received document.
        if (const std::optional<TSyncChange> echo = DecodeChange(cmd))
            Order.Returned(*echo, TChangeVersion { fCommitUtc, cmd.DocID });
        // The engine forgets every so many received documents what lies
        // two subscription margins before its watermark.
        if (++fSincePrune >= kPruneEvery) {
            fSincePrune = 0;
            Order.ForgetBefore(fCommitUtc - 2.0 * TCloudSynchTiming().SubscribeMarginMs / 86400000.0);
        }
    }

    TChangeOrder Order;

private:
    static constexpr int kPruneEvery = 256;
    TDateTime fCommitUtc = 46000;
    QString fLastId;
    int fSincePrune = 0;
};

} // namespace hl::bench

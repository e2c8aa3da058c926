// Speed of the listen channel's parser on a large first sync: one message of
// many document changes (as the service sends a whole result set), arriving
// in network-sized chunks. The time should grow with the message's length,
// not with its square.

#include "cloud/firestorelisten.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

namespace hl {
namespace {

    // Counts what arrives, doing no more than a subscriber's filter would.
    class TCountingSink : public IFSChannelSink {
    public:
        int Changes = 0;
        int Errors = 0;
        void KeepAlive() override { }
        void CloseRequested() override { }
        void ResumeToken(const QString&) override { }
        void DocumentChanged(const TJsonNode&, const std::vector<quint32>&) override { ++Changes; }
        void DocumentDeleted(const QString&, TDateTime, const std::vector<quint32>&) override { }
        void TargetReset(const std::vector<quint32>&) override { }
        void TargetCurrent(const std::vector<quint32>&, TDateTime) override { }
        void TokenExpired() override { }
        void ReportError(const QString&) override { ++Errors; }
        void PendingDocumentChanges(bool) override { }
    };

    // One framed message of n document changes of about 300 characters each.
    QByteArray Message(int n)
    {
        QString batch = QStringLiteral("[");
        for (int i = 1; i <= n; ++i) {
            if (i > 1)
                batch += u',';
            batch += QStringLiteral("[%1,[{\"documentChange\":{\"document\":{\"name\":\"projects/p/databases/(default)/"
                                    "documents/licenses/-acc/syncs/doc%1\",\"fields\":{\"v\":{\"stringValue\":"
                                    "\"value %1\"},\"n\":{\"integerValue\":\"%1\"}},\"createTime\":"
                                    "\"2026-01-01T00:00:00.000001Z\",\"updateTime\":\"2026-01-01T00:00:00.000002Z\"},"
                                    "\"targetIds\":[2]}}]]")
                         .arg(i);
        }
        batch += u']';
        return QByteArray::number(batch.size()) + '\n' + batch.toUtf8();
    }

    void BM_ListenParserOneLargeMessage(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        const QByteArray message = Message(n);
        constexpr qsizetype kChunk = 16384;
        for (auto _ : state) {
            TCountingSink sink;
            TFSChannelParser parser(sink);
            for (qsizetype at = 0; at < message.size(); at += kChunk)
                parser.ReceiveBytes(message.mid(at, kChunk));
            if (sink.Changes != n || sink.Errors != 0)
                state.SkipWithError("not every change arrived");
        }
        state.SetItemsProcessed(state.iterations() * n);
        state.SetBytesProcessed(state.iterations() * message.size());
    }
    BENCHMARK(BM_ListenParserOneLargeMessage)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hl

// The parser runs only while an application runs (it stops for a closing one).
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

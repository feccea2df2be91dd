// Saving a long conversation, as the chat does after every prompt: how long the UI thread is
// held by one save of 5,000 and of 50,000 mixed entries (the call itself, and the longest stall
// of the event loop until the file is in place, seen by a 1 ms timer), and the time until the
// file is in place. Then ten saves asked for at once, of which only the newest is written.
//   scripts/bench.sh conversation_save_bench

#include "core/wait_for.h"
#include "features/agent/conversation_store.h"
#include "support/mixed_entries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Tavrin;
using namespace Tavrin::Agent;

namespace {

struct Measure
{
    double call = 0;     // ms in save() before it first waits
    double stall = 0;    // longest ms between two ticks of a 1 ms timer
    double complete = 0; // ms until the file is in place
};

Measure saveOnce(ConversationStore& store, const QString& root, const SavedConversation& saved)
{
    Measure measure;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&measure, &sinceTick] {
        measure.stall = std::max(measure.stall, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    QElapsedTimer total;
    total.start();
    sinceTick.start();
    ticker.start();
    auto saving = store.save(root, saved);
    measure.call = double(total.nsecsElapsed()) / 1e6;
    waitForTask(std::move(saving));
    measure.complete = double(total.nsecsElapsed()) / 1e6;
    return measure;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    const QString appData = home.filePath(QStringLiteral("data"));
    ConversationStore store([appData] { return appData; });
    const QString root = home.filePath(QStringLiteral("projeto"));

    for (const int count : {5'000, 50'000}) {
        const SavedConversation saved{mixedEntries(count), {}};
        std::vector<Measure> runs;
        for (int run = 0; run < 5; ++run)
            runs.push_back(saveOnce(store, root, saved));
        std::sort(runs.begin(), runs.end(),
                  [](const Measure& a, const Measure& b) { return a.complete < b.complete; });
        const Measure& median = runs[runs.size() / 2];
        std::printf("%6d entries (%.1f MB): UI thread in the call %.2f ms, longest stall %.2f ms; "
                    "file in place after %.1f ms (median of 5)\n",
                    count, double(QFileInfo(store.filePath(root)).size()) / (1024 * 1024),
                    median.call, median.stall, median.complete);
    }

    const SavedConversation saved{mixedEntries(50'000), {}};
    QElapsedTimer burst;
    burst.start();
    std::vector<QCoro::Task<>> saves;
    for (int i = 0; i < 10; ++i)
        saves.push_back(store.save(root, saved));
    for (QCoro::Task<>& save : saves)
        waitForTask(std::move(save));
    std::printf("10 saves of 50,000 entries asked for at once: all done after %.1f ms\n",
                double(burst.nsecsElapsed()) / 1e6);
    return 0;
}

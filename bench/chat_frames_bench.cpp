// Frame times of the chat window while a reply streams into a long conversation: a folder whose
// saved conversation holds 5,000 mixed entries is opened in the real window, and a reply streams
// into it at 1,000 deltas a second from an in-process model. Every 16 ms the program lays out
// what is waiting and repaints the window, and times that (the work one frame costs); it also
// records the longest stretch the event loop was busy, and the resident memory. Further runs
// stream hostile replies: 1 MB of prose and one line of 200,000 characters; last, a diff card
// of 50,000 lines is shown whole.
//   scripts/bench.sh chat_frames_bench            (offscreen, or under Xvfb: xvfb-run -a ...)

#include "container.h"
#include "features/agent/chat_controller.h"
#include "features/agent/conversation_store.h"
#include "features/agent/ui/approval_cards.h"
#include "features/agent/ui/chat_view.h"
#include "features/agent/ui/transcript_view.h"
#include "features/ai/ai_provider.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "support/in_memory_preferences.h"
#include "support/mixed_entries.h"
#include "support/in_memory_secure_store.h"
#include "theme/ui/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Tavrin;
using namespace Tavrin::Agent;

namespace {

// Streams the pieces one per millisecond, then the usage and the end.
class TimedStream : public Ai::ChatStream
{
public:
    explicit TimedStream(QStringList pieces) : _pieces(std::move(pieces)) {}

protected:
    // The event loop drives everything after this call: each timeout sends one piece. A timeout
    // missed while the UI thread is busy is not made up later, so a slow layout lowers the delta
    // rate instead of bunching pieces together.
    void begin() override
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] { tick(); });
        _timer.start();
    }
    // Stopping the timer is enough, since tick() is the only place that delivers.
    void abort() override { _timer.stop(); }

private:
    void tick()
    {
        if (_next < _pieces.size()) {
            // A false result from deliver() ends the stream at once: neither the remaining pieces
            // nor the closing events are sent.
            if (!deliver(Ai::TextDelta{_pieces[_next++]}))
                _timer.stop();
            return;
        }
        // Stopped before the closing events, so they go out once; ChatDone follows only if the
        // usage report was accepted.
        _timer.stop();
        Ai::Usage usage;
        usage.cost = 0.001;
        if (deliver(Ai::UsageReport{usage}))
            deliver(Ai::ChatDone{});
    }

    QStringList _pieces;
    qsizetype _next = 0;
    QTimer _timer;
};

// Answers every chat() in-process, ignoring the request and replaying what pieces holds at that
// moment. The stream keeps its own copy, so new pieces can be set between prompts without touching
// an earlier reply.
class TimedProvider : public Ai::AiProvider
{
public:
    QStringList pieces;
    std::unique_ptr<Ai::ChatStream> chat(Ai::ChatRequest) const override
    {
        return std::make_unique<TimedStream>(pieces);
    }
    QCoro::Task<Ai::AiBalance> balance() const override
    {
        Ai::AiBalance balance;
        balance.source = Ai::BalanceSource::account;
        balance.remaining = 10;
        co_return balance;
    }
};

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   204800 kB" loses its six-character label, is trimmed and split at
    // the space, which leaves 204800. Without such a line the result is 0.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    // On an empty list the size() - 1 below would wrap around to a huge index.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: with 100 values, p = 0.5 gives 49.5 + 0.5 = 50, and p = 0.99 gives 98.01 +
    // 0.5, cut to index 98. p = 1.0 lands on the last value, so report() uses it for the maximum.
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

struct Run
{
    std::vector<double> frames; // ms of layout plus repaint per frame
    double longestBusy = 0;     // ms the event loop could not turn while the reply streamed
    double longestAfter = 0;    // the same from the reply's end to the prompt's end (saving)
    int deltas = 0;
};

// Streams one reply and measures until the prompt has ended.
Run stream(QWidget& window, ChatController& chat, TranscriptView* transcript,
           TimedProvider& provider, QStringList pieces)
{
    provider.pieces = std::move(pieces);
    Run run;
    // Counts the pieces handed to the provider, code fences included, not the deltas that arrived.
    run.deltas = int(provider.pieces.size());
    QElapsedTimer clock;
    clock.start();
    // Shared by both timers: the probe measures its gap from this mark, and the frame timer moves
    // it forward.
    qint64 lastTurn = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The gap includes the probe's own 1 ms interval, so an idle loop reads about 1 ms, not 0.
        // It is filed by the status at the moment the probe fires, so a stall goes whole to the
        // phase in which it ended.
        const double busy = (now - lastTurn) / 1e6;
        // Once the model is done the prompt saves the whole conversation; counted apart.
        if (chat.state().status == ChatStatus::writing)
            run.longestBusy = std::max(run.longestBusy, busy);
        else
            run.longestAfter = std::max(run.longestAfter, busy);
        lastTurn = now;
    });
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    frame.setInterval(16);
    QObject::connect(&frame, &QTimer::timeout, &frame, [&] {
        QElapsedTimer work;
        work.start();
        transcript->layoutNow();
        // repaint() paints before it returns; update() would only queue the paint and leave it
        // outside this clock.
        window.repaint();
        run.frames.push_back(work.nsecsElapsed() / 1e6);
        // Moves the mark past this frame's work, so the probe does not count again the layout and
        // paint already recorded in frames.
        lastTurn = clock.nsecsElapsed();
    });
    probe.start();
    frame.start();
    bool ended = false;
    // The lambda object is gone once this statement ends, while the coroutine is still suspended
    // in send(). Captures would dangle, so both references are passed as parameters, which live in
    // the coroutine's own frame.
    [](ChatController& chat, bool& ended) -> QCoro::Task<> {
        co_await chat.send(QStringLiteral("continue"), Ai::ModelTier::medio);
        ended = true;
    }(chat, ended);
    // The probe's timer keeps waking this wait, so the flag is checked soon after it is set.
    // Leaving earlier would destroy ended while the coroutine still has to write to it.
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return run;
}

void report(const char* name, const Run& run)
{
    std::printf("%-34s deltas %6d  frames %5zu  median %6.2f ms  p99 %6.2f ms  max %6.2f ms  "
                "longest busy %6.2f ms (%.0f ms while saving)\n",
                name, run.deltas, run.frames.size(), percentile(run.frames, 0.5),
                percentile(run.frames, 0.99), percentile(run.frames, 1.0), run.longestBusy,
                run.longestAfter);
}

// In every 400 pieces, number 200 opens a code block and number 380 closes it, with 179 pieces of
// code between. Counts of 3000 and 1000 both stop at i % 400 == 199, so neither reply ends inside
// an open block.
QStringList replyPieces(int count, const QString& piece)
{
    QStringList pieces;
    for (int i = 0; i < count; ++i)
        pieces.append(i % 400 == 200 ? QStringLiteral("\n\n```js\n")
                                     : (i % 400 == 380 ? QStringLiteral("\n```\n\n") : piece));
    return pieces;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable must be set
    // before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Theme::loadFonts();
    Theme::AppTheme::instance().apply(Theme::ThemeMode::dark);
    const long startKb = residentKb();

    QTemporaryDir home;
    const QString project = home.filePath(QStringLiteral("projeto"));
    QDir().mkpath(project);
    const QString appData = home.filePath(QStringLiteral("data"));
    {
        // Written before the container exists and under the same data directory it is given below,
        // so opening the project finds the conversation on disk.
        ConversationStore store([appData] { return appData; });
        QCoro::waitFor(store.save(project, SavedConversation{mixedEntries(5000), {}}));
    }
    // Shared with the factory below, which returns this same object whatever its argument, so
    // stream() can change the pieces the chat will receive.
    auto provider = std::make_shared<TimedProvider>();
    ContainerOverrides overrides;
    overrides.preferences = std::make_unique<Testing::InMemoryPreferences>();
    auto secrets = std::make_unique<Testing::InMemorySecureStore>();
    secrets->entries.insert(QStringLiteral("openrouter_api_key"), QStringLiteral("sk-bench"));
    overrides.secureStore = std::move(secrets);
    overrides.appDataDirectory = [appData] {
        return appData;
    };
    overrides.documentsDirectory = [&home] {
        return home.path();
    };
    overrides.providerFactory = [provider](const QString&) {
        return provider;
    };
    Container container(std::move(overrides));

    Window::AppWindow window(container);
    window.resize(1280, 860);
    window.show();
    ChatController& chat = container.chatProvider();
    const auto open = [&](const QString& folder, qsizetype entries) {
        QElapsedTimer opening;
        opening.start();
        container.workspaceProvider().open(folder);
        // The folder must match as well as the count: with entries at 0 the size test holds from
        // the start and would not show that the switch has happened.
        while (chat.folder() != folder || chat.state().entries.size() < entries ||
               !window.findChild<ChatView*>())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Handles what is still queued before the first time is taken, so that work counts as
        // loading and not as layout.
        QCoreApplication::processEvents();
        const double loaded = opening.nsecsElapsed() / 1e6;
        TranscriptView* view = window.findChild<ChatView*>()->transcript();
        QElapsedTimer drawing;
        drawing.start();
        view->layoutNow();
        window.repaint();
        std::printf("opened a conversation of %lld entries: %.1f ms to the restored state, then "
                    "%.1f ms to lay out and paint; %lld item widgets\n",
                    static_cast<long long>(entries), loaded, drawing.nsecsElapsed() / 1e6,
                    static_cast<long long>(view->liveItemCount()));
        return view;
    };
    const QString empty = home.filePath(QStringLiteral("vazio"));
    QDir().mkpath(empty);
    // An empty folder goes first, so the chat view already exists when the long conversation is
    // timed.
    open(empty, 0);
    TranscriptView* transcript = open(project, 5000);
    const long openKb = residentKb();
    std::printf("resident %ld MB (%ld MB before the window)\n", openKb / 1024, startKb / 1024);

    report("5,000 entries, 1,000 deltas/s",
           stream(window, chat, transcript, *provider,
                  replyPieces(3000, QStringLiteral("mais um pedaço "))));
    // Each piece is 8 x 128 = 1,024 characters, so 1,000 of them make about 1 MB.
    report("1 MB reply", stream(window, chat, transcript, *provider,
                                replyPieces(1000, QStringLiteral("palavra ").repeated(128))));
    // 2,000 pieces of 100 characters with no line break among them, so the line grows with every
    // delta.
    report("one 200,000-character line", stream(window, chat, transcript, *provider,
                                                QStringList(2000, QString(100, QLatin1Char('x')))));
    std::printf("resident after streaming: %ld MB\n", residentKb() / 1024);

    {
        QList<DiffLine> diff;
        for (int i = 1; i <= 50000; ++i)
            diff.append(DiffLine{i % 2 ? DiffOp::added : DiffOp::same,
                                 QStringLiteral("linha %1 do arquivo grande").arg(i), i, i});
        ItemContext context{chat, {}, {}};
        // The same key as the entry's first field below; the two must agree for the card to be
        // shown whole.
        context.expanded.insert(QStringLiteral("big"), true);
        QWidget host;
        host.resize(800, 860);
        host.show();
        QElapsedTimer work;
        work.start();
        // On the stack although it has a parent: declared after host, it is destroyed first and
        // takes itself off host's list of children, so it is not deleted twice.
        DiffCard card(context, &host);
        card.setEntry(EditEntry{QStringLiteral("big"), QStringLiteral("grande.txt"), false, diff,
                                ApprovalStatus::accepted});
        // Shifted up by 400,000 pixels, so the 860-pixel host looks at a stretch deep inside the
        // card and not at its top.
        card.setGeometry(0, -400000, 780, card.heightForWidth(780));
        card.show();
        host.repaint();
        std::printf("a 50,000-line diff card built, laid out and painted in %.1f ms\n",
                    work.nsecsElapsed() / 1e6);
    }
    return 0;
}

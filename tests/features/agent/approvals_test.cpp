/*
 * Checks the approval cards that hold up a prompt until the user answers. Asking shows a card,
 * reports that the chat waits, and suspends the caller until an answer, a refusal or an
 * abandonment resumes it. Edits can be accepted in advance by the setting or for the rest of one
 * prompt; commands cannot. The tests record each callback as a line of text, so the order of
 * events is checked as well as the result.
 */
#include "core/wait_for.h"
#include "features/agent/approvals.h"
#include "support/qt_printers.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace Tavrin::Agent {
namespace {

// A chat that records what the cards made of it.
struct RecordingChat
{
    QString idOf(const ChatEntry& card)
    {
        if (const auto* edit = std::get_if<EditEntry>(&card))
            return edit->id + ' ' + toString(edit->status);
        if (const auto* command = std::get_if<CommandEntry>(&card))
            return command->id + ' ' + toString(command->status);
        return {};
    }

    // Both fields are declared before approvals because its callbacks use them: members are
    // destroyed in reverse order, so the fields outlive it.
    bool autoAccept = false;
    QStringList events;
    Approvals approvals{{
        [this](ChatEntry card) { events << "show " + idOf(card); },
        [this](const QString& id, ApprovalStatus status) {
            events << "status " + id + ' ' + toString(status);
        },
        [this](bool waiting) { events << (waiting ? "waiting" : "goes on"); },
        [this] { return autoAccept; },
    }};

    // Asks, lets `answer` act once the card shows, and waits for the prompt to go on. A card
    // still waiting after that is refused, so a wrong wait fails instead of hanging.
    bool ask(bool command, const std::function<void(Approvals&)>& answer)
    {
        // The zero timer fires only once waitForTask runs the event loop, after `answer` has
        // acted. If the card is already answered, the refusal finds nothing waiting and adds no
        // event.
        const auto refuseTheRest = [this] {
            QTimer::singleShot(0, &approvals, [this] { approvals.refuseWaiting(); });
        };
        if (command) {
            // A QCoro task starts running when it is called, so the card is already shown when
            // `answer` gets its turn.
            QCoro::Task<bool> task = approvals.askCommand(QStringLiteral("npm test"));
            answer(approvals);
            refuseTheRest();
            return waitForTask(std::move(task));
        }
        QCoro::Task<std::optional<QString>> task =
            approvals.askEdit(EditProposal{QStringLiteral("a.txt"), false, {}});
        answer(approvals);
        refuseTheRest();
        // An accepted edit yields its card id and a refused one yields nothing, so having a value
        // is the answer.
        const std::optional<QString> id = waitForTask(std::move(task));
        EXPECT_TRUE(!id || id->startsWith('e'));
        return id.has_value();
    }
};

TEST(Approvals, ACardWaitsForItsAnswerUnlessEditsAreAcceptedInAdvance)
{
    struct Case
    {
        const char* label;
        bool command;
        bool autoAccept;
        std::function<void(Approvals&)> answer;
        bool accepted;
        QStringList events;
    };
    const auto nothing = [](Approvals&) {};
    // Each case gets a new chat, so its first card is e0 or c0. An edit accepted in advance
    // produces a single event and never waits. An abandoned card ends its events at "waiting": no
    // status change and no "goes on" follow.
    const Case cases[] = {
        {"edit accepted", false, false, [](Approvals& a) { a.resolve("e0", true); }, true,
         {"show e0 pending", "waiting", "status e0 accepted", "goes on"}},
        {"edit refused", false, false, [](Approvals& a) { a.resolve("e0", false); }, false,
         {"show e0 pending", "waiting", "status e0 rejected", "goes on"}},
        {"edits accepted in advance by the setting", false, true, nothing, true,
         {"show e0 accepted"}},
        {"commands ask even with the setting", true, true,
         [](Approvals& a) { a.resolve("c0", true); }, true,
         {"show c0 pending", "waiting", "status c0 accepted", "goes on"}},
        {"a stop refuses the waiting card", true, false, [](Approvals& a) { a.refuseWaiting(); },
         false, {"show c0 pending", "waiting", "status c0 rejected", "goes on"}},
        {"the first answer counts", false, false,
         [](Approvals& a) {
             // Only the first call has an effect; the two later ones find no waiting card and
             // leave no events.
             a.resolve("e0", true);
             a.resolve("e0", false);
             a.refuseWaiting();
         },
         true, {"show e0 pending", "waiting", "status e0 accepted", "goes on"}},
        {"an answer for another card changes nothing", true, false,
         [](Approvals& a) {
             // The whole id must match: e0 has the right number but the wrong letter, and c1 the
             // wrong number. Only c0 answers this card.
             a.resolve("e0", true);
             a.resolve("c1", true);
             a.resolve("c0", false);
         },
         false, {"show c0 pending", "waiting", "status c0 rejected", "goes on"}},
        {"an abandoned card resumes refused and touches nothing", false, false,
         [](Approvals& a) { a.abandonAll(); }, false, {"show e0 pending", "waiting"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingChat chat;
        chat.autoAccept = c.autoAccept;
        EXPECT_EQ(chat.ask(c.command, c.answer), c.accepted);
        EXPECT_EQ(chat.events, c.events);
        EXPECT_TRUE(chat.approvals.waiting().isEmpty());
    }
}

TEST(Approvals, AcceptAllLastsForTheRestOfThePrompt)
{
    RecordingChat chat;
    // Accepting all also answers the card that is waiting now. Edits and commands share one
    // counter, so the cards of this test are e0, e1, c2 and e3.
    EXPECT_TRUE(chat.ask(false, [](Approvals& a) {
        EXPECT_EQ(a.waiting(), QStringList{"e0"});
        a.acceptAllEdits("e0");
    }));
    EXPECT_TRUE(chat.ask(false, [](Approvals&) {}));
    EXPECT_EQ(chat.events.last(), "show e1 accepted");
    // Commands are never accepted in advance.
    EXPECT_FALSE(chat.ask(true, [](Approvals& a) { a.resolve("c2", false); }));

    // A new prompt ends the acceptance in advance, but the card numbers go on.
    chat.approvals.startPrompt();
    chat.events.clear();
    EXPECT_FALSE(chat.ask(false, [](Approvals& a) { a.resolve("e3", false); }));
    EXPECT_EQ(chat.events,
              (QStringList{"show e3 pending", "waiting", "status e3 rejected", "goes on"}));
}

TEST(Approvals, CardIdsAreNeverSharedWithRestoredCards)
{
    struct Case
    {
        const char* label;
        QList<ChatEntry> restored;
        const char* next;
    };
    // The next number is one above the highest restored one, whatever its letter: e4, c7 and e2
    // give c8.
    const Case cases[] = {
        {"nothing restored", {}, "c0"},
        {"after the highest, edit or command",
         {EditEntry{"e4"}, CommandEntry{"c7"}, EditEntry{"e2"}, UserEntry{"oi"}}, "c8"},
        {"ids that are not numbered take nothing", {EditEntry{"ex"}, CommandEntry{""}}, "c0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingChat chat;
        chat.approvals.reserveIdsOf(c.restored);
        chat.ask(true, [](Approvals& a) { a.refuseWaiting(); });
        EXPECT_EQ(chat.events.first(), QStringLiteral("show %1 pending").arg(c.next));
    }

    RecordingChat chat;
    // The first call makes 5 the next number. The second would need only 2, so it must change
    // nothing.
    chat.approvals.reserveIdsOf({EditEntry{"e4"}});
    chat.approvals.reserveIdsOf({EditEntry{"e1"}});
    chat.autoAccept = true;
    chat.ask(false, [](Approvals&) {});
    EXPECT_EQ(chat.events, QStringList{"show e5 accepted"}) << "a lower id lowers nothing";
}

} // namespace
} // namespace Tavrin::Agent

/*
 * Sets one status at a time and compares isBusy() with a table in which thinking, writing, working
 * and waiting are busy, the rest not.
 */
#include "features/agent/chat_state.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

TEST(ChatState, BusyWhileAPromptRunsOrWaitsForTheUser)
{
    const std::pair<ChatStatus, bool> cases[] = {
        {ChatStatus::idle, false},    {ChatStatus::thinking, true}, {ChatStatus::writing, true},
        {ChatStatus::working, true},  {ChatStatus::waiting, true},  {ChatStatus::done, false},
        {ChatStatus::stopped, false}, {ChatStatus::failed, false},
    };
    for (const auto& [status, busy] : cases) {
        ChatState state;
        state.status = status;
        // The status name in the message tells which row failed.
        EXPECT_EQ(state.isBusy(), busy) << toString(status).toStdString();
    }
}

} // namespace
} // namespace Tavrin::Agent

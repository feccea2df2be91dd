#include "features/agent/chat_texts.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

ChatState working(ToolKind kind, int count, const QString& target = QStringLiteral("app.js"))
{
    ChatState state;
    state.status = ChatStatus::working;
    state.activity = ToolActivity{kind, target};
    state.activityCount = count;
    return state;
}

TEST(StatusText, TellsWhatTheAgentIsDoing)
{
    ChatState done;
    done.status = ChatStatus::done;
    ChatState failed;
    failed.status = ChatStatus::failed;
    failed.error = ChatError::noCredits;
    ChatState noActivity;
    noActivity.status = ChatStatus::working;
    struct Case
    {
        ChatState state;
        bool cloud;
        QString text;
    };
    const Case cases[] = {
        {ChatState{}, false, ""},
        {working(ToolKind::read, 3), false, "Lendo 3 arquivos…"},
        {working(ToolKind::read, 1), false, "Lendo app.js…"},
        {working(ToolKind::search, 1, "TODO"), false, "Buscando “TODO”…"},
        {working(ToolKind::edit, 2), false, "Editando 2 arquivos…"},
        {noActivity, false, "Trabalhando…"},
        {done, false, QStringLiteral("Pronto · US$") + QChar(0x00A0) + "0,00"},
        {failed, true, "Seu saldo acabou. Compre créditos para continuar."},
        {failed, false, "Seus créditos acabaram. Adicione créditos para continuar."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusText(c.state, c.cloud), c.text);
}

TEST(ActivityText, NamesTheTargetAndMarksFailures)
{
    EXPECT_EQ(activityText(ActivityEntry{ToolKind::read, "a.js", false}), "Leu a.js");
    EXPECT_EQ(activityText(ActivityEntry{ToolKind::command, "rm x", true}), "Rodar comando (falhou)");
    EXPECT_EQ(activityText(ActivityEntry{ToolKind::unknown, "fly", true}), "fly (falhou)");
}

} // namespace
} // namespace Tavrin::Agent

/*
 * Compares the Portuguese texts built from chat state with exact strings. The first half feeds a
 * ChatState and a cloud flag to statusText(), which describes what is happening now; the second
 * feeds finished ActivityEntry values to activityText(), which describes what was done. Since
 * whole strings are compared, a change of wording, punctuation or spacing in the texts has to be
 * made here too.
 */
#include "features/agent/chat_texts.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

// The count decides the wording for read and edit: above one the text gives the number and drops
// the target, at one it names the target.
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
    const auto plain = [](ChatStatus status) {
        ChatState state;
        state.status = status;
        return state;
    };
    // An empty error stands for a failure without a known cause, which must read the same as
    // ChatError::other.
    const auto failure = [](std::optional<ChatError> error) {
        ChatState state;
        state.status = ChatStatus::failed;
        state.error = error;
        return state;
    };
    struct Case
    {
        ChatState state;
        bool cloud;
        QString text;
    };
    // The cloud flag matters in the two noCredits rows, where the same state gives different
    // advice. The price after "Pronto" is joined to its currency by a no-break space, U+00A0, so
    // an ordinary space would fail the comparison. Targets such as "a%1b.txt" and "%2 @ %1" look
    // like QString::arg() placeholders and must come out unchanged; substituting into text that
    // already holds the target would corrupt them.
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
        {plain(ChatStatus::thinking), false, "Pensando…"},
        {plain(ChatStatus::writing), false, "Escrevendo…"},
        {plain(ChatStatus::waiting), false, "Aguardando sua aprovação…"},
        {plain(ChatStatus::stopped), false, "Parado"},
        {working(ToolKind::list, 1), false, "Olhando os arquivos…"},
        {working(ToolKind::edit, 1), false, "Editando app.js…"},
        {working(ToolKind::create, 1, "novo.js"), false, "Criando novo.js…"},
        {working(ToolKind::read, 1, "a%1b.txt"), false, "Lendo a%1b.txt…"},
        {working(ToolKind::search, 1, "%2 @ %1"), false, "Buscando “%2 @ %1”…"},
        {working(ToolKind::command, 1), false, "Rodando comando…"},
        {working(ToolKind::browser, 1), false, "Abrindo no navegador…"},
        {working(ToolKind::unknown, 1), false, "Trabalhando…"},
        {failure(ChatError::auth), false, "Sua conexão com a IA expirou. Conecte de novo."},
        {failure(ChatError::rateLimit), false,
         "Muitos pedidos seguidos. Espere um pouco e tente de novo."},
        {failure(ChatError::network), false, "Sem internet ou a IA não respondeu."},
        {failure(ChatError::tooManySteps), false,
         "A tarefa ficou longa demais e parou. Peça de novo em partes menores."},
        {failure(ChatError::freeUnavailable), false,
         "Os modelos grátis estão ocupados ou no limite de hoje. Tente daqui a pouco ou "
         "adicione créditos."},
        {failure(ChatError::other), false, "A IA não conseguiu responder. Tente de novo."},
        {failure(std::nullopt), false, "A IA não conseguiu responder. Tente de novo."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusText(c.state, c.cloud), c.text);
}

TEST(ActivityText, NamesTheTargetAndMarksFailures)
{
    // Success uses the past tense ("Leu"), failure the infinitive plus "(falhou)". A command's own
    // text is left out, while an unknown tool shows its target as the whole name.
    EXPECT_EQ(activityText(ActivityEntry{ToolKind::read, "a.js", false}), "Leu a.js");
    EXPECT_EQ(activityText(ActivityEntry{ToolKind::command, "rm x", true}), "Rodar comando (falhou)");
    EXPECT_EQ(activityText(ActivityEntry{ToolKind::unknown, "fly", true}), "fly (falhou)");
    EXPECT_EQ(activityText(ActivityEntry{ToolKind::edit, "a%1b.txt", true}),
              "Editar a%1b.txt (falhou)");
    EXPECT_EQ(activityText(ActivityEntry{ToolKind::search, "%2@%1", false}), "Buscou “%2@%1”");
}

} // namespace
} // namespace Tavrin::Agent

/*
 * Checks two operations on a conversation's message list: finding tool calls that have no answer
 * yet and producing one for each, and shortening long tool outputs in place. The messages are
 * built by hand, so no model or tool runs. Answers are expected in the order of the calls, and for
 * earlier assistant turns as well as the last.
 */
#include "features/agent/model_conversation.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

using namespace Ai;

ToolCall call(const char* id)
{
    ToolCall toolCall;
    toolCall.id = id;
    toolCall.name = "read_file";
    return toolCall;
}

TEST(ModelConversation, EveryToolCallWithoutAnAnswerGetsOne)
{
    // b stays open although another assistant turn follows it, and c is the one answered call of
    // that turn, so b, d and e are left.
    const QList<ChatMessage> messages = {
        ChatMessage::user("leia tudo"),
        ChatMessage::assistant("", {call("a"), call("b")}),
        ChatMessage::toolResult("a", "conteúdo"),
        ChatMessage::assistant("", {call("c"), call("d"), call("e")}),
        ChatMessage::toolResult("c", "conteúdo"),
    };
    struct Case
    {
        const char* label;
        std::optional<QPair<QString, QString>> failedCall;
        QStringList answers; // "id: text", in the order of the calls
    };
    const Case cases[] = {
        {"stopped by the user",
         std::nullopt,
         {"b: Interrompido pelo usuário.", "d: Interrompido pelo usuário.",
          "e: Interrompido pelo usuário."}},
        {"a tool failed outside its answers",
         QPair<QString, QString>{"d", "disco cheio"},
         {"b: Não executado: a ferramenta anterior falhou.", "d: Falhou: disco cheio",
          "e: Não executado: a ferramenta anterior falhou."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList answers;
        for (const ChatMessage& answer : closingAnswers(messages, c.failedCall)) {
            EXPECT_EQ(answer.role, ChatRole::tool);
            answers << answer.toolCallId.value_or("?") + ": " + answer.content;
        }
        EXPECT_EQ(answers, c.answers);
    }
    // mid(0, 3) keeps the question, the calls a and b, and a's answer; with b answered too, even a
    // failure reported for b adds nothing.
    const QList<ChatMessage> answered = messages.mid(0, 3) << ChatMessage::toolResult("b", "ok");
    EXPECT_TRUE(closingAnswers(answered, QPair<QString, QString>{"b", "x"}).isEmpty());
}

TEST(ModelConversation, OnlyToolOutputsLongerThanTheLimitAreCut)
{
    // Ten characters is exactly the limit and stays whole; eleven lose one and gain the marker.
    QList<ChatMessage> messages = {
        ChatMessage::user(QString(20, 'u')),
        ChatMessage::assistant(QString(20, 'a')),
        ChatMessage::toolResult("a", QString(10, 'x')),
        ChatMessage::toolResult("b", QString(11, 'y')),
    };
    compactOldToolOutputs(messages, 10);
    const QStringList contents = {messages[0].content, messages[1].content, messages[2].content,
                                  messages[3].content};
    EXPECT_EQ(contents, (QStringList{QString(20, 'u'), QString(20, 'a'), QString(10, 'x'),
                                     QString(10, 'y') + "… [cortado]"}));
}

} // namespace
} // namespace Tavrin::Agent

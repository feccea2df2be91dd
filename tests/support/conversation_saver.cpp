// Saves conversations for one folder in a loop until it is killed, so a test can kill a process
// in the middle of a save. Version v holds `entryCount` user entries whose texts all begin with
// "v<v>:"; after each completed save it prints "saved <v>".
//   conversation_saver <application-support folder> <project folder> <first version>

#include "core/wait_for.h"
#include "features/agent/conversation_store.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int entryCount = 300;

Tavrin::Agent::SavedConversation version(qint64 number)
{
    using namespace Tavrin::Agent;
    // Long texts make each save take long enough for a kill to land inside it.
    const QString filler(1000, u'x');
    SavedConversation conversation;
    for (int i = 0; i < entryCount; ++i) {
        conversation.entries.append(
            UserEntry{QStringLiteral("v%1:%2:").arg(number).arg(i) + filler});
    }
    conversation.messages.append(Tavrin::Ai::ChatMessage::user(QString::number(number)));
    return conversation;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fputs("uso: conversation_saver <pasta de dados> <pasta do projeto> <versão>\n",
                   stderr);
        return 64;
    }
    const QString directory = arguments[1];
    Tavrin::Agent::ConversationStore store([directory] { return directory; });
    try {
        for (qint64 number = arguments[3].toLongLong();; ++number) {
            Tavrin::waitForTask(store.save(arguments[2], version(number)));
            std::printf("saved %lld\n", static_cast<long long>(number));
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "conversation_saver: %s\n", error.what());
        return 1;
    }
}

// Stores, reads or deletes the OpenRouter key, or any named entry, through the application's own
// secure store, so end-to-end tests put things where the program looks for them.
//   keystore_tool write <key> | keystore_tool read | keystore_tool delete
//   keystore_tool put <entry> <text> | keystore_tool get <entry> | keystore_tool remove <entry>

#include "core/secure_store.h"
#include "core/wait_for.h"
#include "features/ai/key_store.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QCoro::Task<int> run(QStringList arguments)
{
    Tavrin::KeychainStore store;
    Tavrin::Ai::KeyStore keys(store);
    const QString command = arguments.value(0);
    if (command == "write" && arguments.size() == 2) {
        co_await keys.write(arguments[1]);
        co_return 0;
    }
    if (command == "delete") {
        co_await keys.remove();
        co_return 0;
    }
    if (command == "read") {
        const auto key = co_await keys.read();
        std::puts(key ? "present" : "absent");
        co_return 0;
    }
    if (command == "put" && arguments.size() == 3) {
        co_await store.write(arguments[1], arguments[2]);
        co_return 0;
    }
    if (command == "get" && arguments.size() == 2) {
        const auto text = co_await store.read(arguments[1]);
        std::fputs(text ? "present\n" : "absent\n", stdout);
        co_return 0;
    }
    if (command == "remove" && arguments.size() == 2) {
        co_await store.remove(arguments[1]);
        co_return 0;
    }
    std::fputs("uso: keystore_tool write <chave> | read | delete | put <entrada> <texto> | "
               "get <entrada> | remove <entrada>\n", stderr);
    co_return 64;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    try {
        return Tavrin::waitForTask(run(application.arguments().mid(1)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "keystore_tool: %s\n", error.what());
        return 1;
    }
}

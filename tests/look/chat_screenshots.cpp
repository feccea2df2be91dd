// Draws the agent's chat in both themes and saves PNG files for a look by eye:
// chat_screenshots <output folder>. A restored conversation holding every kind of entry (with
// a Markdown reply and its code box), then a live prompt against the fake OpenRouter: a
// pending edit card, the same card accepted (with "Desfazer") and a failed status line with its
// buttons. Run under Xvfb with scripts/screenshots.sh.

#include "container.h"
#include "core/ui/prompt_box.h"
#include "features/agent/chat_controller.h"
#include "features/agent/conversation_store.h"
#include "features/agent/ui/agent_panel.h"
#include "features/agent/ui/chat_view.h"
#include "features/agent/ui/status_line.h"
#include "features/agent/ui/transcript_view.h"
#include "features/settings/theme_mode_controller.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_layout_controller.h"
#include "support/chat_harness.h"
#include "look/look.h"
#include "theme/ui/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace Tavrin;
using namespace Tavrin::Agent;
using Testing::FakeReply;
namespace sse = Testing::sse;

namespace {

// Creates the file or replaces what it held; the data is flushed and the file closed when the
// QFile goes out of scope.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QList<DiffLine> diffOf(const QStringList& same, const QStringList& removed,
                       const QStringList& added)
{
    QList<DiffLine> diff;
    qint64 oldLine = 1;
    qint64 newLine = 1;
    for (const QString& text : same)
        diff.append(DiffLine{DiffOp::same, text, oldLine++, newLine++});
    for (const QString& text : removed)
        diff.append(DiffLine{DiffOp::removed, text, oldLine++, std::nullopt});
    for (const QString& text : added)
        diff.append(DiffLine{DiffOp::added, text, std::nullopt, newLine++});
    return diff;
}

// Sample conversation for the restored picture. The edits and the command carry different ids and
// between them show the accepted, rejected and failed outcomes; the pending one comes later from
// the live prompt.
QList<ChatEntry> everyKind()
{
    const QString reply = QStringLiteral(
        "## O que mudou\n\nCriei a página de **produtos** com um carrinho simples:\n\n"
        "- a lista vem de `produtos.json`;\n- o total é recalculado a cada clique;\n"
        "- veja em [localhost:5173](http://localhost:5173).\n\n"
        "| Arquivo | Função |\n|---|---|\n| `index.html` | página |\n| `carrinho.js` | lógica |\n\n"
        "```js\n// Soma o preço de cada item do carrinho.\nexport function total(itens) {\n"
        "  const moeda = 'BRL';\n  return itens.reduce((soma, item) => soma + "
        "item.preco * item.quantidade, 0);\n}\n```\n\nQuer que eu adicione o frete?");
    return {
        UserEntry{QStringLiteral("Crie uma página de produtos com um carrinho de compras.")},
        ActivityEntry{ToolKind::list, QString()},
        ActivityEntry{ToolKind::read, QStringLiteral("index.html")},
        ActivityEntry{ToolKind::search, QStringLiteral("carrinho")},
        ActivityEntry{ToolKind::read, QStringLiteral("src/antigo.js"), true},
        EditEntry{
            QStringLiteral("e0"), QStringLiteral("index.html"), false,
            diffOf({QStringLiteral("<body>"), QStringLiteral("  <header>Loja da Ana</header>")},
                   {QStringLiteral("  <p>Em breve</p>")},
                   {QStringLiteral("  <main id=\"produtos\"></main>"),
                    QStringLiteral("  <script type=\"module\" src=\"carrinho.js\"></script>")}),
            ApprovalStatus::accepted},
        EditEntry{QStringLiteral("e1"), QStringLiteral("carrinho.js"), true,
                  diffOf({}, {},
                         {QStringLiteral("export function total(itens) {"),
                          QStringLiteral("  return itens.reduce((soma, item) => soma + item.preco "
                                         "* item.quantidade, 0);"),
                          QStringLiteral("}")}),
                  ApprovalStatus::rejected},
        CommandEntry{QStringLiteral("c2"), QStringLiteral("npm run build"),
                     ApprovalStatus::accepted},
        NoticeEntry{NoticeKind::retry},
        AssistantEntry{reply},
        UserEntry{QStringLiteral("Agora mude o título.")},
        // Accepted while the user changed the file by hand: nothing was written.
        EditEntry{QStringLiteral("e3"), QStringLiteral("index.html"), false,
                  diffOf({QStringLiteral("<body>")},
                         {QStringLiteral("  <header>Loja da Ana</header>")},
                         {QStringLiteral("  <header>Loja da Ana · Ofertas</header>")}),
                  ApprovalStatus::failed},
    };
}

} // namespace

// Plays one session from start to end, and each picture depends on the state the previous step
// left, so the steps can't be reordered freely. Exits with 2 without a usable output folder and 1
// if the chat view is absent.
int main(int argc, char** argv)
{
    // Has to exist before any widget, and takes Qt's own options out of argc and argv before the
    // output folder is read from them.
    QApplication application(argc, argv);
    if (!Look::takeOutputDir(argc, argv, "chat_screenshots"))
        return 2;
    Theme::loadFonts();

    Testing::ChatHarness harness;
    const QString project = harness.project;
    // The scripted edit below quotes the background line of this file as its old text, so change
    // both together.
    write(project + QStringLiteral("/style.css"),
          "button {\n  background: gray;\n  color: white;\n}\n");
    {
        // Saved before the window opens the project, so that there is a conversation to restore.
        // waitFor runs the event loop until the save has finished.
        ConversationStore store([&harness] { return harness.appData; });
        QCoro::waitFor(store.save(project, SavedConversation{everyKind(), {}}));
    }
    // In a raw string the \n stays as two characters, which is the JSON escape for a line break.
    // The edit thus turns one line into two.
    const QString arguments = QStringLiteral(
        R"({"path":"style.css","old_text":"  background: gray;","new_text":"  background: #2563eb;\n  border-radius: 8px;"})");
    // First answer to the live prompt: some text followed by the edit that waits for approval.
    harness.queueTurn(sse::text(QStringLiteral("Vou deixar o botão azul e arredondado.")) +
                      Testing::ChatHarness::editTurn(arguments));
    // Second answer, for the request that goes out once the edit is accepted; it produces the
    // failed status line.
    harness.server.enqueue("POST", Testing::ChatHarness::completions,
                           FakeReply::error(503, QStringLiteral("openai/gpt-4o is overloaded")));
    Container& container = *harness.container;

    Window::AppWindow window(container);
    window.resize(1280, 860);
    window.show();
    // No window manager under Xvfb: make the window active so the focus shows.
    QApplication::setActiveWindow(&window);
    container.workspaceProvider().open(project);
    Look::settle(30);
    Look::bothThemes(&window, container, QStringLiteral("chat_conversation"));

    auto* chat = window.findChild<ChatView*>();
    if (!chat) {
        std::fputs("chat_screenshots: no chat view (account not connected?)\n", stderr);
        return 1;
    }
    chat->promptBox()->editor()->setPlainText(
        QStringLiteral("Agora deixe o botão azul e arredondado."));
    chat->send();
    // Waits up to 2 seconds (100 times 20 ms) for the edit card. qWait keeps the event loop
    // running, without which the reply could not be handled. On a timeout the run goes on and the
    // picture shows whatever state was reached.
    for (int i = 0; i < 100 && container.chatProvider().state().status != ChatStatus::waiting; ++i)
        QTest::qWait(20);
    Look::bothThemes(&window, container, QStringLiteral("chat_pending"));
    // Pretends that a tab is open to get the editor layout for one picture, then goes back to the
    // simple layout for the rest.
    container.workspaceLayoutProvider().setAnyTabOpen(true);
    Look::save(&window, QStringLiteral("chat_pending_narrow_dark"));
    container.workspaceLayoutProvider().setAnyTabOpen(false);

    // The search also returns hidden buttons, so only those on screen are clicked.
    for (QPushButton* accept : window.findChildren<QPushButton*>(QStringLiteral("acceptEdit"))) {
        if (accept->isVisible())
            accept->click();
    }
    // Accepting resumes the turn; this allows up to 6 seconds (300 times 20 ms) for the queued
    // error to end it.
    for (int i = 0; i < 300 && container.chatProvider().state().isBusy(); ++i)
        QTest::qWait(20);
    Look::bothThemes(&window, container, QStringLiteral("chat_failed"));

    // A conversation that could not be saved.
    if (auto* line = window.findChild<StatusLine*>()) {
        // Works on a copy of the real state and hands it straight to the status line, so no save
        // has to fail and the controller keeps its own state. The other fields stay as the failed
        // turn left them.
        ChatState unsaved = container.chatProvider().state();
        unsaved.saveError = QStringLiteral("não foi possível criar a pasta: /home/ana/.local/share");
        line->showState(unsaved, false);
        Look::bothThemes(&window, container, QStringLiteral("chat_unsaved"));
    }
    return 0;
}

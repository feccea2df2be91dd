// Draws the workspace with the file tree and the editor in both themes and saves PNG files for
// a look by eye: editor_screenshots <output folder>. A small project with a .gitignore, one
// folder expanded, two tabs open (the second with unsaved changes) and a coloured C++ file.
// Run under Xvfb with scripts/screenshots.sh.

#include "container.h"
#include "features/editor/editor_controller.h"
#include "features/editor/ui/code_area.h"
#include "features/editor/ui/editor_view.h"
#include "features/files/file_tree_controller.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "look/look.h"
#include "support/chat_harness.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <qcoro/qcorotask.h>

using namespace Tavrin;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

const char* const mainCpp = R"(#include "loja.h"

#include <iostream>
#include <string>

// Soma o carrinho e aplica o cupom, se houver.
double total(const Carrinho& carrinho, const std::string& cupom)
{
    double soma = 0;
    for (const Item& item : carrinho.itens)
        soma += item.preco * item.quantidade;
    if (cupom == "BEMVINDO")
        soma *= 0.9;
    return soma;
}

int main()
{
    Carrinho carrinho{{{"Caneca", 29.9, 2}, {"Camiseta", 59.0, 1}}};
    std::cout << "Total: R$ " << total(carrinho, "BEMVINDO") << '\n';
    return 0;
}
)";

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!Look::takeOutputDir(argc, argv, "editor_screenshots"))
        return 2;

    Testing::ChatHarness harness;
    const QString project = harness.project;
    write(project + "/.gitignore", "dist/\n*.log\n");
    write(project + "/src/main.cpp", mainCpp);
    write(project + "/src/loja.h", "#pragma once\n\nstruct Item;\n");
    write(project + "/README.md", "# Loja da Ana\n\nUma loja pequena.\n");
    write(project + "/index.html", "<!doctype html>\n<title>Loja</title>\n");
    write(project + "/dist/app.js", "ignored");
    write(project + "/debug.log", "ignored");
    Container& container = *harness.container;

    Window::AppWindow window(container);
    window.resize(1400, 860);
    window.show();
    Look::settle(5);
    container.workspaceProvider().open(project);
    Look::settle(20);

    Files::FileTreeController& tree = container.fileTreeProvider();
    for (const Files::FileTreeRow& row : tree.visibleRows()) {
        if (row.entry.isDir && row.entry.name == "src")
            tree.toggle(row.entry);
    }
    Look::settle(20);
    Editor::EditorController& editor = container.editorProvider();
    editor.open(project + "/README.md");
    Look::settle(10);
    editor.open(project + "/src/main.cpp");
    Look::settle(10);
    // Changed on disk behind the tab's back, so the autosave leaves the unsaved edit alone
    // while the themes switch.
    QTest::qWait(20);
    write(project + "/README.md", "# Loja da Ana\n\nUma loja pequena e boa.\n");
    if (Editor::EditorTab* readme = editor.state().tabs.value(0))
        readme->edit(readme->text().size(), 0, "\nMais texto.\n");
    if (auto* view = window.findChild<Editor::EditorView*>()) {
        if (Editor::CodeArea* area = view->currentArea())
            area->setCursorPosition(9, 18);
    }
    Look::settle(20);
    Look::bothThemes(&window, container, QStringLiteral("editor_workspace"));
    return 0;
}

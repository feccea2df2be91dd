// The editor under load, in the real window: opening a 5 MB file (from the click's request to
// the first paint of its tab), and typing at 30 keys a second into a 50,000-line C++ file with
// its colouring on (the work each key costs: the edit, the restyle, the mirror into the tab and
// the repaint). Prints the open time of several runs and the typing's median, 99th percentile
// and longest key.
//   scripts/bench.sh editor_bench            (offscreen, or under Xvfb: xvfb-run -a ...)

#include "container.h"
#include "features/editor/editor_controller.h"
#include "features/editor/ui/code_area.h"
#include "features/editor/ui/editor_view.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "theme/ui/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Tavrin;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    // Closed, and so flushed, when it goes out of scope; the editor can read the whole text once
    // write() returns.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Repeats five kinds of line (comment, numbered call, string, constant with a block comment,
// blank), so the colouring meets several token types. The accented letter takes two bytes in
// UTF-8, so bytes and characters differ.
QByteArray cppLines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        switch (i % 5) {
        case 0:
            text += "// comentário da linha " + QByteArray::number(i) + "\n";
            break;
        case 1:
            text += "int valor" + QByteArray::number(i) + " = soma(" + QByteArray::number(i) +
                    ", 42); // total\n";
            break;
        case 2:
            text += "    if (valor > 10) { return \"texto longo de exemplo\"; }\n";
            break;
        case 3:
            text += "static const double taxa = 0.125; /* bloco */\n";
            break;
        default:
            text += "\n";
        }
    }
    return text;
}

// Turns the event loop until the current tab has the given name. There is no time limit, and only
// the name is compared, not the path, so the files opened here need different names.
Editor::CodeArea* waitForArea(Window::AppWindow& window, const QString& name)
{
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Looked up again on each turn, since the view or its current area may not exist yet.
        auto* view = window.findChild<Editor::EditorView*>();
        Editor::CodeArea* area = view ? view->currentArea() : nullptr;
        if (area && area->tab() && area->tab()->name() == name)
            return area;
    }
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Needs at least one value. For 300 keys p = 0.5 reads index 150 and p = 0.99 reads index 297,
    // the third longest; min() keeps p = 1 inside the list.
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Theme::loadFonts();
    Theme::AppTheme::instance().apply(Theme::ThemeMode::dark);

    QTemporaryDir home;
    const QString project = home.filePath(QStringLiteral("projeto"));
    QDir().mkpath(project);
    // Just under the 5 MB limit, in lines of code.
    QByteArray big = cppLines(150'000);
    // The 150,000 lines come to roughly 5.3 million bytes. truncate() leaves a shorter text as it
    // is, so the generated text must stay above the limit for the file to end just under it; the
    // cut may fall inside a line.
    big.truncate(Editor::maxOpenBytes - 1);
    write(project + "/grande.cpp", big);
    write(project + "/longo.cpp", cppLines(50'000));

    ContainerOverrides overrides;
    overrides.preferences = std::make_unique<Testing::InMemoryPreferences>();
    overrides.secureStore = std::make_unique<Testing::InMemorySecureStore>();
    // This lambda and the next hold home by reference, so home has to outlive the container; its
    // earlier declaration ensures that.
    overrides.appDataDirectory = [&home] {
        return home.filePath(QStringLiteral("data"));
    };
    overrides.documentsDirectory = [&home] {
        return home.path();
    };
    Container container(std::move(overrides));
    Window::AppWindow window(container);
    window.resize(1400, 860);
    window.show();
    container.workspaceProvider().open(project);
    QTest::qWait(200);
    Editor::EditorController& editor = container.editorProvider();

    std::printf("open a %.1f MB C++ file, request to first paint of its tab:\n",
                double(big.size()) / (1024 * 1024));
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        editor.open(project + "/grande.cpp");
        Editor::CodeArea* area = waitForArea(window, QStringLiteral("grande.cpp"));
        // Paints at once, so the time read next includes the tab's first paint.
        area->viewport()->repaint();
        std::printf("  run %d: %.1f ms\n", run + 1, double(timer.nsecsElapsed()) / 1e6);
        // With the tab left open, waitForArea() would find it at once in the next run and the
        // figure would not measure an opening.
        editor.close(editor.state().active);
        QTest::qWait(100);
    }

    editor.open(project + "/longo.cpp");
    Editor::CodeArea* area = waitForArea(window, QStringLiteral("longo.cpp"));
    area->setFocus();
    // The middle of the file, at the start of a comment line (25,000 % 5 is 0), so the typed code
    // goes in front of its slashes.
    area->setCursorPosition(25'000, 0);
    area->ensureLineVisible(25'000);
    QTest::qWait(200);
    std::vector<double> keys;
    std::vector<double> painting;
    const char* const typed = "int novo = soma(1, 2); // digitado ";
    for (int i = 0; i < 300; ++i) {
        // The text is 35 characters long, so the index wraps before the terminating zero. 300 keys
        // type it eight times and then its first 20 characters, with no line break.
        const char c = typed[i % 35];
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(area, c);
        // Hides the text of the same name for the rest of this turn: here it is the time at which
        // the key had been handled and the repaint had not begun.
        const qint64 typed = timer.nsecsElapsed();
        area->viewport()->repaint();
        // The whole key, repaint included; painting gets only the part after typed. The pause that
        // follows is outside both.
        keys.push_back(double(timer.nsecsElapsed()) / 1e6);
        painting.push_back(double(timer.nsecsElapsed() - typed) / 1e6);
        // 30 keys a second; the autosave's pause never comes.
        QTest::qWait(33);
    }
    std::printf("typing at 30 keys/s into a 50,000-line C++ file (%zu keys): median %.2f ms, "
                "p99 %.2f ms, longest %.2f ms\n",
                keys.size(), percentile(keys, 0.5), percentile(keys, 0.99),
                *std::max_element(keys.begin(), keys.end()));
    // Ranked separately from the totals above, so the median repaint need not belong to the median
    // key.
    std::printf("  of which the repaint: median %.2f ms, p99 %.2f ms\n", percentile(painting, 0.5),
                percentile(painting, 0.99));
    return 0;
}

#include "features/browser/ui/web_view_factory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
// Exported by Qt GUI; Qt WebEngine sets its shared context up the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace Tavrin::Browser {

namespace {

constexpr const char* factorySymbol = "tavrin_create_web_engine_view";

// Qt WebEngine hands its frames over through an OpenGL context shared with the page's widget,
// and reads it as soon as it is loaded. Qt makes that context at start-up when the application
// is created with AA_ShareOpenGLContexts, but that loads the OpenGL driver on every start-up
// (about 60 MB and a few hundred milliseconds under Mesa); made here, just before the engine
// loads, only a session that opens the browser pays. Where OpenGL is missing the context stays
// invalid and the module draws pages in software.
void shareOpenGLContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create())
        qCInfo(lcBrowser) << "no OpenGL: the browser draws in software";
    qt_gl_set_global_share_context(context);
}
} // namespace

QString webViewEngineName()
{
    return QStringLiteral("Qt WebEngine");
}

QString webViewModulePath()
{
#ifndef TAVRIN_WEBENGINE_MODULE_FILE
    return {}; // built without Qt WebEngine
#else
    // Installed beside the program; a build tree's tests and tools find it where it was built.
    QStringList folders = {QCoreApplication::applicationDirPath()};
#ifdef TAVRIN_WEBENGINE_BUILD_DIR
    folders.append(QStringLiteral(TAVRIN_WEBENGINE_BUILD_DIR));
#endif
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral(TAVRIN_WEBENGINE_MODULE_FILE));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
#endif
}

std::unique_ptr<WebView> createPlatformWebView()
{
    using Factory = WebView* (*)();
    // Loaded once and never unloaded: Chromium cannot be taken out of a running process.
    static Factory factory = []() -> Factory {
        const QString path = webViewModulePath();
        if (path.isEmpty()) {
            qCInfo(lcBrowser) << "no web view module in this build";
            return nullptr;
        }
        shareOpenGLContext();
        auto* library = new QLibrary(path);
        if (!library->load()) {
            qCWarning(lcBrowser) << "web view module:" << library->errorString();
            return nullptr;
        }
        auto create = reinterpret_cast<Factory>(library->resolve(factorySymbol));
        if (!create)
            qCWarning(lcBrowser) << "web view module without its factory:" << path;
        return create;
    }();
    if (!factory)
        return nullptr;
    return std::unique_ptr<WebView>(factory());
}

} // namespace Tavrin::Browser

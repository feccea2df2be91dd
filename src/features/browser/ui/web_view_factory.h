#pragma once

// The platform's web view: WebView2 on Windows; elsewhere Qt WebEngine, loaded as a module
// (tavrin_webengine) only when the browser is first shown, so a start-up that never opens the
// browser does not map Chromium at all.

#include "features/browser/ui/web_view.h"

#include <QLoggingCategory>

#include <memory>

namespace Tavrin::Browser {

// The browser's log, whichever engine the build has.
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

// Nothing when this build or this machine has no web view.
std::unique_ptr<WebView> createPlatformWebView();

// The engine's name, for the text that says it is missing.
QString webViewEngineName();

// The module file the factory would load, or empty when there is none (tests skip on it).
QString webViewModulePath();

} // namespace Tavrin::Browser

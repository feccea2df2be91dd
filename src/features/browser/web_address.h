#pragma once

// Which addresses the built-in browser loads: plain web pages only. Scripts (javascript:),
// local files (file:), inline documents (data:) and the engine's own pages stay out, whoever
// asks: the user, the agent or the page itself.

#include <QString>
#include <QUrl>

namespace Tavrin::Browser {

inline bool loadsInBrowser(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

inline bool loadsInBrowser(const QString& url)
{
    return loadsInBrowser(QUrl(url, QUrl::StrictMode));
}

} // namespace Tavrin::Browser

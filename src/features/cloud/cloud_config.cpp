/*
 * Decides whether the cloud address and key are usable, and builds request addresses by appending
 * a path to the project URL.
 */
#include "features/cloud/cloud_config.h"

#include <QHostAddress>

namespace Tavrin::Cloud {

bool CloudConfig::configured() const
{
    if (projectUrl.isEmpty() || publishableKey.trimmed().isEmpty())
        return false;
    const QUrl url(projectUrl, QUrl::StrictMode);
    // Even a lone trailing slash is refused, since address() appends a path that starts with one.
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QHostAddress host(url.host());
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("localhost") || host.isLoopback());
}

QUrl CloudConfig::address(const QString& path) const
{
    return QUrl(projectUrl + path);
}

} // namespace Tavrin::Cloud

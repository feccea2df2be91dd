#include "features/cloud/cloud_config.h"

#include <QHostAddress>

namespace Tavrin::Cloud {

bool CloudConfig::configured() const
{
    if (projectUrl.isEmpty() || publishableKey.trimmed().isEmpty())
        return false;
    const QUrl url(projectUrl, QUrl::StrictMode);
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

CloudConfig cloudConfigFromSettings()
{
    const auto setting = [](const char* name, const char* compiled) {
        const QString value = qEnvironmentVariable(name);
        return value.isEmpty() ? QString::fromUtf8(compiled) : value;
    };
    CloudConfig config;
    config.projectUrl = setting("TAVRIN_CLOUD_URL", TAVRIN_DEFAULT_CLOUD_URL);
    while (config.projectUrl.endsWith(u'/'))
        config.projectUrl.chop(1);
    config.publishableKey = setting("TAVRIN_CLOUD_KEY", TAVRIN_DEFAULT_CLOUD_KEY).trimmed();
    return config;
}

} // namespace Tavrin::Cloud

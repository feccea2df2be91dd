#include "core/build_settings.h"

#include <QLoggingCategory>

namespace Tavrin {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "tavrin.settings")

QString fromEnvironment(const char* name, const char* builtIn)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(builtIn) : value;
}

// Accepts "http(s)://host[:port]" with at most a trailing slash; anything else would make the
// documented paths land somewhere unexpected.
bool isHostAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString path = url.path();
    return url.isValid() && (url.scheme() == "https" || url.scheme() == "http")
           && !url.host().isEmpty() && (path.isEmpty() || path == "/") && !url.hasQuery()
           && !url.hasFragment() && url.userInfo().isEmpty();
}

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith('/'))
        text.chop(1);
    return text;
}

} // namespace

QString openRouterHost()
{
    const QString value = fromEnvironment("TAVRIN_OPENROUTER_URL", TAVRIN_DEFAULT_OPENROUTER_URL);
    if (isHostAddress(value))
        return withoutTrailingSlash(value);
    qCWarning(lcSettings) << "TAVRIN_OPENROUTER_URL is not a host address; using the built-in one";
    return withoutTrailingSlash(QString::fromUtf8(TAVRIN_DEFAULT_OPENROUTER_URL));
}

QString updatePublicKey()
{
    return QString::fromUtf8(TAVRIN_DEFAULT_UPDATE_PUBLIC_KEY).trimmed();
}

QString appVersion()
{
    const QString version = QString::fromUtf8(TAVRIN_DEFAULT_APP_VERSION);
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

QString buildNumber()
{
    return QString::fromUtf8(TAVRIN_DEFAULT_BUILD_NUMBER);
}

QByteArray userAgent()
{
    return "TavrinCode/" + appVersion().toUtf8();
}

} // namespace Tavrin

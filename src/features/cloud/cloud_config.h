#pragma once

// Where the cloud backend is and the key that opens it. Both are build settings with an
// environment override (TAVRIN_CLOUD_URL, TAVRIN_CLOUD_KEY); empty by default, and then the
// application offers only the OpenRouter connection.

#include <QString>
#include <QUrl>

namespace Tavrin::Cloud {

struct CloudConfig
{
    QString projectUrl; // scheme, host and port, no trailing slash
    QString publishableKey;

    // Both set, and the address HTTPS, or plain HTTP on the loopback interface (a local
    // backend): the session's tokens never cross a network in the clear.
    bool configured() const;
    // The project URL followed by `path` (which starts with "/").
    QUrl address(const QString& path) const;
    // The model function "ia".
    QUrl functionUri() const { return address(QStringLiteral("/functions/v1/ia")); }
};

CloudConfig cloudConfigFromSettings();

} // namespace Tavrin::Cloud

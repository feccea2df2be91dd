#include "features/cloud/device_fingerprint.h"

#include "core/background.h"
#include "core/platform/machine_id.h"

#include <QCryptographicHash>

namespace Tavrin::Cloud {

static_assert(std::char_traits<char>::length(fingerprintPrefix) == 24);

QString fingerprintFromGuid(const QString& guid)
{
    const QByteArray salted = QByteArray(fingerprintPrefix) + guid.toLower().toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<std::optional<QString>> deviceFingerprint()
{
    auto read = inBackground([] { return machineGuid(); });
    const std::optional<QString> guid = co_await std::move(read);
    if (!guid)
        co_return std::nullopt;
    co_return fingerprintFromGuid(*guid);
}

} // namespace Tavrin::Cloud

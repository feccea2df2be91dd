#pragma once

// What the update tests share: a release signer with its own key pair, manifests written the
// way the release script writes them, and an installer launcher that only records its calls.

#include "features/update/app_updater.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <sodium.h>

#include <memory>

namespace Tavrin::Update {

// Where the fake storage keeps the manifest and the 2.0.0 installer.
inline constexpr const char* manifestPath = "/storage/v1/object/public/versoes/versao.json";
inline constexpr const char* installerPath =
    "/storage/v1/object/public/versoes/TavrinCode-Setup-2.0.0.exe";

class ReleaseSigner
{
public:
    ReleaseSigner()
    {
        if (sodium_init() < 0)
            std::abort();
        _public.resize(crypto_sign_PUBLICKEYBYTES);
        _secret.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(_public.data()),
                            reinterpret_cast<unsigned char*>(_secret.data()));
    }
    const QByteArray& publicKey() const { return _public; }
    QString sign(const QString& version, const QString& sha256) const
    {
        const QByteArray message = (version + QLatin1Char('\n') + sha256).toUtf8();
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             message.size(),
                             reinterpret_cast<const unsigned char*>(_secret.constData()));
        return QString::fromLatin1(signature.toBase64());
    }

private:
    QByteArray _public;
    QByteArray _secret;
};

inline QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QByteArray manifestJson(const QString& version, const QString& file, const QString& sha256,
                               const QString& signature = {}, const QString& notes = {})
{
    QJsonObject manifest{{"versao", version}, {"arquivo", file}, {"sha256", sha256}};
    if (!notes.isEmpty())
        manifest.insert("notas", notes);
    if (!signature.isEmpty())
        manifest.insert("assinatura", signature);
    return QJsonDocument(manifest).toJson(QJsonDocument::Compact);
}

struct LaunchLog
{
    QList<QPair<QString, QStringList>> calls;
    bool fails = false;
};

inline AppUpdater::Launcher recordingLauncher(const std::shared_ptr<LaunchLog>& log)
{
    return [log](const QString& program, const QStringList& arguments) {
        log->calls.append({program, arguments});
        return !log->fails;
    };
}

} // namespace Tavrin::Update

#pragma once

// Updates from the release manifest ("versao.json") in the cloud's public storage: whether it
// names a newer version, the installer's download with its SHA-256 checked while writing, the
// silent, detached start of the installer and the clean-up of old downloads. No state is kept
// between calls.

#include <QByteArray>
#include <QDir>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace Tavrin::Update {

// The updates' log, shared by the updater and the update flow.
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

// -1, 0 or 1 as `a` is older than, equal to or newer than `b`. Pieces between dots are whole
// numbers; anything else counts as 0, and so does a missing piece.
int compareVersions(const QString& a, const QString& b);

class UpdateException : public std::runtime_error
{
public:
    explicit UpdateException(const QString& message);
    const QString& message() const { return _message; }
    // "UpdateException: {message}"
    QString toString() const;

private:
    QString _message;
};

struct AppRelease
{
    QString version; // as the manifest writes it
    QUrl url;        // the installer, resolved against the manifest's address
    QString sha256;  // lower case
    QString notes;
    // The release signature ("assinatura"), empty when the manifest has none.
    QString signature;

    // Nothing when a required key is missing or of another type.
    static std::optional<AppRelease> fromJson(const QJsonObject& manifest, const QUrl& manifestUrl);
    bool operator==(const AppRelease&) const = default;
};

// Ed25519 over "{version}\n{sha256}", checked against `publicKey` (32 bytes).
bool releaseSignatureValid(const AppRelease& release, const QByteArray& publicKey);

// The 32-byte key written as 64 hexadecimal digits; nothing when it is anything else.
std::optional<QByteArray> publicKeyFromHex(const QString& text);

inline constexpr qint64 maxManifestBytes = 64 * 1024;
inline constexpr qint64 maxInstallerBytes = 1024LL * 1024 * 1024;

class AppUpdater
{
public:
    // Starts a program detached from this one; false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    struct Options
    {
        // Where installers are saved; "TavrinCode" in the system's temporary folder when empty.
        QString downloadDirectory;
        // Verifies release signatures when set (32 bytes); empty: releases are taken unsigned.
        // Nothing: a key was configured but is unreadable, so no release is trusted.
        std::optional<QByteArray> publicKey = QByteArray();
        Launcher launcher;
        int manifestTimeoutMs = 10'000;
        // The wait for the answer and for each chunk of the installer.
        int downloadSilenceMs = 30'000;
        qint64 maxDownloadBytes = maxInstallerBytes;
    };

    explicit AppUpdater(Options options);

    // The release the manifest names when it is newer than `currentVersion`; nothing on any
    // failure (logged, never thrown).
    QCoro::Task<std::optional<AppRelease>> check(QUrl manifestUrl, QString currentVersion) const;
    // The verified installer's path. Throws UpdateException; a failed download leaves no file.
    QCoro::Task<QString> download(AppRelease release,
                                  std::function<void(std::optional<double>)> onProgress) const;
    // Throws UpdateException when the installer cannot be started.
    QCoro::Task<> launchInstaller(QString file) const;
    // Deletes the download folder; files still in use are left.
    QCoro::Task<> cleanOldInstallers() const;

    QString downloadDirectory() const;
    static QString installerFileName(const QString& version);
    static const QStringList& installerArguments();

private:
    std::optional<AppRelease> _releaseFrom(const QByteArray& body, const QUrl& manifestUrl) const;

    Options _options;
};

} // namespace Tavrin::Update

/*
 * Takes an update from manifest to running installer in steps the caller chains: check yields an
 * AppRelease, download saves its installer and returns the path, and launchInstaller starts that
 * path. Address, signature and digest format are settled in check, so download expects a release
 * that came from there and tests only the version's characters and the received bytes. check turns
 * failures into an empty result, while the two later steps throw UpdateException. The steps share
 * the options and one download folder, which cleanOldInstallers deletes whole.
 */
#include "features/update/app_updater.h"

#include "core/http_client.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

#include <sodium.h>

namespace Tavrin::Update {

Q_LOGGING_CATEGORY(lcUpdate, "tavrin.update")

namespace {

// Gives one number per dotted piece, so even an empty version yields a single 0. For example,
// "1.10.x" becomes 1, 10 and 0.
QList<qint64> versionPieces(const QString& version)
{
    QList<qint64> pieces;
    for (const QString& piece : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 number = piece.trimmed().toLongLong(&ok);
        pieces.append(ok ? number : 0);
    }
    return pieces;
}

// The installer must come over HTTPS, or from the manifest's own host (a local backend
// speaks plain HTTP on the loopback interface).
bool installerAddressAllowed(const QUrl& installer, const QUrl& manifest)
{
    if (!installer.isValid() || installer.host().isEmpty())
        return false;
    if (installer.scheme() == QLatin1String("https"))
        return true;
    // Scheme, host and port must all match. port(-1) gives -1 when the address names no port, so a
    // manifest on port 8080 admits an installer on 8080, but not one on 8081 or one without a
    // port.
    return installer.scheme() == manifest.scheme() && installer.host() == manifest.host() &&
           installer.port(-1) == manifest.port(-1) && installer.scheme() == "http";
}

bool isLowerHexDigest(const QString& text)
{
    // A SHA-256 is 32 bytes, two digits each. Upper case would fail here, but fromJson has already
    // lowered the text.
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A full disk among them.
QString notWritten(const QFile& file)
{
    return QStringLiteral("não foi possível gravar o instalador (%1)").arg(file.errorString());
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    const QList<qint64> left = versionPieces(a);
    const QList<qint64> right = versionPieces(b);
    // Runs to the end of the longer list and stops at the first difference. 1.2 equals 1.2.0, and
    // 1.10 is newer than 1.9 because 10 and 9 are compared as numbers.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The base class holds UTF-8 for what(), while _message keeps the QString for message().
UpdateException::UpdateException(const QString& message)
    : std::runtime_error(message.toStdString()), _message(message)
{}

QString UpdateException::toString() const
{
    return QStringLiteral("UpdateException: ") + _message;
}

std::optional<AppRelease> AppRelease::fromJson(const QJsonObject& manifest, const QUrl& manifestUrl)
{
    const QJsonValue version = manifest.value(QLatin1String("versao"));
    const QJsonValue file = manifest.value(QLatin1String("arquivo"));
    const QJsonValue digest = manifest.value(QLatin1String("sha256"));
    const QJsonValue notes = manifest.value(QLatin1String("notas"));
    const QJsonValue signature = manifest.value(QLatin1String("assinatura"));
    if (!version.isString() || !file.isString() || !digest.isString())
        return std::nullopt;
    // Absent and null notes are both accepted and end as empty text; a number or an object rejects
    // the manifest.
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        return std::nullopt;
    AppRelease release;
    release.version = version.toString();
    // A relative file name is resolved beside the manifest, while an absolute address replaces the
    // manifest's host altogether, so the check below must look at the resolved result.
    release.url = manifestUrl.resolved(QUrl(file.toString()));
    // download compares this with toHex(), which writes lower case. The signed message is built
    // from this lowered form too, so the digest must be signed in lower case.
    release.sha256 = digest.toString().toLower();
    release.notes = notes.toString();
    // A signature of another type counts as none here; when a key is configured,
    // releaseSignatureValid then turns the release down.
    release.signature = signature.isString() ? signature.toString() : QString();
    if (!installerAddressAllowed(release.url, manifestUrl)) {
        qCWarning(lcUpdate) << "the manifest names an installer that is neither HTTPS nor on"
                               " the manifest's host:"
                            << release.url.scheme();
        return std::nullopt;
    }
    return release;
}

std::optional<QByteArray> publicKeyFromHex(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 2 * crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    // fromHex() skips characters that are not hexadecimal, so the length alone proves little: 63
    // digits and one "g" still give 32 bytes. Writing the key back and comparing it with the input
    // catches that.
    const QByteArray key = QByteArray::fromHex(trimmed.toLatin1());
    if (key.size() != crypto_sign_PUBLICKEYBYTES || key.toHex() != trimmed.toLower().toLatin1())
        return std::nullopt;
    return key;
}

bool releaseSignatureValid(const AppRelease& release, const QByteArray& publicKey)
{
    // Repeated calls are fine: sodium_init() returns 1 when the library is already initialised and
    // a negative number only on failure.
    if (sodium_init() < 0 || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    const auto signature = QByteArray::fromBase64Encoding(release.signature.trimmed().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    // An empty signature decodes to zero bytes and stops here. The verifier takes no signature
    // length, so it must be handed exactly crypto_sign_BYTES.
    if (!signature || signature.decoded.size() != crypto_sign_BYTES)
        return false;
    const QByteArray message = (release.version + QLatin1Char('\n') + release.sha256).toUtf8();
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

AppUpdater::AppUpdater(Options options) : _options(std::move(options))
{
    // Filling in the default here lets launchInstaller call the launcher without testing it. A
    // detached process keeps running after this application exits.
    if (!_options.launcher) {
        _options.launcher = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

QString AppUpdater::downloadDirectory() const
{
    if (!_options.downloadDirectory.isEmpty())
        return _options.downloadDirectory;
    return QDir(QDir::tempPath()).filePath(QStringLiteral("TavrinCode"));
}

QString AppUpdater::installerFileName(const QString& version)
{
    // The version goes in as it is; download refuses unsuitable characters before opening a file
    // under this name.
    return QStringLiteral("TavrinCode-Setup-%1.exe").arg(version);
}

const QStringList& AppUpdater::installerArguments()
{
    static const QStringList arguments{QStringLiteral("/VERYSILENT"),
                                       QStringLiteral("/SUPPRESSMSGBOXES"),
                                       QStringLiteral("/NORESTART"), QStringLiteral("/SP-")};
    return arguments;
}

std::optional<AppRelease> AppUpdater::_releaseFrom(const QByteArray& body,
                                                   const QUrl& manifestUrl) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCInfo(lcUpdate) << "the manifest is not a JSON object";
        return std::nullopt;
    }
    std::optional<AppRelease> release = AppRelease::fromJson(document.object(), manifestUrl);
    if (!release) {
        qCInfo(lcUpdate) << "the manifest lacks a required key or has one of another type";
        return std::nullopt;
    }
    if (!_options.publicKey) {
        qCWarning(lcUpdate) << "the release key setting is unreadable; no release is trusted";
        return std::nullopt;
    }
    if (!_options.publicKey->isEmpty() && !releaseSignatureValid(*release, *_options.publicKey)) {
        qCWarning(lcUpdate) << "release" << release->version
                            << "is not signed by the release key; not offered";
        return std::nullopt;
    }
    // What the download compares against must be a whole digest.
    if (!isLowerHexDigest(release->sha256)) {
        qCInfo(lcUpdate) << "the manifest's digest is not a SHA-256 in hexadecimal";
        return std::nullopt;
    }
    return release;
}

// The parameters are taken by value so that they live in the coroutine's frame across the
// co_await. The updater itself must outlive the task, because _releaseFrom reads _options after
// the wait.
QCoro::Task<std::optional<AppRelease>> AppUpdater::check(QUrl manifestUrl,
                                                         QString currentVersion) const
{
    QUrl address = manifestUrl;
    QUrlQuery query(address);
    // A fresh millisecond stamp makes each request's address differ, so a cache keyed by address
    // does not answer with an old manifest. An existing "t" is replaced, and other query items
    // stay.
    query.removeAllQueryItems(QStringLiteral("t"));
    query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    address.setQuery(query);
    HttpRequest request;
    request.url = address;
    request.headers = {{"Cache-Control", "no-cache"}};
    request.inactivityTimeoutMs = _options.manifestTimeoutMs;
    // The total limit also ends an answer that keeps trickling in without ever falling silent.
    request.totalTimeoutMs = _options.manifestTimeoutMs;
    HttpResponse response;
    try {
        response = co_await fetch(std::move(request), maxManifestBytes);
    } catch (const std::exception& e) {
        qCInfo(lcUpdate) << "no manifest:" << e.what();
        co_return std::nullopt;
    }
    if (response.status != 200) {
        qCInfo(lcUpdate) << "no manifest: HTTP" << response.status;
        co_return std::nullopt;
    }
    std::optional<AppRelease> release = _releaseFrom(response.body, manifestUrl);
    // An equal version is not an update: with 1.2.0 running, a manifest that says 1.2 compares as
    // 0 and yields nothing.
    if (!release || compareVersions(release->version, currentVersion) <= 0)
        co_return std::nullopt;
    co_return release;
}

QCoro::Task<QString>
AppUpdater::download(AppRelease release,
                     std::function<void(std::optional<double>)> onProgress) const
{
    const QString folder = downloadDirectory();
    if (!QDir().mkpath(folder))
        throw UpdateException(QStringLiteral("falha no download: não foi possível criar %1")
                                  .arg(QDir::toNativeSeparators(folder)));
    // The version comes from the manifest and names the file: letters, digits and . _ + -
    // only, so it can neither leave the folder nor name a Windows stream or device.
    const QString name = installerFileName(release.version);
    const bool plainVersion =
        !release.version.isEmpty() && !release.version.startsWith(QLatin1Char('.'))
        && std::all_of(release.version.begin(), release.version.end(), [](QChar c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                      || c == '.' || c == '_' || c == '+' || c == '-';
           });
    if (!plainVersion)
        throw UpdateException(QStringLiteral("falha no download: versão inválida"));
    const QString path = QDir(folder).filePath(name);

    QFile file(path);
    // Downloading the same version again reuses the path, and truncating drops the bytes of the
    // earlier file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UpdateException(QStringLiteral("falha no download: ") + file.errorString());

    HttpRequest request;
    request.url = release.url;
    // Only silence is limited, with no total time set here, so a large installer on a slow line
    // can finish as long as data keeps arriving.
    request.inactivityTimeoutMs = _options.downloadSilenceMs;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 received = 0;
    qint64 total = 0;
    std::optional<QString> failure;
    std::optional<int> badStatus;
    const qint64 cap = _options.maxDownloadBytes;
    CappedExchange handlers;
    handlers.maxBodyBytes = cap;
    // Shifting by 20 turns bytes into units of 1024 * 1024: the default cap of 1024 * 1024 * 1024
    // reads as 1024 MB.
    handlers.tooLarge = QStringLiteral("o instalador passa de %1 MB").arg(cap >> 20);
    // The handlers hold references to locals of this coroutine, which stay alive while the
    // exchange is awaited below.
    handlers.onHeaders = [&badStatus, &total](int status, const HeaderList& headers) {
        if (status != 200) {
            badStatus = status;
            return false;
        }
        bool ok = false;
        total = headerValue(headers, "Content-Length").trimmed().toLongLong(&ok);
        // 0 stands for an unknown length; onBody then reports progress without a fraction and
        // avoids dividing by zero.
        if (!ok || total < 0)
            total = 0;
        return true;
    };
    handlers.onBody = [&](const QByteArray& bytes) -> std::optional<QString> {
        // A short write counts as a failure. Bytes enter the hash only after the file has accepted
        // them, so both see the same sequence.
        if (file.write(bytes) != bytes.size())
            return notWritten(file);
        digest.addData(bytes);
        received += bytes.size();
        // With a known length of 20,000,000 bytes, 5,000,000 received reports 0.25.
        if (onProgress)
            onProgress(total > 0 ? std::optional<double>(double(received) / total) : std::nullopt);
        return std::nullopt;
    };
    try {
        co_await exchangeCapped(std::move(request), std::move(handlers));
    } catch (const HttpTransportException& error) {
        // Kept for later instead of thrown here, so that the file is discarded first and a bad
        // status can take precedence.
        failure = QString::fromStdString(error.what());
    }

    // A file that is not the verified installer is never left where it could be started, and a
    // disk that filled up gets its space back.
    const auto discard = [&file] {
        file.close();
        file.remove();
    };
    // Tested before failure: if onHeaders refused the answer, the caller gets the HTTP status even
    // when the exchange also ended in a transport error.
    if (badStatus) {
        discard();
        throw UpdateException(QStringLiteral("download HTTP %1").arg(*badStatus));
    }
    if (failure) {
        discard();
        qCWarning(lcUpdate) << "download failed:" << *failure;
        throw UpdateException(QStringLiteral("falha no download: ") + *failure);
    }
    // QFile buffers writes, so a full disk may show up only now, after every write() has reported
    // success.
    if (!file.flush()) {
        // The text is taken before discard(), because closing and removing the file can reset its
        // error.
        const QString error = notWritten(file);
        discard();
        qCWarning(lcUpdate) << "download failed:" << error;
        throw UpdateException(QStringLiteral("falha no download: ") + error);
    }
    // The file is closed before the path is handed out, since Windows does not start a program
    // that is still open for writing.
    file.close();
    if (QString::fromLatin1(digest.result().toHex()) != release.sha256) {
        file.remove();
        qCWarning(lcUpdate) << "the downloaded installer does not match its digest";
        throw UpdateException(QStringLiteral("arquivo baixado não confere (SHA-256)"));
    }
    co_return path;
}

QCoro::Task<> AppUpdater::launchInstaller(QString file) const
{
    // In a coroutine the exception is stored in the task and surfaces where the task is awaited,
    // so a caller that drops the task misses the failure.
    if (!_options.launcher(file, installerArguments()))
        throw UpdateException(QStringLiteral("não foi possível iniciar o instalador"));
    co_return;
}

QCoro::Task<> AppUpdater::cleanOldInstallers() const
{
    QDir folder(downloadDirectory());
    // Removes the folder with everything in it, so it must not run between a download and the
    // start of its installer. removeRecursively() carries on past files it cannot delete and then
    // returns false; download creates the folder again.
    if (folder.exists() && !folder.removeRecursively())
        qCInfo(lcUpdate) << "some old installers are still in use; left for the next start";
    co_return;
}

} // namespace Tavrin::Update

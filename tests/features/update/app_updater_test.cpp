/*
 * Covers the update path from version comparison and manifest parsing to signature check,
 * download, launch and clean-up. A local fake server plays queued replies, a temporary folder
 * receives the files and a recording launcher stands in for starting the installer. The usual flow
 * publishes a manifest, calls check() to get an AppRelease and hands that to download(), which
 * gives the path of the saved file for launchInstaller(). Unusable manifests produce an empty
 * result, while failures in downloading or launching throw UpdateException.
 */
#include "features/update/app_updater.h"

#include "core/wait_for.h"
#include "features/update/update_test_support.h"
#include "support/fake_openrouter.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/resource.h>
#endif

namespace Tavrin::Update {
namespace {

using Testing::FakeOpenRouter;
using Testing::FakeReply;

TEST(CompareVersions, ComparesDotSeparatedNumbers)
{
    // Missing parts count as zero, so "1.2" equals "1.2.0". Parts compare as numbers, so 1.10 is
    // above 1.9. Blanks around a part are ignored, "3-beta" counts as 3, and a part without
    // digits, such as the x in "1.x.5", counts as 0.
    const struct
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.2", "1.2.0", 0},        {"1.10", "1.9", 1},    {"2", "1.99.99", 1},
        {"1.2.3-beta", "1.2.0", 0}, {"", "0", 0},          {"0.0.1", "", 1},
        {" 1 . 3 ", "1.3", 0},      {"1.2.9", "1.3", -1},  {"1.x.5", "1.0.5", 0},
        {"10.0.0", "9.99.99", 1},   {"1.0.0.1", "1.0", 1}, {"0.0.0", "0.0.0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which catches a rule applied to one side
        // only.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(AppRelease, ReadsTheManifest)
{
    const QUrl cloud("https://nuvem.example/storage/v1/object/public/versoes/versao.json");
    // A loopback manifest over plain HTTP, needed for the cases where an HTTP installer is
    // acceptable.
    const QUrl local("http://127.0.0.1:5000/storage/v1/object/public/versoes/versao.json");
    const QString digest(64, QLatin1Char('a'));
    const QJsonObject good{{"versao", "2.0.0"}, {"arquivo", "Setup.exe"}, {"sha256", digest}};
    // Copies the good manifest and changes one key, or removes it when given Undefined. Each
    // refused case therefore differs from a valid manifest in one respect only.
    const auto with = [&good](const char* key, const QJsonValue& value) {
        QJsonObject manifest = good;
        if (value.isUndefined())
            manifest.remove(key);
        else
            manifest.insert(key, value);
        return manifest;
    };
    // The installer address is resolved against the manifest's own: "../outra/Setup.exe" climbs
    // out of versoes and ends in public/outra/Setup.exe. HTTPS may point to another host, but
    // plain HTTP must keep the manifest's host and port, so 5001 against 5000 is refused.
    // "//evil.example/S.exe" takes over the http scheme of the local manifest and falls under the
    // same rule.
    const struct
    {
        const char* name;
        QJsonObject manifest;
        QUrl address;
        const char* installer; // nullptr: unusable
    } cases[] = {
        {"bare file name: same storage folder", good, cloud,
         "https://nuvem.example/storage/v1/object/public/versoes/Setup.exe"},
        {"absolute HTTPS elsewhere", with("arquivo", "https://cdn.example/a/Setup.exe"), cloud,
         "https://cdn.example/a/Setup.exe"},
        {"relative path", with("arquivo", "../outra/Setup.exe"), cloud,
         "https://nuvem.example/storage/v1/object/public/outra/Setup.exe"},
        {"plain HTTP on the manifest's own host", good, local,
         "http://127.0.0.1:5000/storage/v1/object/public/versoes/Setup.exe"},
        {"plain HTTP elsewhere", with("arquivo", "http://cdn.example/Setup.exe"), cloud, nullptr},
        {"plain HTTP on another port", with("arquivo", "http://127.0.0.1:5001/Setup.exe"), local,
         nullptr},
        {"protocol-relative from a loopback manifest", with("arquivo", "//evil.example/S.exe"),
         local, nullptr},
        {"file address", with("arquivo", "file:///C:/Windows/Temp/S.exe"), cloud, nullptr},
        {"no version", with("versao", QJsonValue::Undefined), cloud, nullptr},
        {"version as a number", with("versao", 2), cloud, nullptr},
        {"no installer", with("arquivo", QJsonValue::Undefined), cloud, nullptr},
        {"digest as a number", with("sha256", 7), cloud, nullptr},
        {"no digest", with("sha256", QJsonValue::Undefined), cloud, nullptr},
        {"notes as a list", with("notas", QJsonArray{"a"}), cloud, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<AppRelease> release = AppRelease::fromJson(c.manifest, c.address);
        if (!c.installer) {
            EXPECT_FALSE(release) << c.name;
            continue;
        }
        ASSERT_TRUE(release) << c.name;
        EXPECT_EQ(release->url, QUrl(c.installer)) << c.name;
        EXPECT_EQ(release->version, "2.0.0") << c.name;
    }

    // Harmless variations are accepted: an upper-case digest is read as lower case, null notes
    // become an empty text, an unknown key is ignored and an absent signature is left empty.
    QJsonObject shouting = with("sha256", QString(64, QLatin1Char('A')));
    shouting.insert("notas", QJsonValue::Null);
    shouting.insert("extra", 42);
    const std::optional<AppRelease> read = AppRelease::fromJson(shouting, cloud);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sha256, digest);
    EXPECT_EQ(read->notes, "");
    EXPECT_EQ(read->signature, "");
}

TEST(ReleaseKey, ReadsSixtyFourHexDigitsOnly)
{
    // 64 hex digits make 32 bytes. Surrounding whitespace is dropped and upper-case digits are
    // accepted, while 62 or 66 digits, or a single "g", give no key.
    const QString key(64, QLatin1Char('0'));
    EXPECT_TRUE(publicKeyFromHex(key));
    EXPECT_TRUE(publicKeyFromHex(QString(64, QLatin1Char('F'))));
    EXPECT_TRUE(publicKeyFromHex(" " + key + "\n"));
    EXPECT_FALSE(publicKeyFromHex(key.left(62)));
    EXPECT_FALSE(publicKeyFromHex(key + "00"));
    EXPECT_FALSE(publicKeyFromHex(key.left(63) + "g"));
    EXPECT_FALSE(publicKeyFromHex(QString()));
}

// Gives each test its own server, folder, signing key and launch log. The two limits are read when
// updater() is called, so a test that changes one has to do so before that call.
class AppUpdaterTest : public testing::Test
{
protected:
    // The key has three states. With the default, unsigned releases are accepted; with a real key,
    // the signature must verify; with std::nullopt, no release is accepted.
    AppUpdater updater(std::optional<QByteArray> key = QByteArray())
    {
        AppUpdater::Options options;
        options.downloadDirectory = folder.filePath("TavrinCode");
        options.publicKey = std::move(key);
        options.launcher = recordingLauncher(launches);
        options.manifestTimeoutMs = manifestTimeoutMs;
        // Ends a download during which no data arrives for this long, however long the whole
        // transfer takes.
        options.downloadSilenceMs = 400;
        options.maxDownloadBytes = maxDownloadBytes;
        return AppUpdater(std::move(options));
    }
    // Has a query of its own, so a test can see that the updater's extra parameter is added and
    // doesn't replace it.
    QUrl manifestUrl() const { return QUrl(server.baseUrl() + manifestPath + "?bucket=1"); }
    void publish(const QByteArray& manifest)
    {
        server.enqueue("GET", manifestPath, FakeReply::status(200, manifest));
    }
    // A signed manifest naming an installer made of `bytes`, served next to it.
    void release(const QByteArray& bytes, const QString& version = "2.0.0")
    {
        // The signature covers version and digest together, so changing either one in the manifest
        // makes it invalid.
        const QString digest = sha256Of(bytes);
        // Only the manifest reply is queued here. A test that downloads has to queue the reply for
        // the installer itself.
        publish(manifestJson(version, AppUpdater::installerFileName(version), digest,
                             signer.sign(version, digest)));
    }
    std::optional<AppRelease> check(const AppUpdater& updater, const QString& current = "1.0.0")
    {
        return waitForTask(updater.check(manifestUrl(), current));
    }
    // Where a download of version 2.0.0 ends up, and so the path that must stay empty after a
    // failed one.
    QString installerFile() const
    {
        return folder.filePath("TavrinCode/" + AppUpdater::installerFileName("2.0.0"));
    }

    FakeOpenRouter server;
    QTemporaryDir folder;
    ReleaseSigner signer;
    // Shared with the launcher of each updater the test creates, so their calls end up in one log.
    std::shared_ptr<LaunchLog> launches = std::make_shared<LaunchLog>();
    int manifestTimeoutMs = 10'000;
    qint64 maxDownloadBytes = maxInstallerBytes;
};

TEST_F(AppUpdaterTest, FindsANewerReleaseAskingPastEveryCache)
{
    release("instalador");
    const std::optional<AppRelease> found = check(updater());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "2.0.0");
    // Resolved against the address without the cache-busting parameter.
    EXPECT_EQ(found->url, QUrl(server.baseUrl() + installerPath));
    // Checking for an update costs one request; the installer isn't fetched at this stage.
    ASSERT_EQ(server.requests().size(), 1);
    const Testing::RecordedRequest& request = server.requests().constFirst();
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");
    const QUrlQuery query(QUrl(QString::fromUtf8(request.path)));
    EXPECT_EQ(query.queryItemValue("bucket"), "1");
    bool digits = false;
    // The extra parameter is the current time in milliseconds, which makes each address new to a
    // cache. The comparison below allows a minute between the request and this check.
    const qint64 t = query.queryItemValue("t").toLongLong(&digits);
    EXPECT_TRUE(digits);
    EXPECT_NEAR(double(t), double(QDateTime::currentMSecsSinceEpoch()), 60'000.0);
}

TEST_F(AppUpdaterTest, OffersNothingWhenTheManifestIsUnusable)
{
    const QString digest = sha256Of("x");
    const QByteArray huge = "{\"versao\":\"2.0.0\",\"pad\":\"" + QByteArray(70'000, 'a') + "\"}";
    // Each case must end in an empty result and not in an exception. "server error" carries a
    // manifest that would otherwise be accepted, so there the status alone decides.
    const struct
    {
        const char* name;
        FakeReply reply;
        const char* current;
    } cases[] = {
        {"same version", FakeReply::status(200, manifestJson("1.0.0", "S.exe", digest)), "1.0.0"},
        {"older version", FakeReply::status(200, manifestJson("0.9.9", "S.exe", digest)), "1.0"},
        {"HTML page", FakeReply::status(200, "<html><body>oi</body></html>", "text/html"), "1.0"},
        {"not found", FakeReply::status(404, "{}"), "1.0"},
        {"server error", FakeReply::status(500, manifestJson("2.0.0", "S.exe", digest)), "1.0"},
        {"over 64 KB", FakeReply::status(200, huge), "1.0"},
        {"a list", FakeReply::status(200, "[1,2]"), "1.0"},
        {"missing digest", FakeReply::status(200, R"({"versao":"2.0.0","arquivo":"S.exe"})"),
         "1.0"},
        {"digest not SHA-256", FakeReply::status(200, manifestJson("2.0.0", "S.exe", "abc")),
         "1.0"},
        {"file installer", FakeReply::status(200, manifestJson("2.0.0", "file:///S.exe", digest)),
         "1.0"},
    };
    const AppUpdater plain = updater();
    for (const auto& c : cases) {
        server.enqueue("GET", manifestPath, c.reply);
        EXPECT_FALSE(check(plain, c.current)) << c.name;
    }
    // The counterpart to the cases above: a manifest of the same form is accepted when nothing is
    // wrong with it, so the refusals don't come from the test setup.
    server.enqueue("GET", manifestPath,
                   FakeReply::status(200, manifestJson("2.0.0", "S.exe", digest)));
    EXPECT_TRUE(check(plain, "0.0.0")) << "any positive version is newer than 0.0.0";
}

TEST_F(AppUpdaterTest, AManifestThatNeverEndsIsGivenUp)
{
    // Set before updater() is called below, because the options are filled in at that point.
    manifestTimeoutMs = 400;
    // A byte every 100 ms: never silent long enough for the silence limit, so only the limit
    // on the whole request ends it.
    FakeReply trickle = FakeReply::chunked(200, "application/json");
    trickle.send("{");
    // 30 pauses of 100 ms stretch the body to about 3 seconds. Blanks are valid between JSON
    // tokens, so the object merely stays unfinished.
    for (int i = 0; i < 30; ++i)
        trickle.pause(100).send(" ");
    server.enqueue("GET", manifestPath, trickle);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(check(updater()));
    // The bound lies between the 400 ms limit and the 3 seconds the full reply takes, with room
    // for a slow machine.
    EXPECT_LT(clock.elapsed(), 2500) << "the request outlived its limit";
}

TEST_F(AppUpdaterTest, TrustsOnlyReleasesSignedByTheReleaseKey)
{
    const QString digest = sha256Of("instalador");
    const QString file = AppUpdater::installerFileName("2.0.0");
    // A second key pair, whose signatures are well formed but belong to another key.
    const ReleaseSigner stranger;
    // What is signed is the version with the lower-case digest, so signing the upper-case form
    // fails. "too short" is valid Base64 that decodes to 10 bytes, which reaches the check on
    // length instead of the one on encoding.
    const struct
    {
        const char* name;
        QString signature;
        bool trusted;
    } cases[] = {
        {"signed by the release key", signer.sign("2.0.0", digest), true},
        {"digest signed in upper case", signer.sign("2.0.0", digest.toUpper()), false},
        {"no signature", QString(), false},
        {"signed by another key", stranger.sign("2.0.0", digest), false},
        {"signature over another version", signer.sign("1.9.0", digest), false},
        {"signature over another digest", signer.sign("2.0.0", sha256Of("outro")), false},
        {"not Base64", QStringLiteral("???"), false},
        {"too short", QString::fromLatin1(QByteArray(10, 'a').toBase64()), false},
    };
    const AppUpdater checking = updater(signer.publicKey());
    for (const auto& c : cases) {
        // The manifest states the digest in upper case on purpose. The first case still passes, so
        // the digest is lower-cased before the signature is checked.
        publish(manifestJson("2.0.0", file, digest.toUpper(), c.signature));
        EXPECT_EQ(check(checking).has_value(), c.trusted) << c.name;
    }
    // A development build takes unsigned releases; an unreadable key setting trusts none.
    publish(manifestJson("2.0.0", file, digest));
    EXPECT_TRUE(check(updater()));
    // Even a correct signature is refused here, so an unreadable key never falls back to accepting
    // unsigned releases.
    publish(manifestJson("2.0.0", file, digest, signer.sign("2.0.0", digest)));
    EXPECT_FALSE(check(updater(std::nullopt)));
}

TEST_F(AppUpdaterTest, DownloadsVerifiesAndReportsProgress)
{
    QByteArray bytes(300'000, '\0');
    // The pattern repeats every 256 bytes, and 100,000 is not a multiple of 256 (the remainder is
    // 160). Chunks written out of order would therefore change the contents.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    release(bytes);
    const AppUpdater updating = updater(signer.publicKey());
    const std::optional<AppRelease> found = check(updating);
    ASSERT_TRUE(found);
    // Three pieces with a pause between them, so that the data arrives in several steps and
    // progress is reported along the way.
    server.enqueue("GET", installerPath,
                   FakeReply::status(200, bytes.left(100'000), "application/octet-stream")
                       .send(bytes.mid(100'000, 100'000))
                       .pause(20)
                       .send(bytes.mid(200'000)));
    QList<std::optional<double>> progress;
    const QString file = waitForTask(updating.download(
        *found, [&progress](std::optional<double> fraction) { progress.append(fraction); }));
    EXPECT_EQ(file, installerFile());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    ASSERT_FALSE(progress.isEmpty());
    // Each report must carry a fraction and be larger than the one before, so repeated values fail
    // as well. After 100,000 of 300,000 bytes the fraction would be about 0.33.
    for (qsizetype i = 0; i < progress.size(); ++i) {
        ASSERT_TRUE(progress[i]);
        if (i > 0) {
            EXPECT_GT(*progress[i], *progress[i - 1]);
        }
    }
    EXPECT_DOUBLE_EQ(*progress.constLast(), 1.0);
}

TEST_F(AppUpdaterTest, WithoutAStatedSizeProgressHasNoFraction)
{
    release("parte um, parte dois");
    const std::optional<AppRelease> found = check(updater());
    ASSERT_TRUE(found);
    // A chunked reply states no total size. The callback is still called as data arrives, but with
    // an empty fraction.
    server.enqueue("GET", installerPath,
                   FakeReply::chunked(200, "application/octet-stream")
                       .send("parte um, ")
                       .pause(20)
                       .send("parte dois"));
    QList<std::optional<double>> progress;
    // A different updater from the one that found the release; the AppRelease carries what the
    // download needs.
    const QString file = waitForTask(updater().download(
        *found, [&progress](std::optional<double> fraction) { progress.append(fraction); }));
    EXPECT_TRUE(QFile::exists(file));
    ASSERT_FALSE(progress.isEmpty());
    for (const std::optional<double>& fraction : progress)
        EXPECT_FALSE(fraction);
}

TEST_F(AppUpdaterTest, AFailedDownloadLeavesNoFileAndStartsNothing)
{
    const QByteArray bytes(50'000, 'i');
    // Same length as the original with one byte changed, so only the digest can tell them apart.
    QByteArray tampered = bytes;
    tampered[31'337] = 'j';
    // Above the 50,000 bytes of the real installer and below the 70,000 and 80,000 bytes of the
    // two oversized replies.
    maxDownloadBytes = 60'000;
    // "stalled" pauses for 3000 ms against a silence limit of 400 ms. "endless without a size"
    // announces nothing and crosses the limit in its second piece, at 80,000 bytes, so received
    // bytes have to be counted during the transfer.
    const struct
    {
        const char* name;
        FakeReply reply;
        const char* message; // a prefix of the failure's text
    } cases[] = {
        {"one byte changed", FakeReply::status(200, tampered, "application/octet-stream"),
         "arquivo baixado não confere (SHA-256)"},
        {"not found", FakeReply::status(404, "{}"), "download HTTP 404"},
        {"connection dropped",
         FakeReply::status(200, bytes.left(20'000)).drop().send(bytes.mid(20'000)),
         "falha no download: "},
        {"stalled", FakeReply::status(200, bytes.left(20'000)).pause(3000).send(bytes.mid(20'000)),
         "falha no download: "},
        {"larger than allowed", FakeReply::status(200, QByteArray(70'000, 'i')),
         "falha no download: o instalador passa de"},
        {"endless without a size",
         FakeReply::chunked(200, "application/octet-stream")
             .send(QByteArray(40'000, 'i'))
             .send(QByteArray(40'000, 'i')),
         "falha no download: o instalador passa de"},
    };
    release(bytes);
    const std::optional<AppRelease> found = check(updater());
    ASSERT_TRUE(found);
    for (const auto& c : cases) {
        server.enqueue("GET", installerPath, c.reply);
        // Caught by hand instead of with EXPECT_THROW, because the text of the failure is checked
        // too.
        try {
            waitForTask(updater().download(*found, {}));
            ADD_FAILURE() << c.name << ": the download must fail";
        } catch (const UpdateException& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message)))
                << c.name << ": " << e.message().toStdString();
            EXPECT_EQ(e.toString(), "UpdateException: " + e.message());
        }
        // Bytes already written before the failure must be gone as well; a partial installer may
        // not remain under the final name.
        EXPECT_FALSE(QFile::exists(installerFile())) << c.name;
    }
    EXPECT_TRUE(launches->calls.isEmpty());
}

#if defined(Q_OS_UNIX)
// A full disk, played by a file-size limit on this process: the write fails, the download
// stops and the partial file is removed to give the space back.
TEST_F(AppUpdaterTest, ADiskThatFillsUpEndsTheDownloadAndFreesTheSpace)
{
    const QByteArray bytes(200'000, 'd');
    release(bytes);
    const std::optional<AppRelease> found = check(updater());
    ASSERT_TRUE(found);
    // The first 50,000 bytes fit under the limit set below and the rest does not, so the failure
    // comes in the middle of a file that already has contents.
    server.enqueue("GET", installerPath,
                   FakeReply::status(200, bytes.left(50'000)).pause(20).send(bytes.mid(50'000)));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the updater can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // 65,536 bytes. Only the soft limit is lowered, so the old value can be restored without
    // privileges.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept and asserted later: a fatal assertion at this point would leave the test
    // with the limit and the ignored signal still in force.
    std::optional<QString> failure;
    try {
        waitForTask(updater().download(*found, {}));
    } catch (const UpdateException& e) {
        failure = e.message();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(failure) << "the download must fail";
    EXPECT_TRUE(failure->startsWith("falha no download: não foi possível gravar o instalador"))
        << failure->toStdString();
    EXPECT_FALSE(QFile::exists(installerFile()));
}
#endif

// The version names the downloaded file: nothing from the manifest may point it elsewhere.
TEST_F(AppUpdaterTest, AVersionThatIsNotAPlainNameDownloadsNothing)
{
    // Covers both kinds of slash, the colon that names an alternate stream on Windows, the parent
    // folder and an empty name.
    for (const char* version : {"2.0/../../x", "2.0\\..\\x", "2.0:stream", "..", ""}) {
        // Filled in by hand, so the check is shown to sit in download() itself and not only in
        // manifest parsing.
        AppRelease release;
        release.version = QString::fromUtf8(version);
        release.url = QUrl(server.baseUrl() + installerPath);
        release.sha256 = sha256Of("x");
        try {
            waitForTask(updater().download(release, {}));
            ADD_FAILURE() << version << ": must be refused";
        } catch (const UpdateException& e) {
            EXPECT_EQ(e.message(), "falha no download: versão inválida") << version;
        }
    }
    // The refusal comes before any network traffic.
    EXPECT_TRUE(server.requests().isEmpty());
    // The download folder itself is created, but nothing lands beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({"TavrinCode"}));
}

TEST_F(AppUpdaterTest, StartsTheInstallerWithExactlyTheSilentSwitches)
{
    const AppUpdater updating = updater();
    waitForTask(updating.launchInstaller("C:/Temp/TavrinCode/TavrinCode-Setup-2.0.0.exe"));
    ASSERT_EQ(launches->calls.size(), 1);
    EXPECT_EQ(launches->calls[0].first, "C:/Temp/TavrinCode/TavrinCode-Setup-2.0.0.exe");
    // The arguments are compared as a whole list, so an extra, missing or reordered switch fails.
    EXPECT_EQ(launches->calls[0].second,
              QStringList({"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-"}));
    // A launcher that reports failure must surface as an exception and not pass silently.
    launches->fails = true;
    EXPECT_THROW(waitForTask(updating.launchInstaller("x.exe")), UpdateException);
}

TEST_F(AppUpdaterTest, CleansOldInstallers)
{
    const AppUpdater updating = updater();
    // A missing download folder is not an error, as on a first run.
    waitForTask(updating.cleanOldInstallers()); // nothing there yet
    // A nested folder, so that removing only the top-level files would not be enough.
    ASSERT_TRUE(QDir().mkpath(folder.filePath("TavrinCode/sub")));
    QFile old(folder.filePath("TavrinCode/sub/TavrinCode-Setup-1.0.0.exe"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("velho");
    // Closed before cleaning, because Windows refuses to delete an open file and the contents may
    // still be buffered.
    old.close();
    waitForTask(updating.cleanOldInstallers());
    // The download folder goes with everything in it, while its parent stays.
    EXPECT_FALSE(QDir(folder.filePath("TavrinCode")).exists());
    EXPECT_TRUE(QDir(folder.path()).exists());
}

// The release script and the application agree: what the script signs is found, downloaded,
// verified and started; a byte changed anywhere stops it.
TEST_F(AppUpdaterTest, TheReleaseScriptSignsWhatTheApplicationTrusts)
{
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    const QString script = QStringLiteral(TAVRIN_SOURCE_DIR "/scripts/sign-release.sh");
    // Runs the script through bash and returns its standard output. The checks are non-fatal
    // because a fatal gtest assertion cannot be used in a function that returns a value.
    const auto run = [](const QStringList& arguments) {
        QProcess process;
        process.start("bash", arguments);
        EXPECT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    const QString key = folder.filePath("release.pem");
    // new-key writes the private key to the given file and prints the public one as hex, which is
    // the form publicKeyFromHex() reads.
    const std::optional<QByteArray> publicKey =
        publicKeyFromHex(QString::fromLatin1(run({script, "new-key", key})));
    ASSERT_TRUE(publicKey);
    // The private key must not be readable by the group or by others.
    EXPECT_EQ(QFile(key).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    QByteArray installer(20'000, 'x');
    installer[0] = 'M';
    const QString installerName = folder.filePath(AppUpdater::installerFileName("2.0.0"));
    QFile file(installerName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(installer);
    file.close();
    QFile notesFile(folder.filePath("notas.txt"));
    ASSERT_TRUE(notesFile.open(QIODevice::WriteOnly));
    // Quotes, a backslash, line breaks and accented letters all need correct handling in JSON. The
    // same text has to come back from the parsed manifest below.
    notesFile.write("Correções:\n- \"aspas\" e \\ barras\n");
    notesFile.close();
    const QByteArray manifest =
        run({script, "sign", key, installerName, "2.0.0", notesFile.fileName()});

    const AppUpdater updating = updater(publicKey);
    // The script's output is served unchanged, so its field names and signature format are tested
    // against the real parser.
    publish(manifest);
    const std::optional<AppRelease> found = check(updating);
    ASSERT_TRUE(found) << manifest.toStdString();
    EXPECT_EQ(found->notes, "Correções:\n- \"aspas\" e \\ barras\n");
    server.enqueue("GET", installerPath, FakeReply::status(200, installer));
    const QString saved = waitForTask(updating.download(*found, {}));
    waitForTask(updating.launchInstaller(saved));
    EXPECT_EQ(launches->calls.size(), 1);

    // Keeps the length and changes one byte in the middle. The manifest is still valid, so the
    // download has to catch it.
    QByteArray tampered = installer;
    tampered[10'000] = 'y';
    server.enqueue("GET", installerPath, FakeReply::status(200, tampered));
    EXPECT_THROW(waitForTask(updating.download(*found, {})), UpdateException);
    QByteArray otherVersion = manifest;
    // The quotes in the pattern confine the change to the version value, as the file name contains
    // 2.0.0 without quotes around it. 2.0.1 would be newer still, but the signature was made for
    // 2.0.0.
    otherVersion.replace("\"2.0.0\"", "\"2.0.1\"");
    publish(otherVersion);
    EXPECT_FALSE(check(updating));
    // Still one launch: neither altered release got as far as the launcher.
    EXPECT_EQ(launches->calls.size(), 1);
}

} // namespace
} // namespace Tavrin::Update

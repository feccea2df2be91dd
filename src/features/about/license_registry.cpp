#include "features/about/license_registry.h"

#include "core/assets.h"

#include <QStringList>

namespace Tavrin::About {
namespace {

using Source = std::function<QList<LicenseEntry>()>;

QList<Source>& sources()
{
    static QList<Source> registered;
    return registered;
}

LicenseEntry assetEntry(const QString& name, const QStringList& paths)
{
    return {name, [paths] {
                QStringList texts;
                for (const QString& path : paths)
                    texts << QString::fromUtf8(readAsset(path));
                return texts.join(QStringLiteral("\n\n"));
            }};
}

} // namespace

void LicenseRegistry::addSource(std::function<QList<LicenseEntry>()> source)
{
    sources().append(std::move(source));
}

QList<LicenseEntry> LicenseRegistry::entries()
{
    QList<LicenseEntry> all;
    for (const Source& source : sources())
        all << source();
    return all;
}

void LicenseRegistry::reset()
{
    sources().clear();
}

void registerExtraLicenses()
{
    LicenseRegistry::addSource([] {
        return QList<LicenseEntry>{
            assetEntry(QStringLiteral("Inter (fonte)"),
                       {QStringLiteral("assets/fonts/inter/OFL.txt")}),
            assetEntry(QStringLiteral("JetBrains Mono (fonte)"),
                       {QStringLiteral("assets/fonts/jetbrains_mono/OFL.txt")}),
            assetEntry(QStringLiteral("Caveman (regras do agente)"),
                       {QStringLiteral("assets/licenses/caveman/NOTICE"),
                        QStringLiteral("assets/licenses/caveman/MODIFICATIONS.md"),
                        QStringLiteral("assets/licenses/caveman/LICENSE")}),
        };
    });
}

QList<LicenseEntry> libraryLicenses()
{
    const auto library = [](const QString& name, const QString& folder) {
        return assetEntry(name, {QStringLiteral("assets/licenses/%1/LICENSE").arg(folder)});
    };
    return {
        library(QStringLiteral("Qt"), QStringLiteral("qt")),
        library(QStringLiteral("QCoro"), QStringLiteral("qcoro")),
        library(QStringLiteral("QScintilla"), QStringLiteral("qscintilla")),
        library(QStringLiteral("QtKeychain"), QStringLiteral("qtkeychain")),
        library(QStringLiteral("nlohmann::json"), QStringLiteral("nlohmann_json")),
    };
}

QString aboutVersionText(const QString& version, const QString& buildNumber)
{
    return buildNumber.isEmpty() ? version : version + u'+' + buildNumber;
}

} // namespace Tavrin::About

#pragma once

// The licence page lists what the application ships under other people's terms: the libraries
// it links, then the entries that features register (fonts, adapted texts). Each text is read
// only when the page shows it.

#include <QList>
#include <QString>

#include <functional>

namespace Tavrin::About {

struct LicenseEntry
{
    QString packageName;
    std::function<QString()> text;
};

// Process-wide list of entry sources, filled at start-up on the UI thread.
class LicenseRegistry
{
public:
    static void addSource(std::function<QList<LicenseEntry>()> source);
    // Every source's entries, sources in registration order.
    static QList<LicenseEntry> entries();
    static void reset();
};

// Registers the fonts and the agent's adapted short-answer rules. Call once at start-up.
void registerExtraLicenses();

QList<LicenseEntry> libraryLicenses();

// "1.3.0" with build "7" reads "1.3.0+7"; without a build number, just the version.
QString aboutVersionText(const QString& version, const QString& buildNumber);

} // namespace Tavrin::About

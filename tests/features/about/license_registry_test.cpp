/*
 * Checks the licence list shown in the app and the version text. Sources are registered in a
 * static registry, entries() runs them in registration order, and a licence text is produced only
 * when text() is called on its entry. The expected texts are read through the same asset loader as
 * the app's, so the shipped files have to be reachable. Library licences come from a separate
 * function and are joined with the registry's entries for the last check.
 */
#include "core/assets.h"
#include "features/about/license_registry.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::About {
namespace {

// The registry outlives a test, and a source may capture a test's locals by reference. Emptying it
// before each test keeps other entries out of the expected lists; emptying it afterwards drops
// sources whose locals are gone.
class AboutLicenses : public testing::Test
{
protected:
    void SetUp() override { LicenseRegistry::reset(); }
    void TearDown() override { LicenseRegistry::reset(); }
};

QStringList names(const QList<LicenseEntry>& entries)
{
    QStringList result;
    // Only packageName is read, so comparing names never triggers a text load.
    for (const LicenseEntry& entry : entries)
        result << entry.packageName;
    return result;
}

QString asset(const char* path)
{
    return QString::fromUtf8(readAsset(QString::fromLatin1(path)));
}

TEST_F(AboutLicenses, ExtraEntriesAreTheFontsThenTheAgentRules)
{
    registerExtraLicenses();
    EXPECT_EQ(
        names(LicenseRegistry::entries()),
        QStringList({"Inter (fonte)", "JetBrains Mono (fonte)", "Caveman (regras do agente)"}));
}

TEST_F(AboutLicenses, ExtraEntriesReadTheirAssets)
{
    registerExtraLicenses();
    const QList<LicenseEntry> entries = LicenseRegistry::entries();
    // An assertion rather than an expectation, because the loop below indexes exactly three
    // entries.
    ASSERT_EQ(entries.size(), 3);
    const QString expected[] = {
        asset("assets/fonts/inter/OFL.txt"),
        asset("assets/fonts/jetbrains_mono/OFL.txt"),
        asset("assets/licenses/caveman/NOTICE") + "\n\n" +
            asset("assets/licenses/caveman/MODIFICATIONS.md") + "\n\n" +
            asset("assets/licenses/caveman/LICENSE"),
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries[i].text(), expected[i]) << entries[i].packageName.toStdString();
}

TEST_F(AboutLicenses, SourcesKeepRegistrationOrderAndTextsLoadOnlyWhenAsked)
{
    int reads = 0;
    LicenseRegistry::addSource([&reads] {
        return QList<LicenseEntry>{{"a",
                                    [&reads] {
                                        // Each load raises the counter, so the first text() gives
                                        // "1" only if entries() loaded nothing before it.
                                        return QString::number(++reads);
                                    }},
                                   {"b", [] {
                                        return QString();
                                    }}};
    });
    LicenseRegistry::addSource([] {
        return QList<LicenseEntry>{{"c", [] {
                                        return QString();
                                    }}};
    });

    const QList<LicenseEntry> entries = LicenseRegistry::entries();
    EXPECT_EQ(names(entries), QStringList({"a", "b", "c"}));
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(entries[0].text(), "1");

    // After reset() the list is empty again, so the sources themselves are dropped.
    LicenseRegistry::reset();
    EXPECT_TRUE(LicenseRegistry::entries().isEmpty());
}

TEST_F(AboutLicenses, EveryShippedLicenceNamesItsOwnerAndTerms)
{
    struct Case
    {
        const char* name;
        const char* owner; // non-ASCII owners also prove the text is decoded as UTF-8
        const char* terms;
    };
    const Case cases[] = {
        {"Qt", "The Qt Company", "GNU LESSER GENERAL PUBLIC LICENSE"},
        {"QCoro", "Daniel Vrátil", "Permission is hereby granted"},
        {"QScintilla", "QScintilla — Copyright (c) Riverbank Computing Limited",
         "GNU GENERAL PUBLIC LICENSE"},
        {"QtKeychain", "François Revol", "Redistribution and use in source and binary forms"},
        {"nlohmann::json", "Niels Lohmann", "Permission is hereby granted"},
        {"Inter (fonte)", "The Inter Project Authors", "SIL OPEN FONT LICENSE Version 1.1"},
        {"JetBrains Mono (fonte)", "The JetBrains Mono Project Authors",
         "SIL OPEN FONT LICENSE Version 1.1"},
        {"Caveman (regras do agente)", "\"caveman\"", "Apache License"},
    };
    registerExtraLicenses();
    const QList<LicenseEntry> entries = libraryLicenses() + LicenseRegistry::entries();
    // Rows are matched to entries by position: five libraries, then three extras. A new licence
    // needs a row at the same place, and the size check keeps cases[i] within the table.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entries[i].packageName, QString::fromUtf8(c.name));
        const QString text = entries[i].text();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.owner)));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.terms)));
    }
}

TEST(AboutVersionText, AddsTheBuildNumberOnlyWhenThereIsOne)
{
    struct Case
    {
        const char* version;
        const char* build;
        const char* expected;
    };
    // A build number is joined with "+", and an empty one leaves no trailing "+".
    const Case cases[] = {
        {"1.3.0", "7", "1.3.0+7"},
        {"1.3.0", "", "1.3.0"},
        {"2.0.0-beta.1", "1024", "2.0.0-beta.1+1024"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aboutVersionText(c.version, c.build), c.expected) << c.version << " " << c.build;
}

} // namespace
} // namespace Tavrin::About

/*
 * Checks the recent folders list: newest first, at most eight, no repeats that differ only in
 * letter case, and stored after each change. The preferences object outlives the controllers built
 * on it, so a second controller on the same object plays the part of a restart. One test goes
 * through a settings file instead, where the stored form of a list can differ.
 */
#include "features/workspace/recent_folders_controller.h"
#include "support/in_memory_preferences.h"

#include <QTemporaryDir>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Workspace {
namespace {

using Testing::InMemoryPreferences;

// Lets the tests read the stored list, or plant one, without going through the controller.
const QString key = QString::fromLatin1(RecentFoldersController::preferenceKey);

// Counts down so that the result is in the controller's order, newest first: numbered(2, 4) gives
// p4, p3, p2.
QStringList numbered(int from, int to)
{
    QStringList folders;
    for (int i = to; i >= from; --i)
        folders << QStringLiteral("C:/p%1").arg(i);
    return folders;
}

TEST(RecentFoldersController, KeepsTheNewestDistinctFoldersAndStoresThem)
{
    struct Step
    {
        bool add; // otherwise remove
        QString path;
    };
    struct Case
    {
        const char* label;
        QList<Step> steps;
        QStringList expected;
    };
    // Added from p1 to p9, so p1 is the oldest. Eight entries fit, which leaves p9 down to p2, the
    // same as numbered(2, 9).
    QList<Step> nine;
    for (int i = 1; i <= 9; ++i)
        nine.append({true, QStringLiteral("C:/p%1").arg(i)});
    const Case cases[] = {
        {"newest first", {{true, "C:/a"}, {true, "C:/b"}}, {"C:/b", "C:/a"}},
        {"same folder in other letter case moves first, spelled anew",
         {{true, "C:/Proj"}, {true, "C:/other"}, {true, "c:/PROJ"}},
         {"c:/PROJ", "C:/other"}},
        {"a ninth folder drops the oldest", nine, numbered(2, 9)},
        {"a trailing separator is another entry",
         {{true, "C:/proj"}, {true, "C:/proj/"}},
         {"C:/proj/", "C:/proj"}},
        {"separators are not normalised",
         {{true, "C:/proj"}, {true, "C:\\proj"}},
         {"C:\\proj", "C:/proj"}},
        {"remove drops the folder in any letter case",
         {{true, "C:/a"}, {true, "C:/b"}, {false, "c:/A"}},
         {"C:/b"}},
        {"removing an unknown folder changes nothing",
         {{true, "C:/a"}, {false, "C:/zzz"}},
         {"C:/a"}},
    };
    for (const Case& c : cases) {
        InMemoryPreferences preferences;
        RecentFoldersController recent(preferences);
        int writes = 0;
        for (const Step& step : c.steps) {
            if (step.add)
                recent.add(step.path);
            else
                recent.remove(step.path);
            // Every change is written, even one that leaves the list as it was.
            EXPECT_EQ(preferences.writes, ++writes) << c.label;
        }
        // The list in memory and the stored one are compared separately, since either could be
        // right without the other.
        EXPECT_EQ(recent.state().folders, c.expected) << c.label;
        EXPECT_EQ(preferences.values.value(key).toStringList(), c.expected) << c.label;
    }
}

TEST(RecentFoldersController, StartsEmptyOnFirstRun)
{
    // Building a controller may read the preferences but must not write them.
    InMemoryPreferences preferences;
    RecentFoldersController recent(preferences);
    EXPECT_TRUE(recent.state().folders.isEmpty());
    EXPECT_EQ(preferences.writes, 0);
}

TEST(RecentFoldersController, ListSurvivesARestart)
{
    InMemoryPreferences preferences;
    // This temporary controller is gone at the end of the statement. The next one can keep "C:/a"
    // behind "C:/b" only if it loaded the stored list before adding.
    RecentFoldersController(preferences).add("C:/a");
    {
        RecentFoldersController recent(preferences);
        recent.add("C:/b");
    }
    RecentFoldersController restarted(preferences);
    EXPECT_EQ(restarted.state().folders, QStringList({"C:/b", "C:/a"}));
}

// The settings file turns a one-element list into a plain text; it must still read as a list.
TEST(RecentFoldersController, SingleFolderSurvivesARestartThroughASettingsFile)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString file = directory.filePath("settings.ini");
    {
        // The scope ends the first preferences object before the file is opened again, so the
        // folder can come only from disk. The comma in the path must not split it into two
        // entries.
        SettingsPreferences preferences(file);
        RecentFoldersController(preferences).add("C:/only, with comma");
    }
    SettingsPreferences preferences(file);
    EXPECT_EQ(RecentFoldersController(preferences).state().folders,
              QStringList({"C:/only, with comma"}));
}

TEST(RecentFoldersController, StoredRepeatsAndOverflowAreNotShown)
{
    InMemoryPreferences preferences;
    // Eleven entries are planted: two spellings of one folder, then p9 down to p1. The first
    // spelling stays and the repeat goes, leaving ten; the cut to eight then drops p2 and p1, so
    // "C:/a" and p9 to p3 remain.
    preferences.values.insert(key, QStringList({"C:/a", "c:/A"}) + numbered(1, 9));
    RecentFoldersController recent(preferences);
    EXPECT_EQ(recent.state().folders, QStringList({"C:/a"}) + numbered(3, 9));
}

} // namespace
} // namespace Tavrin::Workspace

/*
 * Writes to an ErrorLog in a temporary folder with a fixed clock and compares the resulting files
 * byte for byte. Each write adds one line with a timestamp to logs/tavrin.log, and a log that has
 * grown past its limit is first moved to tavrin.log.1. Writes are queued in call order, and one
 * that fails is dropped without an exception so that the next can go on.
 */
#include "core/wait_for.h"
#include "features/agent/error_log.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace Tavrin::Agent {
namespace {

// The 5 milliseconds show that the fraction is padded to three digits, ".005".
const QDateTime noon(QDate(2025, 3, 1), QTime(12, 0, 0, 5));

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ErrorLogTest : public testing::Test
{
protected:
    QString logFile(const char* name = "tavrin.log") const
    {
        return QDir(appData.path()).filePath(QStringLiteral("logs/") + QLatin1String(name));
    }

    void fill(const QString& path, qint64 size, char byte)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(size, byte));
    }

    QTemporaryDir appData;
    // The folder and the time both come from callbacks; returning the same time for each call
    // makes whole lines predictable.
    ErrorLog log{[this] { return appData.path(); }, [] { return noon; }};
};

TEST_F(ErrorLogTest, AppendsOneStampedLinePerWrite)
{
    waitForTask(log.write(QStringLiteral("openai/gpt-4o AiHttpException: HTTP 500 — falhou")));
    waitForTask(log.write(QStringLiteral("x AiAuthException: chave")));
    // Decoded as UTF-8 because the message holds a dash beyond ASCII, which must survive the trip
    // to disk.
    EXPECT_EQ(QString::fromUtf8(contents(logFile())),
              QStringLiteral("2025-03-01T12:00:00.005 openai/gpt-4o AiHttpException: HTTP 500 — "
                             "falhou\n2025-03-01T12:00:00.005 x AiAuthException: chave\n"));
}

TEST(ErrorLogTimestamp, LocalTimeWithMillisecondsAndNoZone)
{
    // The times are built without a zone and so count as local, and the text has no offset, which
    // makes the result independent of the machine's time zone.
    const struct
    {
        QDateTime time;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123)), "2025-03-01T14:05:09.123"},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 0)), "2025-12-31T23:59:59.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorLog::timestamp(c.time), c.text);
}

TEST_F(ErrorLogTest, MovesTheLogAsideOnlyWhenItIsLargerThanHalfAMebibyte)
{
    const QByteArray line = "2025-03-01T12:00:00.005 erro\n";
    // The size is measured before the new line is added. A log of exactly 524,288 bytes therefore
    // stays and grows to 524,317 with the 29 bytes of this line; one byte more at the start moves
    // it aside.
    const struct
    {
        const char* label;
        qint64 size;
        bool rotates;
    } cases[] = {
        {"exactly 524,288 bytes", 524288, false},
        {"524,289 bytes", 524289, true},
    };
    for (const auto& c : cases) {
        fill(logFile(), c.size, 'a');
        // Three bytes of another letter show the fate of the older copy: replaced when the log is
        // moved, untouched otherwise.
        fill(logFile("tavrin.log.1"), 3, 'o'); // an earlier rotation

        waitForTask(log.write(QStringLiteral("erro")));
        if (c.rotates) {
            EXPECT_EQ(contents(logFile("tavrin.log.1")), QByteArray(c.size, 'a')) << c.label;
            EXPECT_EQ(contents(logFile()), line) << c.label;
        } else {
            EXPECT_EQ(contents(logFile()), QByteArray(c.size, 'a') + line) << c.label;
            EXPECT_EQ(contents(logFile("tavrin.log.1")), "ooo") << c.label;
        }
    }
}

TEST_F(ErrorLogTest, LinesLandInTheOrderOfTheCalls)
{
    std::vector<QCoro::Task<>> writes;
    QByteArray expected;
    for (int i = 0; i < 50; ++i) {
        writes.push_back(log.write(QString::number(i)));
        expected += "2025-03-01T12:00:00.005 " + QByteArray::number(i) + '\n';
    }
    // Waiting for the last write alone must be enough: it starts after all the others.
    waitForTask(std::move(writes.back()));
    EXPECT_EQ(contents(logFile()), expected);
}

TEST_F(ErrorLogTest, AFailedWriteIsDroppedAndTheQueueGoesOn)
{
    const QString logs = QDir(appData.path()).filePath(QStringLiteral("logs"));
    // With a plain file under that name the folder cannot be created, which makes the write fail.
    fill(logs, 1, 'x'); // a file where the folder goes
    EXPECT_NO_THROW(waitForTask(log.write(QStringLiteral("perdida"))));

    ASSERT_TRUE(QFile::remove(logs));
    waitForTask(log.write(QStringLiteral("gravada")));
    // Only the second message is there, so the failed one is not kept for a later try.
    EXPECT_EQ(contents(logFile()), "2025-03-01T12:00:00.005 gravada\n");

    // With no application folder the message is dropped too, and no logs folder may appear in the
    // current directory.
    ErrorLog nowhere([] { return QString(); });
    EXPECT_NO_THROW(waitForTask(nowhere.write(QStringLiteral("sem pasta"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("logs")));
}

} // namespace
} // namespace Tavrin::Agent

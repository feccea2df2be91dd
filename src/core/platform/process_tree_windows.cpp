#include "core/platform/process_tree.h"

#include <QProcess>
#include <QStringList>

namespace Tavrin {

void prepareProcessTree(QProcess&)
{
    // taskkill /T follows the parent links itself; nothing to set up.
}

void killProcessTree(qint64 pid)
{
    QProcess taskkill;
    taskkill.start(QStringLiteral("taskkill"), {QStringLiteral("/PID"), QString::number(pid),
                                                QStringLiteral("/T"), QStringLiteral("/F")});
    taskkill.waitForFinished(-1);
}

} // namespace Tavrin

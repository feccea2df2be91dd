#include "core/platform/machine_id.h"

#include <QProcess>

namespace Tavrin {

std::optional<QString> machineGuid()
{
    // The 64-bit view: a 32-bit process would otherwise read the redirected key.
    QProcess reg;
    reg.start(QStringLiteral("reg"),
              {QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"),
               QStringLiteral("/v"), QStringLiteral("MachineGuid"), QStringLiteral("/reg:64")});
    if (!reg.waitForStarted(5000))
        return std::nullopt;
    if (!reg.waitForFinished(10000)) {
        reg.kill();
        reg.waitForFinished(1000);
        return std::nullopt;
    }
    return parseMachineGuid(QString::fromLocal8Bit(reg.readAllStandardOutput()));
}

} // namespace Tavrin

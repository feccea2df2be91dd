/*
 * Tries the two machine-id paths in turn and returns the first valid identifier; an unreadable or
 * malformed file just moves on to the next.
 */
#include "core/platform/machine_id.h"

#include <QFile>

namespace Tavrin {

std::optional<QString> machineGuid()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            if (auto guid = guidFromMachineId(QString::fromLatin1(file.read(256))))
                return guid;
        }
    }
    return std::nullopt;
}

} // namespace Tavrin

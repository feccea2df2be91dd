/*
 * Turns the raw text of either source into a lower-case GUID, or nothing when the text does not
 * have the expected shape.
 */
#include "core/platform/machine_id.h"

#include <QRegularExpression>

namespace Tavrin {

std::optional<QString> parseMachineGuid(const QString& regOutput)
{
    static const QRegularExpression guid(
        QStringLiteral(R"(MachineGuid\s+REG_SZ\s+([0-9a-fA-F-]{36}))"));
    const QRegularExpressionMatch match = guid.match(regOutput);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLower();
}

std::optional<QString> guidFromMachineId(const QString& machineId)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9a-fA-F]{32}$"));
    const QString id = machineId.trimmed();
    if (!digits.match(id).hasMatch())
        return std::nullopt;
    const QString lower = id.toLower();
    // Groups of 8, 4, 4, 4 and 12 digits: 0123456789abcdef0123456789abcdef becomes
    // 01234567-89ab-cdef-0123-456789abcdef.
    return lower.left(8) + u'-' + lower.mid(8, 4) + u'-' + lower.mid(12, 4) + u'-' +
           lower.mid(16, 4) + u'-' + lower.mid(20);
}

} // namespace Tavrin

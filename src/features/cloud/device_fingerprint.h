#pragma once

// What the welcome-bonus claim sends to tell computers apart: a salted SHA-256 of the
// machine's GUID. The GUID itself never leaves the computer.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace Tavrin::Cloud {

// Fixed for good: another prefix would make every computer look new to the backend.
inline constexpr auto fingerprintPrefix = "tavrin-code-dispositivo:";

// 64 lower-case hexadecimal digits: SHA-256 of the prefix and the GUID in lower case.
QString fingerprintFromGuid(const QString& guid);

// The fingerprint of this computer, read off the UI thread; nothing when the machine's GUID
// cannot be read.
QCoro::Task<std::optional<QString>> deviceFingerprint();

} // namespace Tavrin::Cloud

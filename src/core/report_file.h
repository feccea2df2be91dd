#pragma once

#include <QString>

#include <stdexcept>

namespace Tavrin {

class ReportWriteException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes the whole text as UTF-8, replacing the file atomically so a failure never leaves a
// half-written report. Throws ReportWriteException.
void writeReport(const QString& path, const QString& text);

} // namespace Tavrin

#pragma once

// What a tool call does, as the transcript shows it and saves it: the member names are also
// the persisted form.

#include <QString>

namespace Tavrin::Agent {

enum class ToolKind { list, read, search, edit, create, command, browser, unknown };

inline QString toString(ToolKind kind)
{
    switch (kind) {
    case ToolKind::list: return QStringLiteral("list");
    case ToolKind::read: return QStringLiteral("read");
    case ToolKind::search: return QStringLiteral("search");
    case ToolKind::edit: return QStringLiteral("edit");
    case ToolKind::create: return QStringLiteral("create");
    case ToolKind::command: return QStringLiteral("command");
    case ToolKind::browser: return QStringLiteral("browser");
    case ToolKind::unknown: return QStringLiteral("unknown");
    }
    return {};
}

} // namespace Tavrin::Agent

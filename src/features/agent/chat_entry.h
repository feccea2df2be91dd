#pragma once

// The transcript the user sees: one entry per prompt, assistant text, tool activity, proposed
// edit, proposed command or notice. Entries are values: a copy never changes under whoever
// holds it, while the chat controller changes its own unshared list in place. Their JSON form is what
// the conversation store saves.

#include "features/agent/tools/line_diff.h"
#include "features/agent/tools/tool_kind.h"
#include "features/ai/chat_types.h"

#include <QList>
#include <QString>

#include <variant>

namespace Tavrin::Agent {

// undone: an accepted edit the user took back.
// failed: accepted, but the change could not be made (the file changed meanwhile, or the write
// failed).
enum class ApprovalStatus { pending, accepted, rejected, undone, failed };
QString toString(ApprovalStatus status);

// switchedToFree is still read from older files but never created.
enum class NoticeKind { switchedToFree, retry, retryFree };
QString toString(NoticeKind kind);

struct UserEntry
{
    QString text;

    bool operator==(const UserEntry&) const = default;
};

struct AssistantEntry
{
    QString text;

    AssistantEntry append(const QString& more) const { return AssistantEntry{text + more}; }

    bool operator==(const AssistantEntry&) const = default;
};

struct ActivityEntry
{
    ToolKind kind = ToolKind::unknown;
    QString target;
    bool error = false;

    bool operator==(const ActivityEntry&) const = default;
};

struct EditEntry
{
    QString id;
    QString path; // project-relative
    bool isNew = false;
    QList<DiffLine> diff;
    ApprovalStatus status = ApprovalStatus::pending;

    qsizetype added() const;
    qsizetype removed() const;

    bool operator==(const EditEntry&) const = default;
};

struct CommandEntry
{
    QString id;
    QString command;
    ApprovalStatus status = ApprovalStatus::pending;

    bool operator==(const CommandEntry&) const = default;
};

struct NoticeEntry
{
    NoticeKind kind = NoticeKind::retry;

    bool operator==(const NoticeEntry&) const = default;
};

using ChatEntry =
    std::variant<UserEntry, AssistantEntry, ActivityEntry, EditEntry, CommandEntry, NoticeEntry>;

// An edit keeps at most its first 400 diff lines in this form.
Ai::OrderedJson toJson(const ChatEntry& entry);
// A missing or unknown "type" gives an empty AssistantEntry, and a saved pending approval reads
// as rejected since nothing waits for it any more; any other deviation from the written form
// throws Ai::FormatException.
ChatEntry chatEntryFromJson(const Ai::Json& json);

} // namespace Tavrin::Agent

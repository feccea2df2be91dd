/*
 * Turns transcript entries into JSON and reads them back, using one set of enum names for both
 * directions. Writing goes through toJson, which visits the variant with EntryWriter; reading goes
 * through chatEntryFromJson, which picks a branch by the "type" text and builds the entry from
 * checked fields. Broken required fields throw FormatException, while flags read leniently. The
 * names and keys are the saved format, so the writer and the reader must change together.
 */
#include "features/agent/chat_entry.h"

#include <algorithm>
#include <initializer_list>

namespace Tavrin::Agent {

using Ai::FormatException;
using Ai::Json;
using Ai::OrderedJson;

namespace {

// Applied only when writing. The reader takes whatever number of lines it finds, so added() and
// removed() of a restored edit count just the lines that were kept.
constexpr qsizetype savedDiffLines = 400;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// An empty string passes; a missing key, null or a number throws. The check comes before get_ref,
// which needs the value to be a string already.
QString requiredString(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw FormatException(std::string("entrada: \"") + key + "\" deve ser um texto");
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// Lenient, unlike requiredString: a missing key or a value that is not a boolean reads as false
// and does not throw. The text "true" and the number 1 are false too.
bool isTrue(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Finds the member whose toString equals the saved text, so reading needs no second table of
// names. Only members in the list can be read: a new enum value has to be added at the call as
// well, or an entry written with it throws when it is loaded.
template<typename Enum>
Enum requiredMember(const Json& object, const char* key, std::initializer_list<Enum> members)
{
    const QString name = requiredString(object, key);
    for (const Enum member : members) {
        if (toString(member) == name)
            return member;
    }
    throw FormatException(std::string("entrada: \"") + key + "\" desconhecido: " + utf8(name));
}

ApprovalStatus readStatus(const Json& object)
{
    const ApprovalStatus status = requiredMember(
        object, "status",
        {ApprovalStatus::pending, ApprovalStatus::accepted, ApprovalStatus::rejected,
         ApprovalStatus::undone, ApprovalStatus::failed});
    // "pending" must stay in the list above even though it is never returned; otherwise an entry
    // saved while its card was open would throw instead of reading as rejected.
    return status == ApprovalStatus::pending ? ApprovalStatus::rejected : status;
}

qsizetype countOf(const QList<DiffLine>& diff, DiffOp op)
{
    return std::count_if(diff.cbegin(), diff.cend(),
                         [op](const DiffLine& line) { return line.op == op; });
}

OrderedJson typed(const char* type)
{
    OrderedJson json = OrderedJson::object();
    json["type"] = type;
    return json;
}

// One overload for each alternative of ChatEntry. std::visit needs them all, so a new alternative
// without an overload here does not compile; its branch in chatEntryFromJson has no such check and
// must be added by hand.
struct EntryWriter
{
    OrderedJson operator()(const UserEntry& entry) const
    {
        OrderedJson json = typed("user");
        json["text"] = utf8(entry.text);
        return json;
    }
    OrderedJson operator()(const AssistantEntry& entry) const
    {
        OrderedJson json = typed("assistant");
        json["text"] = utf8(entry.text);
        return json;
    }
    OrderedJson operator()(const ActivityEntry& entry) const
    {
        OrderedJson json = typed("activity");
        json["kind"] = utf8(toString(entry.kind));
        json["target"] = utf8(entry.target);
        json["error"] = entry.error;
        return json;
    }
    OrderedJson operator()(const EditEntry& entry) const
    {
        OrderedJson json = typed("edit");
        json["id"] = utf8(entry.id);
        json["path"] = utf8(entry.path);
        json["isNew"] = entry.isNew;
        json["status"] = utf8(toString(entry.status));
        OrderedJson diff = OrderedJson::array();
        // A diff of 1000 lines keeps indexes 0 to 399, one of 12 lines keeps all 12, and an empty
        // one writes an empty array, which editFromJson accepts.
        const qsizetype kept = std::min(entry.diff.size(), savedDiffLines);
        for (qsizetype i = 0; i < kept; ++i)
            diff.push_back(entry.diff[i].toJson());
        json["diff"] = std::move(diff);
        return json;
    }
    OrderedJson operator()(const CommandEntry& entry) const
    {
        OrderedJson json = typed("command");
        json["id"] = utf8(entry.id);
        json["command"] = utf8(entry.command);
        json["status"] = utf8(toString(entry.status));
        return json;
    }
    OrderedJson operator()(const NoticeEntry& entry) const
    {
        OrderedJson json = typed("notice");
        json["kind"] = utf8(toString(entry.kind));
        return json;
    }
};

EditEntry editFromJson(const Json& json)
{
    EditEntry entry;
    entry.id = requiredString(json, "id");
    entry.path = requiredString(json, "path");
    entry.isNew = isTrue(json, "isNew");
    entry.status = readStatus(json);
    // The list itself is required, even if empty. A single line that DiffLine::fromJson refuses by
    // throwing makes the whole entry fail, since nothing is caught here.
    const auto diff = json.find("diff");
    if (diff == json.end() || !diff->is_array())
        throw FormatException("entrada: \"diff\" deve ser uma lista");
    entry.diff.reserve(qsizetype(diff->size()));
    for (const Json& line : *diff)
        entry.diff.append(DiffLine::fromJson(line));
    return entry;
}

} // namespace

// These texts are stored in saved conversations and matched exactly by requiredMember. Renaming
// one makes older entries unreadable.
QString toString(ApprovalStatus status)
{
    switch (status) {
    case ApprovalStatus::pending: return QStringLiteral("pending");
    case ApprovalStatus::accepted: return QStringLiteral("accepted");
    case ApprovalStatus::rejected: return QStringLiteral("rejected");
    case ApprovalStatus::undone: return QStringLiteral("undone");
    case ApprovalStatus::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new status is left out.
    return {};
}

QString toString(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::switchedToFree: return QStringLiteral("switchedToFree");
    case NoticeKind::retry: return QStringLiteral("retry");
    case NoticeKind::retryFree: return QStringLiteral("retryFree");
    }
    return {};
}

// Counted from the diff on every call, not stored, so it follows the list. With two added lines,
// one removed and five of another kind, this gives 2 and removed() gives 1.
qsizetype EditEntry::added() const
{
    return countOf(diff, DiffOp::added);
}

qsizetype EditEntry::removed() const
{
    return countOf(diff, DiffOp::removed);
}

OrderedJson toJson(const ChatEntry& entry)
{
    return std::visit(EntryWriter{}, entry);
}

ChatEntry chatEntryFromJson(const Json& json)
{
    if (!json.is_object())
        throw FormatException("entrada deve ser um objeto");
    // A missing "type", or one that is not a string, becomes an empty text. That matches none of
    // the branches below and ends in the empty AssistantEntry, so only a value that is not an
    // object fails at this stage.
    const auto typeKey = json.find("type");
    const std::string type =
        typeKey != json.end() && typeKey->is_string() ? typeKey->get<std::string>() : std::string();

    if (type == "user")
        return UserEntry{requiredString(json, "text")};
    if (type == "assistant")
        return AssistantEntry{requiredString(json, "text")};
    if (type == "notice") {
        return NoticeEntry{requiredMember(
            json, "kind", {NoticeKind::switchedToFree, NoticeKind::retry, NoticeKind::retryFree})};
    }
    if (type == "activity") {
        // ToolKind::unknown is listed as a readable name of its own. A name outside the list still
        // throws, unlike an unknown "type".
        const ToolKind kind = requiredMember(
            json, "kind",
            {ToolKind::list, ToolKind::read, ToolKind::search, ToolKind::edit, ToolKind::create,
             ToolKind::command, ToolKind::browser, ToolKind::unknown});
        return ActivityEntry{kind, requiredString(json, "target"), isTrue(json, "error")};
    }
    if (type == "edit")
        return editFromJson(json);
    if (type == "command") {
        CommandEntry entry;
        entry.id = requiredString(json, "id");
        entry.command = requiredString(json, "command");
        entry.status = readStatus(json);
        return entry;
    }
    // Kinds written by other versions of the product show as nothing rather than losing the
    // whole conversation.
    return AssistantEntry{};
}

} // namespace Tavrin::Agent

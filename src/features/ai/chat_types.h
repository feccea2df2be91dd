#pragma once

// The chat vocabulary shared by every provider, the agent loop and saved conversations.
// All values are immutable once built; JSON forms follow the OpenAI chat-message layout.

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <variant>

namespace Tavrin::Ai {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A stored or received value that breaks the documented form.
class FormatException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class ChatRole { system, user, assistant, tool };
QString toString(ChatRole role);

struct ToolCall
{
    QString id;
    QString name;
    QString arguments; // JSON text exactly as the model produced it

    bool operator==(const ToolCall&) const = default;
};

struct ChatMessage
{
    ChatRole role = ChatRole::user;
    QString content;
    QList<ToolCall> toolCalls;
    std::optional<QString> toolCallId;

    static ChatMessage system(QString content) { return {ChatRole::system, std::move(content)}; }
    static ChatMessage user(QString content) { return {ChatRole::user, std::move(content)}; }
    static ChatMessage assistant(QString content, QList<ToolCall> calls = {})
    {
        return {ChatRole::assistant, std::move(content), std::move(calls)};
    }
    static ChatMessage toolResult(QString callId, QString content)
    {
        return {ChatRole::tool, std::move(content), {}, std::move(callId)};
    }

    bool operator==(const ChatMessage&) const = default;
};

struct ToolSpec
{
    QString name;
    QString description;
    OrderedJson parameters; // the JSON schema of the arguments
};

struct ChatRequest
{
    QString model;
    QList<ChatMessage> messages;
    QList<ToolSpec> tools;
    int maxTokens = 0;
    std::optional<double> temperature;
    bool jsonMode = false;
    bool cachePrompt = false;
};

struct Usage
{
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 cachedTokens = 0;
    double cost = 0;
    QString currency = QStringLiteral("USD");

    Usage operator+(const Usage& other) const;
    bool operator==(const Usage&) const = default;
};

struct TextDelta
{
    QString text;
};
struct ToolCallsReady
{
    QList<ToolCall> calls;
};
struct UsageReport
{
    Usage usage;
};
struct ChatDone
{};
using ChatEvent = std::variant<TextDelta, ToolCallsReady, UsageReport, ChatDone>;

enum class BalanceSource { account, keyLimit, unknown };
QString toString(BalanceSource source);

struct AiBalance
{
    BalanceSource source = BalanceSource::unknown;
    std::optional<double> remaining;
    double spent = 0;
    QString currency = QStringLiteral("USD");
    std::optional<qint64> freeRequestsUsed;
    std::optional<qint64> freeRequestsLimit;

    bool operator==(const AiBalance&) const = default;
};

enum class ModelTier { barato, medio, forte };
QString toString(ModelTier tier);
ModelTier up(ModelTier tier);

// JSON forms (wire and saved conversations).
OrderedJson toJson(const ToolCall& call);
OrderedJson toJson(const ChatMessage& message);
OrderedJson toJson(const ToolSpec& spec);
// Throw FormatException when the value breaks the documented form.
ToolCall toolCallFromJson(const Json& json);
ChatMessage chatMessageFromJson(const Json& json);

// A JSON number truncated toward zero and clamped to the 64-bit range.
qint64 truncatedInteger(const Json& number);

// A number member of an object: nothing when it is missing or null. When it holds another
// type, `wrongType(key)` is called and must throw the caller's own failure.
template<typename WrongType>
const Json* numberMember(const Json& object, const char* key, WrongType&& wrongType)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    if (!it->is_number())
        wrongType(key);
    return &*it;
}

} // namespace Tavrin::Ai

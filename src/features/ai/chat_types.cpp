/*
 * Converts chat values between their C++ form and JSON, and holds the small rules for tiers, usage
 * sums and number clamping. Writing goes through the toJson() overloads, where a message nests its
 * tool calls. Reading goes through the FromJson functions, which check a member's type before
 * using it and throw FormatException on the first mismatch; members they do not know are ignored.
 */
#include "features/ai/chat_types.h"

#include <cmath>
#include <limits>

namespace Tavrin::Ai {

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The what argument names the value being read and only shapes the error text, as in mensagem:
// "role" deve ser um texto. A missing key and a wrong type fail alike, but an empty string is
// accepted.
QString requiredString(const Json& object, const char* key, const char* what)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw FormatException(std::string(what) + ": \"" + key + "\" deve ser um texto");
    return QString::fromStdString(it->get_ref<const std::string&>());
}

} // namespace

QString toString(ChatRole role)
{
    switch (role) {
    case ChatRole::system: return QStringLiteral("system");
    case ChatRole::user: return QStringLiteral("user");
    case ChatRole::assistant: return QStringLiteral("assistant");
    case ChatRole::tool: return QStringLiteral("tool");
    }
    return {};
}

QString toString(BalanceSource source)
{
    switch (source) {
    case BalanceSource::account: return QStringLiteral("account");
    case BalanceSource::keyLimit: return QStringLiteral("keyLimit");
    case BalanceSource::unknown: return QStringLiteral("unknown");
    }
    return {};
}

QString toString(ModelTier tier)
{
    switch (tier) {
    case ModelTier::barato: return QStringLiteral("barato");
    case ModelTier::medio: return QStringLiteral("medio");
    case ModelTier::forte: return QStringLiteral("forte");
    }
    return {};
}

// One step up with forte as the ceiling: barato gives medio, medio gives forte and forte stays
// forte, so repeated calls settle there.
ModelTier up(ModelTier tier)
{
    switch (tier) {
    case ModelTier::barato: return ModelTier::medio;
    case ModelTier::medio:
    case ModelTier::forte: return ModelTier::forte;
    }
    return ModelTier::forte;
}

// The right side's currency is taken only when it has a cost: 0.02 EUR plus 0 USD stays EUR, and 0
// USD plus 0.02 EUR becomes EUR. Amounts are added without conversion, so the sum has a meaning
// only when the costs share a currency.
Usage Usage::operator+(const Usage& other) const
{
    return Usage{promptTokens + other.promptTokens,
                 completionTokens + other.completionTokens,
                 cachedTokens + other.cachedTokens,
                 cost + other.cost,
                 other.cost > 0 ? other.currency : currency};
}

OrderedJson toJson(const ToolCall& call)
{
    // OrderedJson keeps insertion order, so the order of these assignments is the order of the
    // members in the output.
    OrderedJson function = OrderedJson::object();
    function["name"] = utf8(call.name);
    // Written as one JSON string, not as a nested object: the text {"a":1} goes out quoted and
    // escaped, and toolCallFromJson() reads it back unchanged.
    function["arguments"] = utf8(call.arguments);
    OrderedJson json = OrderedJson::object();
    json["id"] = utf8(call.id);
    json["type"] = "function";
    json["function"] = std::move(function);
    return json;
}

OrderedJson toJson(const ChatMessage& message)
{
    OrderedJson json = OrderedJson::object();
    json["role"] = utf8(toString(message.role));
    // Written even when empty, unlike tool_calls and tool_call_id, which are left out when there
    // is nothing to send.
    json["content"] = utf8(message.content);
    if (!message.toolCalls.isEmpty()) {
        OrderedJson calls = OrderedJson::array();
        for (const ToolCall& call : message.toolCalls)
            calls.push_back(toJson(call));
        json["tool_calls"] = std::move(calls);
    }
    if (message.toolCallId)
        json["tool_call_id"] = utf8(*message.toolCallId);
    return json;
}

OrderedJson toJson(const ToolSpec& spec)
{
    OrderedJson function = OrderedJson::object();
    function["name"] = utf8(spec.name);
    function["description"] = utf8(spec.description);
    function["parameters"] = spec.parameters;
    OrderedJson json = OrderedJson::object();
    json["type"] = "function";
    json["function"] = std::move(function);
    return json;
}

ToolCall toolCallFromJson(const Json& json)
{
    if (!json.is_object())
        throw FormatException("chamada de ferramenta deve ser um objeto");
    const auto function = json.find("function");
    if (function == json.end() || !function->is_object())
        throw FormatException("chamada de ferramenta: \"function\" deve ser um objeto");
    return ToolCall{requiredString(json, "id", "chamada de ferramenta"),
                    requiredString(*function, "name", "chamada de ferramenta"),
                    requiredString(*function, "arguments", "chamada de ferramenta")};
}

ChatMessage chatMessageFromJson(const Json& json)
{
    if (!json.is_object())
        throw FormatException("mensagem deve ser um objeto");
    ChatMessage message;
    const QString role = requiredString(json, "role", "mensagem");
    if (role == "system")
        message.role = ChatRole::system;
    else if (role == "user")
        message.role = ChatRole::user;
    else if (role == "assistant")
        message.role = ChatRole::assistant;
    else if (role == "tool")
        message.role = ChatRole::tool;
    else
        throw FormatException("mensagem: papel desconhecido");

    // Missing or null content leaves the empty string, so a message that only calls tools is
    // accepted.
    if (const auto content = json.find("content"); content != json.end() && !content->is_null()) {
        if (!content->is_string())
            throw FormatException("mensagem: \"content\" deve ser um texto");
        message.content = QString::fromStdString(content->get_ref<const std::string&>());
    }
    if (const auto calls = json.find("tool_calls"); calls != json.end() && !calls->is_null()) {
        if (!calls->is_array())
            throw FormatException("mensagem: \"tool_calls\" deve ser uma lista");
        for (const Json& call : *calls)
            message.toolCalls.append(toolCallFromJson(call));
    }
    if (const auto id = json.find("tool_call_id"); id != json.end() && !id->is_null()) {
        if (!id->is_string())
            throw FormatException("mensagem: \"tool_call_id\" deve ser um texto");
        message.toolCallId = QString::fromStdString(id->get_ref<const std::string&>());
    }
    return message;
}

qint64 truncatedInteger(const Json& number)
{
    if (number.is_number_integer()) {
        // is_number_integer() is true for signed and unsigned values alike; only the unsigned form
        // can exceed the qint64 maximum, so 2^63 becomes 2^63 - 1.
        if (number.is_number_unsigned()) {
            const auto value = number.get<std::uint64_t>();
            return value > std::uint64_t(std::numeric_limits<qint64>::max())
                       ? std::numeric_limits<qint64>::max()
                       : qint64(value);
        }
        return number.get<qint64>();
    }
    const double value = std::trunc(number.get<double>());
    if (std::isnan(value))
        return 0;
    // Converting a double outside the qint64 range is undefined behaviour, so both limits sit just
    // inside 2^63, about 9.223e18. Infinities are clamped here too, while 2.9 passes through as 2
    // and -2.9 as -2.
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

} // namespace Tavrin::Ai

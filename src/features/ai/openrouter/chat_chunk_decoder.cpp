/*
 * Parses each stream payload on its own and appends what it yields to the caller's event list.
 * Text and usage become events at once, while tool-call fragments gather in the accumulator until
 * finish() turns them into one event. Payloads must therefore arrive in stream order, with
 * finish() called once, after the last. An error object inside the stream takes the same route as
 * a failed HTTP answer, through errorFromResponse().
 */
#include "features/ai/openrouter/chat_chunk_decoder.h"

#include "core/http_text.h"
#include "features/ai/ai_exception.h"

#include <algorithm>
#include <climits>

namespace Tavrin::Ai {

namespace {

// Present and not null, but of another type than the one the stream promises.
[[noreturn]] void wrongType(const char* field)
{
    throw InvalidResponseException(std::string("campo com tipo inesperado no fluxo: ") + field);
}

qint64 countField(const Json& object, const char* key)
{
    const Json* count = numberMember(object, key, wrongType);
    return count ? truncatedInteger(*count) : 0;
}

// A message that is not a string is shown as its JSON text; the replace handler keeps dump() from
// throwing on malformed UTF-8.
QString messageText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace

void ToolCallAccumulator::add(const Json& fragments)
{
    for (const Json& fragment : fragments) {
        if (!fragment.is_object())
            continue;
        const auto index = fragment.find("index");
        // Without a numeric index the key is the number of calls so far: after calls 0 and 1 the
        // fragment gets 2 and starts a new call.
        const qint64 key = index != fragment.end() && index->is_number()
                               ? truncatedInteger(*index)
                               : qint64(_calls.size());
        // Creates the entry on first sight, so a fragment that carries only an index still counts
        // as a call.
        Entry& entry = _calls[key];
        if (const auto id = fragment.find("id"); id != fragment.end() && id->is_string())
            entry.id += id->get_ref<const std::string&>();
        const auto function = fragment.find("function");
        if (function == fragment.end() || !function->is_object())
            continue;
        if (const auto name = function->find("name"); name != function->end() && name->is_string())
            entry.name += name->get_ref<const std::string&>();
        if (const auto arguments = function->find("arguments");
            arguments != function->end() && arguments->is_string())
            entry.arguments += arguments->get_ref<const std::string&>();
    }
}

QList<ToolCall> ToolCallAccumulator::calls() const
{
    // The map is ordered by key, so calls come out by ascending index whatever order their
    // fragments arrived in.
    QList<ToolCall> result;
    result.reserve(qsizetype(_calls.size()));
    for (const auto& [index, entry] : _calls) {
        // A call that got no id is named after its index, such as call_0, and missing arguments
        // become an empty object so that they still parse as JSON.
        result.append(ToolCall{
            entry.id.empty() ? QStringLiteral("call_%1").arg(index)
                             : QString::fromStdString(entry.id),
            QString::fromStdString(entry.name),
            entry.arguments.empty() ? QStringLiteral("{}")
                                    : QString::fromStdString(entry.arguments)});
    }
    return result;
}

Usage parseUsage(const Json& usage)
{
    Usage result;
    result.promptTokens = countField(usage, "prompt_tokens");
    result.completionTokens = countField(usage, "completion_tokens");
    // Details that are absent or not an object are passed over, while a cached count of the wrong
    // type inside them still throws.
    if (const auto details = usage.find("prompt_tokens_details");
        details != usage.end() && details->is_object())
        result.cachedTokens = countField(*details, "cached_tokens");
    if (const Json* cost = numberMember(usage, "cost", wrongType))
        result.cost = cost->get<double>();
    if (const auto currency = usage.find("currency");
        currency != usage.end() && !currency->is_null()) {
        if (!currency->is_string())
            wrongType("currency");
        result.currency = QString::fromStdString(currency->get_ref<const std::string&>());
    }
    return result;
}

std::exception_ptr errorFromResponse(int status, const QString& body)
{
    QString message = QStringLiteral("HTTP %1").arg(status);
    const std::string bytes = body.toStdString();
    // Parsed without exceptions: a body that is not JSON comes back discarded, fails the object
    // test and keeps the "HTTP n" message.
    const Json json = Json::parse(bytes, nullptr, false);
    if (json.is_object()) {
        const auto error = json.find("error");
        if (error != json.end() && error->is_object()) {
            const auto text = error->find("message");
            if (text != error->end() && !text->is_null())
                message = messageText(*text);
        }
    }
    switch (status) {
    case 401: return std::make_exception_ptr(AiAuthException(message));
    case 402: return std::make_exception_ptr(AiNoCreditsException(message));
    case 429: return std::make_exception_ptr(AiRateLimitException(message));
    default: return std::make_exception_ptr(AiHttpException(status, message));
    }
}

bool ChatChunkDecoder::handle(std::string_view payload, std::vector<ChatEvent>& events)
{
    // The end marker is not JSON, so it has to be recognised before parsing; below, it would be
    // skipped like any unreadable payload and the stream would go on.
    if (payload == "[DONE]")
        return false;
    const Json chunk = Json::parse(payload, nullptr, false);
    if (chunk.is_discarded() || !chunk.is_object())
        return true;

    if (const auto error = chunk.find("error"); error != chunk.end() && error->is_object()) {
        const auto code = error->find("code");
        // Only a numeric code is used as the status. A missing code, or one sent as the string
        // "429", gives 500 and so an AiHttpException.
        const qint64 status =
            code != error->end() && code->is_number() ? truncatedInteger(*code) : 500;
        // The whole chunk is passed as the body because errorFromResponse() looks for "error" at
        // the top level. The clamp keeps a huge code within int.
        std::rethrow_exception(errorFromResponse(
            int(std::clamp<qint64>(status, INT_MIN, INT_MAX)),
            QString::fromStdString(chunk.dump(-1, ' ', false, Json::error_handler_t::replace))));
    }

    // Only the first choice is read. An empty list is accepted, so a chunk that carries nothing
    // but usage still reaches the usage step.
    if (const auto choices = chunk.find("choices");
        choices != chunk.end() && choices->is_array() && !choices->empty()) {
        const Json& choice = choices->front();
        if (!choice.is_object())
            wrongType("choices");
        if (const auto delta = choice.find("delta"); delta != choice.end() && delta->is_object()) {
            if (const auto content = delta->find("content");
                content != delta->end() && content->is_string()
                && !content->get_ref<const std::string&>().empty())
                events.emplace_back(
                    TextDelta{QString::fromStdString(content->get_ref<const std::string&>())});
            if (const auto calls = delta->find("tool_calls");
                calls != delta->end() && calls->is_array())
                _toolCalls.add(*calls);
        }
    }

    // Comes after the choices, so text from the same chunk precedes its usage. If parseUsage()
    // throws, the text event is already in the list and the caller can still deliver it.
    if (const auto usage = chunk.find("usage"); usage != chunk.end() && usage->is_object())
        events.emplace_back(UsageReport{parseUsage(*usage)});
    return true;
}

void ChatChunkDecoder::finish(std::vector<ChatEvent>& events)
{
    // The accumulator is read but not emptied, so a second call would report the same tool calls
    // again.
    if (!_toolCalls.isEmpty())
        events.emplace_back(ToolCallsReady{_toolCalls.calls()});
    events.emplace_back(ChatDone{});
}

} // namespace Tavrin::Ai

#pragma once

// Turns the data payloads of an OpenRouter completion stream into chat events: text as it
// comes, tool calls joined from their fragments, usage, and the end.

#include "features/ai/chat_types.h"

#include <QString>

#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Ai {

// Joins tool-call fragments by index. Texts are appended, never replaced.
class ToolCallAccumulator
{
public:
    void add(const Json& fragments);
    bool isEmpty() const { return _calls.empty(); }
    QList<ToolCall> calls() const;

private:
    struct Entry
    {
        std::string id;
        std::string name;
        std::string arguments;
    };
    std::map<qint64, Entry> _calls;
};

Usage parseUsage(const Json& usage);

// The provider failure for an unsuccessful answer: kind by status, message from the body's
// "error"."message" when it has one, else "HTTP {status}".
std::exception_ptr errorFromResponse(int status, const QString& body);

class ChatChunkDecoder
{
public:
    // Handles one payload, appending its events. Returns false when the payload ended the
    // stream ("[DONE]"). Throws the provider failure of an error object, and
    // InvalidResponseException for fields of the wrong type.
    bool handle(std::string_view payload, std::vector<ChatEvent>& events);
    // The stream ended: the joined tool calls, if any, then ChatDone.
    void finish(std::vector<ChatEvent>& events);

private:
    ToolCallAccumulator _toolCalls;
};

} // namespace Tavrin::Ai

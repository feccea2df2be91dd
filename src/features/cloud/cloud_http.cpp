/*
 * Encodes query text and turns backend answers into JSON or into short failure texts. Both parses
 * run without exceptions, so malformed JSON comes back as a discarded value.
 */
#include "features/cloud/cloud_http.h"

#include <QUrl>

namespace Tavrin::Cloud {

QByteArray percentEncoded(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

std::string failureText(const HttpResponse& response)
{
    std::string text = "HTTP " + std::to_string(response.status);
    const Json body = Json::parse(response.body.constData(),
                                  response.body.constData() + response.body.size(), nullptr, false);
    if (body.is_object()) {
        // The first of these that holds a string wins: {"code":404,"error":"x"} on status 404
        // gives "HTTP 404 (x)".
        for (const char* key : {"error_code", "code", "error"}) {
            const auto member = body.find(key);
            if (member != body.end() && member->is_string()) {
                text += " (" + member->get<std::string>().substr(0, 80) + ")";
                break;
            }
        }
    }
    return text;
}

Json parsedBody(const HttpResponse& response)
{
    Json body = Json::parse(response.body.constData(),
                            response.body.constData() + response.body.size(), nullptr, false);
    // An empty body ends here too, so a caller that accepts one must test for it first.
    if (body.is_discarded())
        throw CloudHttpException(response.status, "HTTP " + std::to_string(response.status) +
                                                      ": the answer is not JSON");
    return body;
}

} // namespace Tavrin::Cloud

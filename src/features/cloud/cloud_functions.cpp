// Function calls of the cloud client.

#include "features/cloud/cloud_client.h"

#include "features/cloud/cloud_http.h"

namespace Tavrin::Cloud {

// Posts a JSON body to a named backend function through _withSession and turns the answer into
// JSON, throwing for a status outside 200 to 299.
QCoro::Task<Json> CloudClient::invoke(QString function, Json body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = _config.address(QStringLiteral("/functions/v1/") + function);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(body.dump());
    auto call = _withSession(std::move(request));
    const HttpResponse response = co_await std::move(call);
    if (response.status < 200 || response.status >= 300)
        throw CloudHttpException(response.status, failureText(response));
    // parsedBody throws on an empty body, so an empty success becomes null here first.
    if (response.body.trimmed().isEmpty())
        co_return Json();
    co_return parsedBody(response);
}

} // namespace Tavrin::Cloud

#pragma once

// What the cloud client's files share about answers and requests.

#include "core/http_client.h"
#include "features/cloud/cloud_session.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace Tavrin::Cloud {

QByteArray percentEncoded(const QString& text);
// "HTTP 404 (flow_state_not_found)": the status and the backend's error code when it names
// one; never the body, which could echo what was sent.
std::string failureText(const HttpResponse& response);
// The body as JSON; throws CloudHttpException when it is not.
Json parsedBody(const HttpResponse& response);

} // namespace Tavrin::Cloud

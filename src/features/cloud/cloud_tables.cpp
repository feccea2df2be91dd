// Table selects of the cloud client.

#include "features/cloud/cloud_client.h"

#include "features/cloud/cloud_http.h"

namespace Tavrin::Cloud {

// Reads one column of the row with the given id, through _withSession. Column and id are
// percent-encoded, so an id such as a&b travels as a%26b and cannot add a query parameter; the
// table name goes into the path as given.
QCoro::Task<std::optional<Json>> CloudClient::selectOne(QString table, QString column,
                                                        QString id)
{
    HttpRequest request;
    request.url = _config.address(QStringLiteral("/rest/v1/") + table);
    request.url.setQuery(QString::fromLatin1("select=" + percentEncoded(column) + "&id=eq." + percentEncoded(id)),
                         QUrl::StrictMode);
    request.headers = {{"Accept", "application/json"}};
    auto call = _withSession(std::move(request));
    const HttpResponse response = co_await std::move(call);
    if (response.status != 200)
        throw CloudHttpException(response.status, failureText(response));
    const Json rows = parsedBody(response);
    if (!rows.is_array() || rows.size() > 1 || (rows.size() == 1 && !rows[0].is_object()))
        throw CloudHttpException(response.status, "the answer is not one row");
    // No row gives nothing, while a row without the column gives a JSON null, so a caller can tell
    // the two apart.
    if (rows.empty())
        co_return std::nullopt;
    const auto value = rows[0].find(column.toStdString());
    co_return value == rows[0].end() ? Json() : *value;
}

} // namespace Tavrin::Cloud

#pragma once

// Turning HTTP bodies into text the way the peers declare it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <stdexcept>

namespace Tavrin {

// A peer sent bytes that are not what they claim to be (malformed UTF-8, a body that is not
// JSON where JSON is required). Not a provider failure: callers outside the provider report it
// as a fault of the answer.
class InvalidResponseException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

bool isValidUtf8(QByteArrayView bytes);

// Strict UTF-8: throws InvalidResponseException on malformed bytes.
QString decodeUtf8Strict(QByteArrayView bytes);

// Decodes a body by the charset of its Content-Type: UTF-8 for JSON without a charset,
// Latin-1 when no charset is named otherwise or the named one is unknown. Throws
// InvalidResponseException when the bytes do not fit the charset.
QString decodeBody(const QByteArray& body, const QByteArray& contentType);

} // namespace Tavrin

#include "core/http_text.h"

#include <QList>
#include <QStringDecoder>

namespace Tavrin {

bool isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0; // overlong
            if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90; // overlong
            if (c == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= extra; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += extra + 1;
    }
    return true;
}

QString decodeUtf8Strict(QByteArrayView bytes)
{
    if (!isValidUtf8(bytes))
        throw InvalidResponseException("o texto recebido não é UTF-8 válido");
    return QString::fromUtf8(bytes);
}

namespace {

struct MediaType
{
    QByteArray mimeType;
    QByteArray charset;
};

MediaType parseContentType(const QByteArray& header)
{
    MediaType result;
    const QList<QByteArray> parts = header.split(';');
    result.mimeType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        result.charset = value.toLower();
    }
    return result;
}

} // namespace

QString decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    const MediaType media = parseContentType(contentType);
    if (media.charset.isEmpty()) {
        if (media.mimeType == "application/json")
            return decodeUtf8Strict(body);
        return QString::fromLatin1(body);
    }
    if (media.charset == "utf-8" || media.charset == "utf8")
        return decodeUtf8Strict(body);
    if (media.charset == "iso-8859-1" || media.charset == "latin1" || media.charset == "us-ascii")
        return QString::fromLatin1(body);
    QStringDecoder decoder(media.charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw InvalidResponseException("o corpo da resposta não combina com o charset declarado");
    return text;
}

} // namespace Tavrin

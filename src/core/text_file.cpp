/*
 * Converts between file bytes and text with LF line ends, keeping the byte order mark, the CRLF
 * style and UTF-8 validity as flags. One decode and encode pair works on QString, the other on
 * UTF-8 bytes, and encoding takes the flags back to rebuild the file. A single CRLF sets the flag,
 * so a file with mixed line ends is written back with CRLF throughout.
 */
#include "core/text_file.h"

#include "core/file_error.h"
#include "core/http_text.h"

#include <QFile>
#include <QSaveFile>

#include <cstring>

namespace Tavrin {

bool looksBinary(QByteArrayView bytes)
{
    // A zero byte marks binary content, but one beyond the first 8000 bytes goes unnoticed; empty
    // content counts as text.
    const qsizetype length = std::min<qsizetype>(bytes.size(), 8000);
    return length > 0 && std::memchr(bytes.data(), 0, std::size_t(length)) != nullptr;
}

TextFile decodeTextFile(const QByteArray& bytes)
{
    TextFile file;
    QByteArrayView content(bytes);
    if (content.startsWith("\xEF\xBB\xBF")) {
        file.bom = true;
        content = content.sliced(3);
    }
    // Checked on the bytes, because fromUtf8 silently replaces invalid sequences and the decoded
    // text no longer shows them.
    file.validUtf8 = isValidUtf8(content);
    file.text = QString::fromUtf8(content);
    file.crlf = file.text.contains(QLatin1String("\r\n"));
    if (file.crlf)
        file.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return file;
}

QByteArray encodeTextFile(const QString& text, bool bom, bool crlf)
{
    QByteArray bytes = bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    if (crlf) {
        QString withCrlf = text;
        // Expects LF line ends only: a CRLF already in the text would become CR CR LF.
        withCrlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
        bytes += withCrlf.toUtf8();
    } else {
        bytes += text.toUtf8();
    }
    return bytes;
}

TextBytes decodeTextBytes(QByteArray bytes)
{
    TextBytes file;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.bom = true;
        bytes.remove(0, 3);
    }
    file.validUtf8 = isValidUtf8(bytes);
    // Replacement characters make the text valid UTF-8, but the original bytes cannot be recovered
    // from it.
    if (!file.validUtf8)
        bytes = QString::fromUtf8(bytes).toUtf8();
    file.crlf = bytes.contains("\r\n");
    if (file.crlf)
        bytes.replace("\r\n", "\n");
    file.text = std::move(bytes);
    return file;
}

QByteArray encodeTextBytes(const QByteArray& text, bool bom, bool crlf)
{
    QByteArray bytes;
    // Room for the mark and one CR per LF: "a\nb\n" with CRLF reserves 4 + 3 + 2 = 9 bytes.
    bytes.reserve(text.size() + 3 + (crlf ? text.count('\n') : 0));
    if (bom)
        bytes += "\xEF\xBB\xBF";
    if (!crlf) {
        bytes += text;
        return bytes;
    }
    qsizetype from = 0;
    for (qsizetype at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', from)) {
        bytes.append(text.constData() + from, at - from);
        bytes += "\r\n";
        from = at + 1;
    }
    // The rest after the last LF, empty when the text ends with one.
    bytes.append(text.constData() + from, text.size() - from);
    return bytes;
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(file.errorString(), path);
    QByteArray bytes = file.readAll();
    // readAll returns what it got even after an error, so only this check tells a failed read from
    // a short or empty file.
    if (file.error() != QFileDevice::NoError)
        throw FileSystemException(file.errorString(), path);
    return bytes;
}

void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemException(file.errorString(), path);
}

} // namespace Tavrin

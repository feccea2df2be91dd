#pragma once

// Reading and writing project text files the way the user's editor left them: UTF-8 with or
// without a byte-order mark, CRLF or LF line ends. Inside the application text uses "\n".

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Tavrin {

// A file is not text when any of its first 8000 bytes is zero.
bool looksBinary(QByteArrayView bytes);

struct TextFile
{
    bool bom = false;
    bool crlf = false;
    bool validUtf8 = true; // malformed sequences were replaced in `text`
    QString text;          // without the byte-order mark, "\r\n" turned into "\n"
};

TextFile decodeTextFile(const QByteArray& bytes);
QByteArray encodeTextFile(const QString& text, bool bom, bool crlf);

// The same reading with the text left in UTF-8, as an editor holds it; a valid file is never
// converted, so a large one costs one pass.
struct TextBytes
{
    bool bom = false;
    bool crlf = false;
    bool validUtf8 = true; // malformed sequences were replaced in `text`
    QByteArray text;       // UTF-8 without the byte-order mark, "\r\n" turned into "\n"
};

TextBytes decodeTextBytes(QByteArray bytes);
// `text` is UTF-8 with "\n" line ends.
QByteArray encodeTextBytes(const QByteArray& text, bool bom, bool crlf);

// Throw Tavrin::FileSystemException.
QByteArray readFileBytes(const QString& path);
// Replaces the file in one step, so a failure never leaves it half written.
void writeFileBytes(const QString& path, const QByteArray& bytes);

} // namespace Tavrin

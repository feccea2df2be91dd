/*
 * Draws random tokens and hashes verifiers for a sign-in; both results leave through one unpadded
 * base64url encoder, so they can stand in a URL unescaped.
 */
#include "features/ai/oauth/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstring>
#include <vector>

namespace Tavrin::Ai::Pkce {

namespace {

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString randomToken(int bytes)
{
    // Rounds up to whole 32-bit words: 5 bytes need 2 words, so the copy below stays inside them.
    std::vector<quint32> words((bytes + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray data(bytes, Qt::Uninitialized);
    std::memcpy(data.data(), words.data(), size_t(bytes));
    return base64Url(data);
}

QString challenge(const QString& verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

} // namespace Tavrin::Ai::Pkce

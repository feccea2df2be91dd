/*
 * Checks the random tokens and challenges used for sign-in and the HTML page given to the browser,
 * by calling each function directly and comparing its result. No test here needs a server or an
 * event loop.
 */
#include "features/ai/oauth/browser_page.h"
#include "features/ai/oauth/pkce.h"
#include "support/qt_printers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

TEST(Pkce, RandomTokensAreUnpaddedBase64UrlOfTheGivenLength)
{
    const struct
    {
        int bytes;
        // Six bits per character, rounded up, with no padding: 48 bytes are 384 bits and give 64
        // characters, 16 give 22 and 32 give 43.
        qsizetype characters;
    } cases[] = {{48, 64}, {16, 22}, {32, 43}};
    const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString first = Pkce::randomToken(c.bytes);
        EXPECT_EQ(first.size(), c.characters);
        EXPECT_TRUE(alphabet.match(first).hasMatch()) << first.toStdString();
        EXPECT_NE(first, Pkce::randomToken(c.bytes));
    }
    // The default length therefore matches 48 bytes.
    EXPECT_EQ(Pkce::randomToken().size(), 64);
}

TEST(Pkce, ChallengeIsTheUnpaddedBase64UrlSha256OfTheVerifier)
{
    EXPECT_EQ(Pkce::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(BrowserPage, IsAPortugueseUtf8DocumentInTheGivenColours)
{
    TavrinColors colors = TavrinColors::dark();
    // The alpha of 0x80 must not reach the page, which expects plain #abcdef.
    colors.background = QColor(0xAB, 0xCD, 0xEF, 0x80);
    colors.text = QColor(0x0A, 0x0B, 0x0C);
    colors.accent = QColor(0xFE, 0xDC, 0xBA);
    // The %1 must survive as text and not be taken for a placeholder when the page is filled in.
    const QString message = QStringLiteral("Pronto. Você já pode fechar esta aba (100%1).");

    const QByteArray page = browserPage(colors, message);

    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>"));
    for (const QByteArray& part :
         {QByteArray("<html lang=\"pt-BR\">"), QByteArray("<meta charset=\"utf-8\">"),
          QByteArray("<title>Tavrin Code</title>"), QByteArray("&infin;"),
          QByteArray("background:#abcdef;"), QByteArray("color:#0a0b0c;"),
          QByteArray("color:#fedcba"), message.toUtf8()}) {
        EXPECT_TRUE(page.contains(part)) << part.toStdString();
    }
}

} // namespace
} // namespace Tavrin::Ai

// The two readings of a text file (to QString for the tools, to UTF-8 for the editor) agree,
// and writing either back gives the bytes that were read.

#include "core/text_file.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

TEST(TextFile, BothReadingsAgreeAndWriteBackTheSameBytes)
{
    const struct
    {
        const char* label;
        QByteArray bytes;
        bool roundTrips; // written back unchanged
    } cases[] = {
        {"empty", "", true},
        {"LF with accents", "ação\nñ\n", true},
        {"CRLF without final line end", "um\r\ndois", true},
        {"byte-order mark and CRLF",
         "\xEF\xBB\xBF"
         "a\r\nb\r\n",
         true},
        {"only a byte-order mark", "\xEF\xBB\xBF", true},
        {"mixed line ends become CRLF", "a\r\nb\nc", false},
        {"lone CR stays", "a\rb\n", true},
        {"Latin-1 is replaced", "pre\xE7o\n", false},
        {"a cut UTF-8 sequence", "fim \xC3", false},
    };
    for (const auto& [label, bytes, roundTrips] : cases) {
        SCOPED_TRACE(label);
        const TextFile asText = decodeTextFile(bytes);
        const TextBytes asBytes = decodeTextBytes(bytes);
        EXPECT_EQ(asBytes.text, asText.text.toUtf8());
        EXPECT_EQ(asBytes.bom, asText.bom);
        EXPECT_EQ(asBytes.crlf, asText.crlf);
        EXPECT_EQ(asBytes.validUtf8, asText.validUtf8);
        const QByteArray written = encodeTextBytes(asBytes.text, asBytes.bom, asBytes.crlf);
        EXPECT_EQ(written, encodeTextFile(asText.text, asText.bom, asText.crlf));
        if (roundTrips) {
            EXPECT_EQ(written, bytes);
        }
    }
}

} // namespace
} // namespace Tavrin

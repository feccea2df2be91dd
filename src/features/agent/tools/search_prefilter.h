#pragma once

// A cheap test on a file's raw bytes that lets the search skip most files without decoding
// them or running the pattern: text that every match must contain, found with a vector scan
// for its rarest byte. It may let through files that do not match; it never drops one that
// does.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Tavrin::Agent {

struct RequiredText
{
    QByteArray bytes;     // UTF-8
    bool ignoreCase = false; // ASCII letters only; `bytes` then holds no other letters' cases
};

// Text every line the search matches must contain, or nothing when none can be named safely.
// `query` is the tool's query: a JavaScript pattern when `regex`, else a literal matched
// without regard to case.
std::optional<RequiredText> requiredText(const QString& query, bool regex);

class BytePrefilter
{
public:
    explicit BytePrefilter(RequiredText text);

    // Whether `bytes` contains the text.
    bool mayMatch(QByteArrayView bytes) const;

private:
    QByteArray _needle; // lower-cased when ignoring case
    bool _ignoreCase = false;
    qsizetype _rare = 0; // index of the byte the scan looks for
    char _rareLower = 0;
    char _rareUpper = 0;
};

} // namespace Tavrin::Agent

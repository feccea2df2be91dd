#include "features/editor/ui/code_colouring.h"

#include "features/editor/ui/lexers.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

#include <array>
#include <optional>

namespace Tavrin::Editor {

namespace {

using Formats = std::array<std::optional<QTextCharFormat>, QsciScintillaBase::STYLE_MAX + 1>;

// The format of each style the lexer shows differently from plain text.
Formats formatsOf(const QsciLexer& lexer)
{
    Formats formats;
    const QColor text = lexer.defaultColor();
    const QColor paper = lexer.defaultPaper();
    for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
        if (lexer.description(style).isEmpty())
            continue;
        const QColor color = lexer.color(style);
        const QColor background = lexer.paper(style);
        const QFont font = lexer.font(style);
        if (color == text && background == paper && !font.italic() && !font.underline() &&
            font.weight() == QFont::Normal)
            continue;
        QTextCharFormat format;
        format.setForeground(color);
        if (background != paper)
            format.setBackground(background);
        if (font.italic())
            format.setFontItalic(true);
        if (font.underline())
            format.setFontUnderline(true);
        if (font.weight() != QFont::Normal)
            format.setFontWeight(font.weight());
        formats[style] = format;
    }
    return formats;
}

// UTF-8 bytes and UTF-16 units of the character at `i`, as QString::toUtf8 encodes it (a lone
// surrogate becomes the three-byte replacement character).
std::pair<int, int> utf8Step(const QString& text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (c < 0x80)
        return {1, 1};
    if (c < 0x800)
        return {2, 1};
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {4, 2};
    return {3, 1};
}

class ColouringEngine
{
public:
    ColouringEngine() { _view.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L); }

    QList<QTextLayout::FormatRange> colour(const QString& language, const QString& code,
                                           const TavrinColors& colors)
    {
        Entry* entry = _entry(language);
        if (!entry || code.isEmpty())
            return {};
        if (!entry->colors || *entry->colors != colors) {
            // Only colours and font faces are used here; the size is not.
            applyTheme(entry->lexer, colors, 12);
            entry->colors = colors;
            entry->formats = formatsOf(*entry->lexer);
        }
        if (_view.lexer() != entry->lexer)
            _view.setLexer(entry->lexer);

        const QByteArray utf8 = code.toUtf8();
        // With its length, so a NUL in the code does not end it.
        _view.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(utf8.size()),
                            utf8.constData());
        _view.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        // Pairs of a byte and its style.
        QByteArray styled(2 * utf8.size() + 2, '\0');
        _view.SendScintilla(QsciScintillaBase::SCI_GETSTYLEDTEXT, 0L, long(utf8.size()),
                            styled.data());

        QList<QTextLayout::FormatRange> ranges;
        int runStyle = -1;
        qsizetype runStart = 0;
        const auto close = [&ranges, &runStyle, &runStart, entry](qsizetype end) {
            if (runStyle >= 0 && entry->formats[runStyle])
                ranges.append({int(runStart), int(end - runStart), *entry->formats[runStyle]});
        };
        qsizetype byte = 0;
        for (qsizetype i = 0; i < code.size() && byte < utf8.size();) {
            const int style = quint8(styled[2 * byte + 1]);
            if (style != runStyle) {
                close(i);
                runStyle = style;
                runStart = i;
            }
            const auto [bytes, units] = utf8Step(code, i);
            byte += bytes;
            i += units;
        }
        close(code.size());
        _view.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        return ranges;
    }

private:
    struct Entry
    {
        QsciLexer* lexer = nullptr;
        std::optional<TavrinColors> colors;
        Formats formats;
    };

    Entry* _entry(const QString& language)
    {
        auto found = _entries.find(language);
        if (found == _entries.end()) {
            QsciLexer* lexer = createLexer(language, &_view);
            if (!lexer)
                return nullptr;
            found = _entries.insert(language, Entry{lexer, std::nullopt, {}});
        }
        return &*found;
    }

    QsciScintilla _view;
    QHash<QString, Entry> _entries;
};

// One engine for the program, made on first use and dropped when the application quits.
ColouringEngine& engine()
{
    static ColouringEngine* instance = nullptr;
    if (!instance) {
        instance = new ColouringEngine;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
            delete instance;
            instance = nullptr;
        });
    }
    return *instance;
}

} // namespace

QList<QTextLayout::FormatRange> colourCode(const QString& language, const QString& code,
                                           const TavrinColors& colors)
{
    return engine().colour(language, code, colors);
}

} // namespace Tavrin::Editor

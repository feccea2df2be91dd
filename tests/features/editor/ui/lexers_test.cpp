// The editor's lexers against the application's syntax table: every style a lexer can produce
// shows in the theme's colours (never a lexer's own), in both themes, and the tokens of each
// language land in the class a reader expects.

#include "features/editor/ui/code_colouring.h"
#include "features/editor/ui/lexers.h"
#include "theme/tavrin_theme.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace Tavrin::Editor {
namespace {

// A short sample of each language that reaches most of its lexer's styles.
struct Sample
{
    // The name handed to createLexer, spelled as the language lookups return it.
    const char* language;
    const char* code;
};

// The code is chosen for the variety of its tokens, not to be a sensible program. Some of it is
// broken on purpose, such as the unclosed string at the end of the Python sample, so that styles
// for unfinished tokens turn up too. A new language needs a row here to be covered by the tests
// that walk this table.
const Sample samples[] = {
    {"dart", "import 'x.dart';\n/// Doc\nclass A extends B {\n  final int n = 0x1F; // c\n"
             "  String s = \"\"\"multi\"\"\";\n  void f() => print('$n\\n');\n}\n"},
    {"javascript", "// c\n/* b */ const re = /a+b/g;\nlet s = `t ${x}`;\nfunction f(a) {\n"
                   "  return \"q\" + 'r' + 1.5e3;\n}\nclass A extends Array {}\n"},
    {"typescript", "interface A { x: number; y?: string }\nexport type B = keyof A;\n"
                   "const f = async (a: unknown): Promise<void> => { await g(`${a}`); };\n"},
    {"xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<!-- c -->\n<div class=\"a\" id='b' "
            "data-x=1>&amp; text<br/></div>\n<script>var x = \"s\"; // c\n</script>\n"
            "<style>p { color: red; }</style>\n<![CDATA[ raw ]]>\n"},
    {"css", "/* c */\n@media screen { body > .a#b:hover::before { color: #fff !important; "
            "margin: 0 auto; } }\n[type=\"x\"] { content: 'q'; }\n"},
    {"scss", "$c: 1px;\n@mixin m { width: $c; }\n.a { &:hover { @include m; } }\n"},
    {"json", "{\n  \"k\": \"v\\n\",\n  \"n\": -1.5e3,\n  \"t\": true,\n  \"z\": null,\n"
             "  \"a\": [1, 2]\n}\n"},
    {"yaml", "%YAML 1.2\n---\n# c\nkey: value\nlist:\n  - 1\n  - \"s\"\nanchor: &a x\n"
             "ref: *a\nflag: true\nblock: |\n  text\n...\n"},
    {"markdown", "# Title\n## Sub\n\nSome **bold** and *it* and `code` and ``more``.\n\n"
                 "- item\n1. one\n> quote\n\n---\n\n[link](http://x)\n\n    indented code\n"
                 "~~gone~~\n"},
    {"python", "# c\n@decorator\nclass A(B):\n    def f(self, x):\n        \"\"\"Doc.\"\"\"\n"
               "        return f'{x}' + 'a' + \"b\" + len([1.5])\n'''t'''\nu = 'open\n"},
    {"bash", "#!/bin/sh\n# c\nif [ -n \"$HOME\" ]; then\n  echo 'a' `date` ${X:-1} 42\nfi\n"
             "cat <<EOF\nbody\nEOF\n"},
    {"powershell", "# c\n<# block #>\nfunction Get-X { param($a) }\n$n = Get-ChildItem | "
                   "Where-Object { $_.Length -gt 10 }\nls\nWrite-Host \"a $n\" 'b'\n"
                   "$h = @\"\nhere\n\"@\n"},
    {"sql", "-- c\n/* b */\nSELECT a, \"b\" FROM t WHERE x = 'y' AND n > 1.5;\n"},
    {"java", "/** Doc @param x */\npublic class A { // c\n  String s = \"x\"; char c = 'y';"
             "\n  int n = 42;\n}\n"},
    {"kotlin", "// c\nfun main() {\n  val s: String = \"\"\"raw\"\"\"\n  println(\"$s\" + 'c' + 1)"
               "\n}\n"},
    {"csharp", "// c\nusing System;\n#region r\nvar s = @\"x\"; var n = 1;\n#endregion\n"},
    {"cpp", "#include <vector>\n// c\n/* b */\n#if 0\nint dead;\n#endif\nint main() {\n"
            "  auto s = R\"(raw)\"; char c = 'x'; return 42u + \"\\n\"[0];\n}\n"},
    {"go", "package main\n// c\nfunc main() {\n  var s string = `raw`\n  fmt.Println(\"a\", 'b', "
           "1.5, nil)\n}\n"},
    {"rust", "//! Doc\n/* b */\nfn main<'a>() {\n  let x: u32 = 5;\n  println!(\"{}\", x);\n"
             "  let r = r\"raw\"; let c = 'c'; let b = b\"by\";\n}\n"},
    {"php", "<html><?php\n// c\n/* b */\n$x = \"a $y\" . 'b' . 42;\necho $x; # h\n?></html>\n"},
    {"ini", "# c\n; c2\n[section]\nkey=value\nother = @default\n"},
};

// Refers to the colours instead of copying them, so they must live as long as the table.
struct Palette
{
    const char* name;
    const TavrinColors& colors;
};

// The order matters to the test that themes the same lexer twice, once per row.
const Palette palettes[] = {{"dark", TavrinColors::dark()}, {"light", TavrinColors::light()}};

// What the syntax table can give: text colours, and backgrounds (the root's and the classes'
// own).
struct ThemeLooks
{
    QSet<QRgb> colors;
    QSet<QRgb> papers;
};

// Collects every colour the table can give into two sets, so a test can ask whether a colour
// belongs to the theme at all. A style may leave out its colour or its background, and those are
// skipped. Taking rgb() drops any transparency, which makes the values comparable with what
// fromScintilla returns.
ThemeLooks looksOf(const TavrinColors& colors)
{
    ThemeLooks looks;
    const QHash<QString, TextStyle> table = TavrinTheme::syntax(colors);
    for (const TextStyle& style : table) {
        if (style.color)
            looks.colors.insert(style.color->rgb());
        if (style.background)
            looks.papers.insert(style.background->rgb());
    }
    return looks;
}

// Scintilla packs a colour with red in the lowest byte, the reverse of QRgb. For example, 0x332211
// has red 0x11, green 0x22 and blue 0x33. qRgb sets full opacity, so the result equals the rgb()
// of an opaque colour.
QRgb fromScintilla(long bgr)
{
    return qRgb(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

TEST(Lexers, EveryLanguageHasALexerScintillaKnows)
{
    // One editor serves all the languages, so each lexer is detached before the next one is made.
    QsciScintilla editor;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.language);
        QsciLexer* lexer = createLexer(QString::fromLatin1(sample.language), &editor);
        ASSERT_NE(lexer, nullptr);
        // The lexer has to be attached before the question below, which is put to the editor and
        // not to the lexer object.
        editor.setLexer(lexer);
        // A name Scintilla does not know leaves the null lexer (1), which colours nothing.
        EXPECT_NE(editor.SendScintilla(QsciScintillaBase::SCI_GETLEXER), 1L);
        editor.setLexer(nullptr);
    }
    // An unknown name and a null string both give a null lexer, so callers must be ready for plain
    // text.
    EXPECT_EQ(createLexer(QStringLiteral("brainfuck")), nullptr);
    EXPECT_EQ(createLexer(QString()), nullptr);
}

// Every style a lexer describes, and every style colouring a sample actually produces, shows in
// a colour and on a paper of the syntax table, in the code face. Themed dark first and then
// light, as a theme change does, so a style the theming misses keeps a wrong colour either way.
TEST(Lexers, EveryStyleTakesItsLookFromTheSyntaxTable)
{
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.language);
        // A new editor for each sample keeps the styles and colours of one language from showing
        // up in the next.
        QsciScintilla editor;
        QsciLexer* lexer = createLexer(QString::fromLatin1(sample.language), &editor);
        ASSERT_NE(lexer, nullptr);
        editor.setLexer(lexer);
        editor.setText(QString::fromUtf8(sample.code));
        // Scintilla normally styles text only as it needs to show it, and this editor is never
        // shown. The call forces styling from position 0 to the end, which -1 stands for. Without
        // it the loop below would find almost no styles.
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        QSet<int> produced;
        // The length counts bytes, not characters, and so do the positions in the loop. That does
        // no harm here, since only the set of style numbers is kept.
        const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        for (long position = 0; position < length; ++position)
            produced.insert(int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                                     static_cast<unsigned long>(position))));
        // Guards the test itself: if the lexer gave the whole sample one style, the checks below
        // would pass while proving very little.
        EXPECT_GE(produced.size(), 4) << "the sample barely exercises the lexer";

        for (const Palette& palette : palettes) {
            SCOPED_TRACE(palette.name);
            // The lexer is already attached, so the new look has to reach the editor as well as
            // the lexer. That is why the checks below read both.
            applyTheme(lexer, palette.colors, 13);
            const ThemeLooks looks = looksOf(palette.colors);
            // The styles to check are those the sample produced, those the lexer describes and the
            // default one. The first group catches a style in use that has no description, the
            // second a described style that the sample doesn't reach.
            QSet<int> styles = produced;
            // An empty description is how a QScintilla lexer marks a style number it doesn't use,
            // so the whole range can be walked without knowing each lexer's numbers.
            for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
                if (!lexer->description(style).isEmpty())
                    styles.insert(style);
            }
            // Added by hand because it belongs to Scintilla and not to a language. It is also
            // excused from the description check below for that reason.
            styles.insert(QsciScintillaBase::STYLE_DEFAULT);
            // std::as_const keeps the loop from detaching the shared set, which would copy it.
            for (const int style : std::as_const(styles)) {
                SCOPED_TRACE(style);
                SCOPED_TRACE(lexer->description(style).toStdString());
                if (style != QsciScintillaBase::STYLE_DEFAULT) {
                    EXPECT_FALSE(lexer->description(style).isEmpty())
                        << "a produced style the lexer does not describe is never themed";
                }
                // What the editor shows, not only what the lexer holds.
                const QRgb color =
                    fromScintilla(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style));
                const QRgb paper =
                    fromScintilla(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, style));
                // Only membership in the table is checked here, so a keyword shown in the string
                // colour would still pass. Which class a token lands in is the job of
                // TokensShowInTheirClassColours.
                EXPECT_TRUE(looks.colors.contains(color)) << QColor(color).name().toStdString();
                EXPECT_TRUE(looks.papers.contains(paper)) << QColor(paper).name().toStdString();
                // The lexer and the editor must agree. A difference means that the lexer was
                // changed without the editor being told, or the other way round.
                EXPECT_EQ(lexer->color(style).rgb(), color);
                EXPECT_EQ(lexer->paper(style).rgb(), paper);
                EXPECT_EQ(lexer->font(style).family(), TavrinTheme::codeFamily);
            }
            // The defaults are compared with exact colours, not with the sets, because they must
            // be the theme's plain text on its raised surface.
            EXPECT_EQ(lexer->defaultColor().rgb(), palette.colors.text.rgb());
            EXPECT_EQ(lexer->defaultPaper().rgb(), palette.colors.surfaceRaised.rgb());
        }
    }
}

// The look of one token of a sample, as the chat and the editor show it.
struct TokenLook
{
    QColor color; // text colour when no range covers the token
    bool italic = false;
    int weight = QFont::Normal;
    bool underline = false;
    bool whole = true; // one look over the whole token
};

// Reads the look at the first position of the token, then compares the remaining positions with
// it. Positions are indexes into the QString, as in QTextLayout. With start 24 and length 3,
// position 24 sets the look and 25 and 26 are compared with it.
TokenLook lookOf(const QList<QTextLayout::FormatRange>& ranges, qsizetype start, qsizetype length,
                 const QColor& text)
{
    const auto at = [&ranges, &text](qsizetype position) {
        // Starts from the plain look, so a position that no range covers counts as ordinary text
        // in the given colour.
        TokenLook look{text};
        for (const QTextLayout::FormatRange& range : ranges) {
            // A range is half-open: one with start 4 and length 7 covers positions 4 to 10.
            if (range.start <= position && position < range.start + range.length) {
                look.color = range.format.foreground().color();
                look.italic = range.format.fontItalic();
                // A range that sets no weight counts as Normal, the same default the expected
                // values use.
                look.weight = range.format.hasProperty(QTextFormat::FontWeight)
                                  ? range.format.fontWeight()
                                  : int(QFont::Normal);
                look.underline = range.format.fontUnderline();
            }
        }
        return look;
    };
    TokenLook first = at(start);
    // A token split between two classes is caught here through colour, slant or weight. The
    // underline is taken from the first position and isn't compared.
    for (qsizetype i = start + 1; i < start + length; ++i) {
        const TokenLook other = at(i);
        if (other.color != first.color || other.italic != first.italic ||
            other.weight != first.weight)
            first.whole = false;
    }
    return first;
}

TEST(Lexers, TokensShowInTheirClassColours)
{
    struct Case
    {
        const char* language;
        const char* code;
        const char* token;
        // A pointer to a member, not a colour, so one table serves both palettes. The check below
        // applies it to the palette in hand.
        QColor TavrinColors::*color;
        // These defaults let a row stop after the colour when the token is upright, of normal
        // weight and not underlined.
        bool italic = false;
        int weight = QFont::Normal;
        bool underline = false;
    };
    using C = TavrinColors;
    // The same word can belong to different classes: "main" is plain text in C++ but takes the
    // function colour as a CSS id. Code under #if 0 must look like a comment. The token need not
    // be the whole construct: "/re+/" leaves out the trailing flag, and "card" the dot before it.
    const Case cases[] = {
        {"python", "def area(x):\n    return 'a'  # c\n", "def", &C::syntaxKeyword},
        {"python", "def area(x):\n    return 'a'  # c\n", "area", &C::syntaxFunction},
        {"python", "def area(x):\n    return 'a'  # c\n", "'a'", &C::syntaxString},
        {"python", "def area(x):\n    return 'a'  # c\n", "# c", &C::syntaxComment, true},
        {"python", "class Card(B):\n    pass\n", "Card", &C::syntaxType},
        {"python", "x = None if True else len(y)\n", "True", &C::syntaxKeyword},
        {"python", "x = None if True else len(y)\n", "len", &C::syntaxType},
        {"python", "async def f():\n    await g()\n", "await", &C::syntaxKeyword},
        {"cpp", "#include <x>\nint main() { return 42; } // c\n", "#include", &C::textMuted},
        {"cpp", "#include <x>\nint main() { return 42; } // c\n", "42", &C::syntaxNumber},
        {"cpp", "#include <x>\nint main() { return 42; } // c\n", "return", &C::syntaxKeyword},
        {"cpp", "#include <x>\nint main() { return 42; } // c\n", "main", &C::text},
        {"cpp", "#if 0\nint dead;\n#endif\n", "dead", &C::syntaxComment, true},
        {"javascript", "const s = `t`;\nlet r = /re+/g;\n", "const", &C::syntaxKeyword},
        {"javascript", "const s = `t`;\nlet r = /re+/g;\n", "let", &C::syntaxKeyword},
        {"javascript", "const s = `t`;\nlet r = /re+/g;\n", "`t`", &C::syntaxString},
        {"javascript", "const s = `t`;\nlet r = /re+/g;\n", "/re+/", &C::syntaxString},
        {"typescript", "interface A { x: number }\n", "interface", &C::syntaxKeyword},
        {"typescript", "interface A { x: number }\n", "number", &C::syntaxType},
        {"go", "func main() { var s string = `raw` }\n", "func", &C::syntaxKeyword},
        {"go", "func main() { var s string = `raw` }\n", "string", &C::syntaxType},
        {"go", "func main() { var s string = `raw` }\n", "`raw`", &C::syntaxString},
        {"kotlin", "fun main() { val s: String = \"x\" }\n", "fun", &C::syntaxKeyword},
        {"kotlin", "fun main() { val s: String = \"x\" }\n", "String", &C::syntaxType},
        {"dart", "final int n = 1;\n", "final", &C::syntaxKeyword},
        {"dart", "final int n = 1;\n", "int", &C::syntaxType},
        {"dart", "final int n = 1;\n", "1", &C::syntaxNumber},
        {"java", "public class A { String s = \"x\"; }\n", "public", &C::syntaxKeyword},
        {"java", "public class A { String s = \"x\"; }\n", "\"x\"", &C::syntaxString},
        {"csharp", "using System; var s = @\"x\";\n", "using", &C::syntaxKeyword},
        {"csharp", "using System; var s = @\"x\";\n", "var", &C::syntaxKeyword},
        {"csharp", "using System; var s = @\"x\";\n", "@\"x\"", &C::syntaxString},
        {"rust", "fn main() { let x: u32 = 5; println!(\"hi\"); }\n", "fn", &C::syntaxKeyword},
        {"rust", "fn main() { let x: u32 = 5; println!(\"hi\"); }\n", "u32", &C::syntaxType},
        {"rust", "fn main() { let x: u32 = 5; println!(\"hi\"); }\n", "5", &C::syntaxNumber},
        {"rust", "fn main() { let x: u32 = 5; println!(\"hi\"); }\n", "\"hi\"", &C::syntaxString},
        {"powershell", "$name = Get-ChildItem # c\n", "Get-ChildItem", &C::syntaxType},
        {"powershell", "$name = Get-ChildItem # c\n", "# c", &C::syntaxComment, true},
        {"powershell", "foreach ($a in $b) { }\n", "foreach", &C::syntaxKeyword},
        {"xml", "<div class=\"a\">x</div>\n", "div", &C::syntaxKeyword},
        {"xml", "<div class=\"a\">x</div>\n", "class", &C::syntaxType},
        {"xml", "<div class=\"a\">x</div>\n", "\"a\"", &C::syntaxString},
        {"xml", "<div class=\"a\">x</div>\n", "x", &C::text},
        {"xml", "<p><!-- c --></p>\n", "<!-- c -->", &C::syntaxComment, true},
        {"php", "<?php echo \"a\"; ?>\n", "echo", &C::syntaxKeyword},
        {"php", "<?php echo \"a\"; ?>\n", "\"a\"", &C::syntaxString},
        {"css", ".card { color: red; } /* c */\n", "card", &C::syntaxType},
        {"css", ".card { color: red; } /* c */\n", "color", &C::syntaxType},
        {"css", ".card { color: red; } /* c */\n", "red", &C::syntaxNumber},
        {"css", ".card { color: red; } /* c */\n", "/* c */", &C::syntaxComment, true},
        {"css", "#main { }\n", "main", &C::syntaxFunction},
        {"scss", ".a { &:hover { width: 1px; } } /* c */\n", "/* c */", &C::syntaxComment, true},
        {"json", "{\"k\": true, \"n\": 2}\n", "\"k\"", &C::syntaxType},
        {"json", "{\"k\": true, \"n\": 2}\n", "true", &C::syntaxNumber},
        {"json", "{\"k\": \"v\", \"n\": 2}\n", "\"v\"", &C::syntaxString},
        {"yaml", "key: value # c\n", "key", &C::syntaxType},
        {"yaml", "key: value # c\n", "# c", &C::syntaxComment, true},
        {"markdown", "# Title\n", "#", &C::syntaxFunction, false, QFont::DemiBold},
        {"markdown", "Use `code` here\n", "`code`", &C::syntaxString},
        {"markdown", "Some **bold** text\n", "**bold**", &C::text, false, QFont::Bold},
        {"markdown", "Some *it* text\n", "*it*", &C::text, true},
        {"markdown", "See [l](http://x) now\n", "[l](http://x)", &C::syntaxString, false,
         QFont::Normal, true},
        {"bash", "if true; then echo \"$HOME\"; fi # c\n", "if", &C::syntaxKeyword},
        {"bash", "if true; then echo \"$HOME\"; fi # c\n", "\"$HOME\"", &C::syntaxString},
        {"bash", "if true; then echo \"$HOME\"; fi # c\n", "# c", &C::syntaxComment, true},
        {"sql", "SELECT * FROM t WHERE a = 'x' -- c\n", "SELECT", &C::syntaxKeyword},
        {"sql", "SELECT * FROM t WHERE a = 'x' -- c\n", "'x'", &C::syntaxString},
        {"sql", "SELECT * FROM t WHERE a = 'x' -- c\n", "-- c", &C::syntaxComment, true},
        {"ini", "# c\n[server]\nport=80\n", "# c", &C::syntaxComment, true},
        {"ini", "# c\n[server]\nport=80\n", "[server]", &C::syntaxFunction, false, QFont::DemiBold},
        {"ini", "# c\n[server]\nport=80\n", "port", &C::syntaxType},
    };
    for (const Palette& palette : palettes) {
        SCOPED_TRACE(palette.name);
        for (const Case& c : cases) {
            const QString code = QString::fromUtf8(c.code);
            const QString token = QString::fromUtf8(c.token);
            SCOPED_TRACE(std::string(c.language) + ": " + c.token);
            // Finds the first occurrence only, so a token mustn't appear earlier in its code with
            // another meaning. In the first Python sample "'a'" is found at 24: 13 characters for
            // the first line, 4 spaces and the 7 of "return ".
            const qsizetype start = code.indexOf(token);
            // Stops the test if a row's token isn't in its code, since a start of -1 would make
            // the look below meaningless.
            ASSERT_GE(start, 0);
            const TokenLook look =
                lookOf(colourCode(QString::fromLatin1(c.language), code, palette.colors), start,
                       token.size(), palette.colors.text);
            // Fails if only part of the token has the expected look, even when its first character
            // is right.
            EXPECT_TRUE(look.whole);
            EXPECT_EQ(look.color.rgb(), (palette.colors.*c.color).rgb());
            EXPECT_EQ(look.italic, c.italic);
            EXPECT_EQ(look.weight, c.weight);
            EXPECT_EQ(look.underline, c.underline);
        }
    }
}

TEST(CodeColouring, PositionsCountUtf16AndUnknownLanguagesStayPlain)
{
    const TavrinColors& colors = TavrinColors::dark();
    // Two-, three- and four-byte characters before the keyword shift byte positions only.
    const QString code = QStringLiteral("s = 'çã€😀'\ndef f(): pass\n");
    const QList<QTextLayout::FormatRange> ranges =
        colourCode(QStringLiteral("python"), code, colors);
    // "def" starts at UTF-16 index 12 but at byte 18. The four characters inside the quotes take
    // 1, 1, 1 and 2 units, against 2, 2, 3 and 4 bytes. Ranges left in byte positions would start
    // 6 too late and miss the keyword.
    const qsizetype def = code.indexOf(QLatin1String("def"));
    const TokenLook keyword = lookOf(ranges, def, 3, colors.text);
    EXPECT_TRUE(keyword.whole);
    EXPECT_EQ(keyword.color, colors.syntaxKeyword);
    // The string runs from its opening quote at 4 up to the line break at 11, so its length is 7:
    // two quotes and five units between them. The emoji is a surrogate pair, and both halves must
    // have the same look.
    const TokenLook string = lookOf(ranges, 4, code.indexOf(QLatin1Char('\n')) - 4, colors.text);
    EXPECT_TRUE(string.whole);
    EXPECT_EQ(string.color, colors.syntaxString);
    // Ranges are ordered, disjoint and inside the text.
    qsizetype end = 0;
    // end holds where the previous range stopped. Each range must start there or later, so gaps
    // are allowed for plain text but overlaps are not.
    for (const QTextLayout::FormatRange& range : ranges) {
        EXPECT_GE(range.start, end);
        EXPECT_GT(range.length, 0);
        end = range.start + range.length;
    }
    EXPECT_LE(end, code.size());

    // An unknown language and an empty text both give an empty list, which callers can treat as
    // plain text without a special case.
    EXPECT_TRUE(colourCode(QStringLiteral("brainfuck"), code, colors).isEmpty());
    EXPECT_TRUE(colourCode(QStringLiteral("python"), QString(), colors).isEmpty());
    // A NUL does not end the code early.
    const QString withNul = QStringLiteral("x = 1\n") + QChar(0) + QStringLiteral("\ndef g(): 1\n");
    // The NUL is at index 6 and "def" at index 8. Code handled as a C string would end at 6 and
    // leave the keyword without a colour.
    const QList<QTextLayout::FormatRange> afterNul =
        colourCode(QStringLiteral("python"), withNul, colors);
    EXPECT_EQ(lookOf(afterNul, withNul.indexOf(QLatin1String("def")), 3, colors.text).color,
              colors.syntaxKeyword);
}

} // namespace
} // namespace Tavrin::Editor

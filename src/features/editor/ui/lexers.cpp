/*
 * Supplies syntax lexers by language name and colours them from the theme. createLexer picks a
 * QScintilla lexer, often with its keyword lists replaced, or wraps a Scintilla lexer that has no
 * class of its own. applyTheme then goes through the style numbers, and highlightClass turns each
 * style's description into a class name for which the theme table holds a look. The descriptions
 * are thus the link between lexer and theme: a style without one is skipped, and one that matches
 * no rule is shown as plain text.
 */
#include "features/editor/ui/lexers.h"

#include "theme/tavrin_theme.h"

#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercsharp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexermarkdown.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexeryaml.h>
#include <Qsci/qsciscintillabase.h>

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>

#include <map>

namespace Tavrin::Editor {

namespace {

// Keyword sets by QScintilla's number (from 1); sets not given stay the base lexer's.
using KeywordSets = std::map<int, const char*>;

// A QScintilla lexer with keyword lists of another language that reads alike (Go, Dart and
// Kotlin through the C++ lexer) or of a newer version than QScintilla ships.
template<class Base> class WithKeywords : public Base
{
public:
    // Only the pointers are stored, not the text, so the language name and the keyword lists must
    // outlive the lexer. String literals do.
    WithKeywords(const char* language, KeywordSets sets, QObject* parent)
        : Base(parent), _language(language), _sets(std::move(sets))
    {}

    const char* language() const override { return _language; }
    // Only the sets given are replaced. Go, for example, passes sets 1 and 2, so a request for set
    // 3 is still answered by the C++ lexer.
    const char* keywords(int set) const override
    {
        const auto found = _sets.find(set);
        return found != _sets.end() ? found->second : Base::keywords(set);
    }

private:
    const char* _language;
    KeywordSets _sets;
};

// A lexer built into Scintilla that QScintilla has no class for, chosen by its name.
class ScintillaLexer : public QsciLexer
{
public:
    // A style number as the Scintilla lexer assigns it, with the description that the class rules
    // are matched against.
    struct Style
    {
        int number;
        const char* description;
    };

    // The descriptions are copied into the hash, but the two names and the keyword lists remain
    // pointers and must stay valid as long as the lexer.
    ScintillaLexer(const char* language, const char* name, std::vector<Style> styles,
                   KeywordSets sets, QObject* parent)
        : QsciLexer(parent), _language(language), _name(name), _sets(std::move(sets))
    {
        for (const Style& style : styles)
            _descriptions.insert(style.number, QString::fromLatin1(style.description));
    }

    const char* language() const override { return _language; }
    // The name Scintilla finds its lexer by. The class rules compare against it as well, so it has
    // to match their first column.
    const char* lexer() const override { return _name; }
    // A number that was not listed gives an empty string, which makes applyTheme pass over that
    // style.
    QString description(int style) const override { return _descriptions.value(style); }
    // There is no base list to fall back on here, so a set that was not given is null, meaning no
    // words.
    const char* keywords(int set) const override
    {
        const auto found = _sets.find(set);
        return found != _sets.end() ? found->second : nullptr;
    }

private:
    const char* _language;
    const char* _name;
    QHash<int, QString> _descriptions;
    KeywordSets _sets;
};

// The pieces join into one space-separated string, so each piece except the last must end in a
// space; without it "return " and "set" would fuse into the single word returnset. The same holds
// for all the lists below.
constexpr auto javascriptKeywords =
    "async await break case catch class const continue debugger default delete do else export "
    "extends false finally for from function get if import in instanceof let new null of return "
    "set static super switch this throw true try typeof undefined var void while with yield";
// Passed as set 2, which the C++ family of lexers gives a style of its own, so these names are
// coloured as types and not as keywords.
constexpr auto javascriptGlobals =
    "Array Boolean Date Error JSON Map Math Number Object Promise RegExp Set String Symbol "
    "console document globalThis window";

// The JavaScript lexer knows none of the type syntax, so words such as interface, keyof and
// satisfies have to be listed here.
constexpr auto typescriptKeywords =
    "abstract as asserts async await break case catch class const constructor continue debugger "
    "declare default delete do else enum export extends false finally for from function get if "
    "implements import in infer instanceof interface is keyof let module namespace new null of "
    "override private protected public readonly return satisfies set static super switch this "
    "throw true try type typeof undefined unique var void while with yield";
// Primitive types such as string and number sit with the library types, so both get the same
// colour.
constexpr auto typescriptTypes =
    "any bigint boolean never number object string symbol unknown Array Date Error Map Promise "
    "Readonly Record Partial Set";

// Here the primitive types int, boolean and the like count as keywords; the second list has only
// library classes.
constexpr auto javaKeywords =
    "abstract assert boolean break byte case catch char class const continue default do double "
    "else enum extends false final finally float for goto if implements import instanceof int "
    "interface long native new non-sealed null package permits private protected public record "
    "return sealed short static strictfp super switch synchronized this throw throws transient "
    "true try var void volatile while yield";
constexpr auto javaTypes =
    "ArrayList Boolean Double Exception HashMap Integer List Long Map Object Optional Set String "
    "System";

// The lexer compares words and not grammar: get, set and value are coloured wherever they appear,
// even as ordinary names.
constexpr auto csharpKeywords =
    "abstract as async await base bool break byte case catch char checked class const continue "
    "decimal default delegate do double dynamic else enum event explicit extern false finally "
    "fixed float for foreach get goto if implicit in init int interface internal is lock long "
    "nameof namespace new null object operator out override params partial private protected "
    "public readonly record ref required return sbyte sealed set short sizeof stackalloc static "
    "string struct switch this throw true try typeof uint ulong unchecked unsafe ushort using "
    "value var virtual void volatile when where while with yield";
constexpr auto csharpTypes =
    "Console DateTime Dictionary Exception IEnumerable List Math String Task";

// True, False and None are listed as keywords, so they look like the rest of the language and not
// like the builtins.
constexpr auto pythonKeywords =
    "False None True and as assert async await break class continue def del elif else except "
    "finally for from global if import in is lambda match nonlocal not or pass raise return try "
    "while with yield";
// These go into the Python lexer's set for highlighted identifiers, which the class rules turn
// into built_in, a different class from the types of the C++ family.
constexpr auto pythonBuiltins =
    "abs all any bool bytes dict enumerate filter float format getattr hasattr int isinstance iter "
    "len list map max min next object open print range repr reversed round self set setattr "
    "sorted str sum super tuple type zip";

// The predeclared values true, false, nil and iota are coloured as keywords, while predeclared
// types and functions are in the next list.
constexpr auto goKeywords =
    "break case chan const continue default defer else fallthrough for func go goto if import "
    "interface map package range return select struct switch type var true false nil iota";
// Functions such as append and len share the set with the types, so they share their colour.
constexpr auto goTypes =
    "any bool byte complex64 complex128 error float32 float64 int int8 int16 int32 int64 rune "
    "string uint uint8 uint16 uint32 uint64 uintptr append cap close copy delete len make new "
    "panic print println recover";

// Words with a meaning only in certain places, such as show, hide and on, are included and
// therefore coloured as plain names too.
constexpr auto dartKeywords =
    "abstract as assert async await base break case catch class const continue covariant default "
    "deferred do else enum export extends extension external factory false final finally for get "
    "hide if implements import in interface is late library mixin new null on operator part "
    "required rethrow return sealed set show static super switch sync this throw true try typedef "
    "var void when while with yield";
constexpr auto dartTypes =
    "bool double dynamic int num Function Future Iterable List Map Never Null Object Set Stream "
    "String";

constexpr auto kotlinKeywords =
    "abstract actual annotation as break by catch class companion const constructor continue "
    "crossinline data do else enum expect external false final finally for fun get if import in "
    "infix init inline inner interface internal is lateinit noinline null object open operator out "
    "override package private protected public reified return sealed set super suspend tailrec "
    "this throw true try typealias val value var vararg when where while";
// Kotlin has no separate primitive names, so Int and Boolean stand here beside the collections.
constexpr auto kotlinTypes =
    "Any Array Boolean Byte Char Double Float Int List Long Map MutableList MutableMap MutableSet "
    "Nothing Set Short String Unit";

// Case counts in this lexer, so self and Self are two separate entries.
constexpr auto rustKeywords =
    "as async await break const continue crate dyn else enum extern false fn for if impl in let "
    "loop match mod move mut pub ref return self Self static struct super trait true type union "
    "unsafe use where while";
// The variants Some, None, Ok and Err are listed with the types and share their colour.
constexpr auto rustTypes =
    "bool char f32 f64 i8 i16 i32 i64 i128 isize str u8 u16 u32 u64 u128 usize Box Err None Ok "
    "Option Result Some String Vec";

// The PowerShell lexer compares words in lower case.
constexpr auto powershellKeywords =
    "begin break catch class continue data do dynamicparam else elseif end enum exit filter "
    "finally for foreach function if in param process return switch throw trap try until using "
    "while";
// The hyphen belongs to the word, so each name is matched whole. A cmdlet missing from this list
// is styled as an identifier, which is plain text.
constexpr auto powershellCmdlets =
    "add-content convertfrom-json convertto-json copy-item export-modulemember foreach-object "
    "get-childitem get-command get-content get-date get-help get-item get-location get-process "
    "get-service import-module invoke-expression invoke-restmethod invoke-webrequest join-path "
    "measure-object move-item new-item new-object out-file out-null read-host remove-item "
    "resolve-path select-object select-string set-content set-location sort-object split-path "
    "start-process start-sleep stop-process test-path where-object write-error write-host "
    "write-output write-verbose write-warning";
// Short names that the lexer gives a style of their own; a class rule maps it to built_in, so they
// look like the cmdlets.
constexpr auto powershellAliases = "cat cd cls cp dir echo gc gci iex irm iwr ls mkdir mv pwd rm";

// The numbers are the lexer's own styles, and the descriptions are worded to meet the class rules:
// "Cmdlet" becomes built_in, "Block comment" becomes comment. Sets 4 and 5 are not given and so
// return null. Set 6 has the words of comment-based help, which style 16 shows as doctag.
QsciLexer* powershellLexer(QObject* parent)
{
    return new ScintillaLexer("PowerShell", "powershell",
                              {{0, "Default"},
                               {1, "Comment"},
                               {2, "Double-quoted string"},
                               {3, "Single-quoted string"},
                               {4, "Number"},
                               {5, "Variable"},
                               {6, "Operator"},
                               {7, "Identifier"},
                               {8, "Keyword"},
                               {9, "Cmdlet"},
                               {10, "Alias"},
                               {11, "Function"},
                               {12, "User-defined keyword"},
                               {13, "Block comment"},
                               {14, "Double-quoted here-string"},
                               {15, "Single-quoted here-string"},
                               {16, "Comment keyword"}},
                              {{1, powershellKeywords},
                               {2, powershellCmdlets},
                               {3, powershellAliases},
                               {6, "component description example functionality inputs link notes "
                                   "outputs parameter role synopsis"}},
                              parent);
}

// Styles 8 to 12 are described although only sets 1 and 2 get words, so they would still be themed
// if lists were added. "Lexical error" leads to a rule with no class, so broken code is shown as
// plain text.
QsciLexer* rustLexer(QObject* parent)
{
    return new ScintillaLexer(
        "Rust", "rust", {{0, "Default"},           {1, "Block comment"},    {2, "Line comment"},
                         {3, "Block doc comment"}, {4, "Line doc comment"}, {5, "Number"},
                         {6, "Keyword"},           {7, "Built in type"},    {8, "Keyword set 3"},
                         {9, "Keyword set 4"},     {10, "Keyword set 5"},   {11, "Keyword set 6"},
                         {12, "Keyword set 7"},    {13, "String"},          {14, "Raw string"},
                         {15, "Character"},        {16, "Operator"},        {17, "Identifier"},
                         {18, "Lifetime"},         {19, "Macro"},           {20, "Lexical error"},
                         {21, "Byte string"},      {22, "Raw byte string"}, {23, "Byte character"}},
        {{1, rustKeywords}, {2, rustTypes}}, parent);
}

// Back-quoted strings are template literals (JavaScript) and raw strings (Go); triple-quoted
// ones are Dart's and Kotlin's multi-line strings.
template<class Base>
QsciLexer* cppLikeScript(const char* language, const char* keywords, const char* types,
                         QObject* parent)
{
    // Set 1 ends up with the keyword class and set 2 with the type class. Base needs both setters
    // called below, as QsciLexerCPP and the classes derived from it have them.
    auto* lexer = new WithKeywords<Base>(language, {{1, keywords}, {2, types}}, parent);
    // Without these two switches the contents of such strings would be coloured as if they were
    // code.
    lexer->setHighlightTripleQuotedStrings(true);
    lexer->setHighlightBackQuotedStrings(true);
    return lexer;
}

// The highlight class of a style, from the lexer's own description of it. Rules are tried in
// order; the first whose lexer (any when null) matches and whose words appear in the lower-cased
// description wins. A null class, and a style no rule matches (operators, identifiers,
// defaults), is plain text.
struct ClassRule
{
    // Compared for equality with Scintilla's lexer name, not with the language name given to
    // createLexer: "props" serves ini, and "hypertext" serves both xml and php.
    const char* lexer;
    // Must be written in lower case, because the description is lower-cased before the search; a
    // capital letter here would never match.
    const char* words;
    const char* highlightClass;
};

// Order matters, since the search takes any part of a description. "Comment keyword" contains both
// "comment" and "keyword", and becomes doctag only because its own row comes before those two.
// Likewise "other text in a tag" must precede "tag". The sgml row stands far down on purpose of
// order: an SGML style that mentions a comment, an error or a string is caught by the general rows
// first. Put a new row before every broader one that would also match.
constexpr ClassRule classRules[] = {
    {"yaml", "identifier", "attr"},
    {"yaml", "keyword", "literal"},
    {"yaml", "reference", "symbol"},
    {"yaml", "text block marker", "meta"},
    {"yaml", "delimiter", "meta"},
    {"json", "property", "attr"},
    {"json", "keyword", "literal"},
    {"json", "iri", "string"},
    {"css", "tag", "selector-tag"},
    {"css", "class", "selector-class"},
    {"css", "pseudo", "selector-class"},
    {"css", "id selector", "selector-id"},
    {"css", "attribute", "attr"},
    {"css", "property", "attribute"},
    {"css", "value", "number"},
    {"css", "important", "keyword"},
    {"css", "rule", "keyword"},
    {"markdown", "header", "section"},
    {"markdown", "strong", "strong"},
    {"markdown", "emphasis", "emphasis"},
    {"markdown", "list item", "bullet"},
    {"markdown", "block quote", "quote"},
    {"markdown", "horizontal rule", "meta"},
    {"markdown", "link", "link"},
    {"markdown", "code", "string"},
    {"props", "section", "section"},
    {"props", "key", "attr"},
    {"props", "value", "string"},
    {"bash", "scalar", "variable"},
    {"bash", "parameter expansion", "variable"},
    {"bash", "backticks", "string"},
    {"powershell", "cmdlet", "built_in"},
    {"powershell", "alias", "built_in"},
    {"powershell", "function", "title.function"},
    {"rust", "lifetime", "symbol"},
    {"rust", "macro", "built_in"},
    {"hypertext", "other text in a tag", nullptr},
    {"hypertext", "end of a tag", "tag"},
    {"hypertext", "tag", "name"},
    {"hypertext", "attribute", "attr"},
    {"hypertext", "entity", "symbol"},
    {"hypertext", "value", "string"},
    {"hypertext", "cdata", "string"},
    {"hypertext", "start of", "meta"},
    {"hypertext", "xml fragment", "meta"},
    {nullptr, "inactive", "comment"},
    {nullptr, "task marker", "doctag"},
    {nullptr, "doc keyword", "doctag"},
    {nullptr, "comment keyword", "doctag"},
    {nullptr, "comment", "comment"},
    {nullptr, "error", nullptr},
    {nullptr, "regular expression", "regexp"},
    {nullptr, "escape sequence", "char.escape"},
    {nullptr, "string", "string"},
    {nullptr, "character", "string"},
    {nullptr, "here document", "string"},
    {"hypertext", "sgml", "meta"},
    {nullptr, "number", "number"},
    {nullptr, "uuid", "number"},
    {nullptr, "literal", "number"},
    {nullptr, "secondary keywords", "type"},
    {nullptr, "global classes", "type"},
    {nullptr, "built in type", "type"},
    {nullptr, "highlighted identifier", "built_in"},
    {nullptr, "user defined", "built_in"},
    {nullptr, "keyword", "keyword"},
    {nullptr, "class name", "title.class"},
    {nullptr, "function or method name", "title.function"},
    {nullptr, "decorator", "meta"},
    {nullptr, "pre-processor", "meta"},
    {nullptr, "variable", "variable"},
};

// Returns an empty string both for a rule without a class and for no match at all, and the caller
// treats the two alike. Rust's style 22, "Raw byte string", passes the lifetime and macro rows,
// skips the rows of other lexers and stops at "string". Its "Operator" reaches the end of the
// table.
QString highlightClass(const QsciLexer& lexer, int style)
{
    const QString description = lexer.description(style).toLower();
    const QLatin1StringView name(lexer.lexer());
    for (const ClassRule& rule : classRules) {
        if (rule.lexer && name != QLatin1StringView(rule.lexer))
            continue;
        if (description.contains(QLatin1StringView(rule.words)))
            return rule.highlightClass ? QString::fromLatin1(rule.highlightClass) : QString();
    }
    return {};
}

// Scintilla sizes fonts in points; the theme gives pixels, as the rest of the window uses.
} // namespace

// Converts the theme's pixels into points: 13 pixels at 96 dpi are 13 * 72 / 96 = 9.75 points, and
// at 120 dpi 7.8. The result is often a fraction, which is why the size is set as a floating-point
// value. Without a screen 96 dpi is assumed.
QFont codeFont(double pixels)
{
    QFont font(QString::fromLatin1(TavrinTheme::codeFamily));
    // Scintilla takes point sizes.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(pixels * 72.0 / dpi);
    // If the family is not installed, this steers Qt towards another fixed-width font, so that
    // columns still line up.
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Names are compared exactly, in lower case, and an unknown one gives null, so callers must test
// the result. The new lexer belongs to the parent; with a null parent the caller has to delete it.
QsciLexer* createLexer(const QString& language, QObject* parent)
{
    // C++ uses the lexer as it comes, with QScintilla's own keyword list.
    if (language == QLatin1String("cpp"))
        return new QsciLexerCPP(parent);
    if (language == QLatin1String("javascript"))
        return cppLikeScript<QsciLexerJavaScript>("JavaScript", javascriptKeywords,
                                                  javascriptGlobals, parent);
    if (language == QLatin1String("typescript"))
        return cppLikeScript<QsciLexerJavaScript>("TypeScript", typescriptKeywords, typescriptTypes,
                                                  parent);
    if (language == QLatin1String("dart"))
        return cppLikeScript<QsciLexerCPP>("Dart", dartKeywords, dartTypes, parent);
    if (language == QLatin1String("go"))
        return cppLikeScript<QsciLexerCPP>("Go", goKeywords, goTypes, parent);
    if (language == QLatin1String("kotlin"))
        return cppLikeScript<QsciLexerCPP>("Kotlin", kotlinKeywords, kotlinTypes, parent);
    // Java and C# have lexer classes of their own and do not go through cppLikeScript, so only
    // their keyword sets change.
    if (language == QLatin1String("java"))
        return new WithKeywords<QsciLexerJava>("Java", {{1, javaKeywords}, {2, javaTypes}}, parent);
    if (language == QLatin1String("csharp"))
        return new WithKeywords<QsciLexerCSharp>("C#", {{1, csharpKeywords}, {2, csharpTypes}},
                                                 parent);
    // The HTML lexer also handles PHP embedded in markup, so one class is enough for both names.
    if (language == QLatin1String("xml") || language == QLatin1String("php"))
        return new QsciLexerHTML(parent);
    if (language == QLatin1String("css"))
        return new QsciLexerCSS(parent);
    // SCSS is the CSS lexer with a switch that makes it accept variables, nesting and line
    // comments.
    if (language == QLatin1String("scss")) {
        auto* lexer = new QsciLexerCSS(parent);
        lexer->setSCSSLanguage(true);
        return lexer;
    }
    if (language == QLatin1String("json"))
        return new QsciLexerJSON(parent);
    if (language == QLatin1String("yaml"))
        return new QsciLexerYAML(parent);
    if (language == QLatin1String("markdown"))
        return new QsciLexerMarkdown(parent);
    // The keyword lists are replaced, but the lexer underneath is still Python's, with its
    // handling of decorators and triple-quoted strings.
    if (language == QLatin1String("python"))
        return new WithKeywords<QsciLexerPython>(
            "Python", {{1, pythonKeywords}, {2, pythonBuiltins}}, parent);
    if (language == QLatin1String("bash"))
        return new QsciLexerBash(parent);
    if (language == QLatin1String("powershell"))
        return powershellLexer(parent);
    if (language == QLatin1String("sql"))
        return new QsciLexerSQL(parent);
    if (language == QLatin1String("rust"))
        return rustLexer(parent);
    if (language == QLatin1String("ini"))
        return new QsciLexerProperties(parent);
    return nullptr;
}

// Needs a lexer that is not null and a theme table whose root entry has both a colour and a
// background, as both are dereferenced without a test. It can be run again on the same lexer after
// a change of theme or font size, since each described style is set in full.
void applyTheme(QsciLexer* lexer, const TavrinColors& colors, double fontSize)
{
    const QHash<QString, TextStyle> table = TavrinTheme::syntax(colors);
    const TextStyle root = table.value(QStringLiteral("root"));
    const QFont base = codeFont(fontSize);

    // Gives one style its complete look. A colour or background that the theme leaves out comes
    // from root, and a missing weight becomes normal.
    const auto apply = [lexer, &root, &base](int style, const TextStyle& look) {
        lexer->setColor(look.color.value_or(*root.color), style);
        lexer->setPaper(look.background.value_or(*root.background), style);
        // Keeps a style's background from running on past the end of the line to the edge of the
        // view.
        lexer->setEolFill(false, style);
        // Starts from a fresh copy each time, so italics or underlining from one style do not leak
        // into the next.
        QFont font = base;
        font.setItalic(look.italic);
        font.setUnderline(look.underline);
        font.setWeight(QFont::Weight(look.weight.value_or(QFont::Normal)));
        lexer->setFont(font, style);
    };
    // These defaults cover what is not set style by style below.
    lexer->setDefaultColor(*root.color);
    lexer->setDefaultPaper(*root.background);
    lexer->setDefaultFont(base);
    // The editor takes its whole-window default from this style, which no lexer describes.
    apply(QsciScintillaBase::STYLE_DEFAULT, root);
    // The upper limit is included, as STYLE_MAX is itself a valid style number. Numbers the lexer
    // does not describe are left alone, among them the ones Scintilla keeps for parts such as line
    // numbers.
    for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
        if (lexer->description(style).isEmpty())
            continue;
        const QString name = highlightClass(*lexer, style);
        // Rust's style 18, "Lifetime", gets the class symbol and so the look stored under that
        // name. A class the table lacks yields a default TextStyle, whose unset fields fall back
        // to root.
        apply(style, name.isEmpty() ? root : table.value(name));
    }
}

} // namespace Tavrin::Editor

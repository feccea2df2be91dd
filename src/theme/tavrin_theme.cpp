/*
 * Turns a colour set into text styles: a table for syntax colouring and a single style for code.
 * Both copy the colours they are given, so results made before a theme change keep the old colours
 * and have to be requested again.
 */
#include "theme/tavrin_theme.h"

#include <initializer_list>

namespace Tavrin::TavrinTheme {

// Names are exact keys with no fallback between them: "title.class" takes the type colour although
// "title" takes the function colour. Fields a style leaves out keep their defaults, so "strong"
// and "emphasis" inherit their colour.
QHash<QString, TextStyle> syntax(const TavrinColors& c)
{
    QHash<QString, TextStyle> table;
    // Gives all the listed names the same style. insert replaces an existing entry, so a name
    // listed twice would keep the later style.
    const auto set = [&table](std::initializer_list<const char*> names, const TextStyle& style) {
        for (const char* name : names)
            table.insert(QString::fromLatin1(name), style);
    };
    set({"root"}, {.color = c.text, .background = c.surfaceRaised});
    set({"keyword", "doctag", "name", "selector-tag"}, {.color = c.syntaxKeyword});
    set({"built_in", "type", "title.class", "title.class.inherited", "attr", "attribute",
         "property", "selector-class"},
        {.color = c.syntaxType});
    set({"literal", "number", "symbol", "char.escape", "bullet"}, {.color = c.syntaxNumber});
    set({"string", "regexp"}, {.color = c.syntaxString});
    set({"link"}, {.color = c.syntaxString, .underline = true});
    set({"comment", "quote"}, {.color = c.syntaxComment, .italic = true});
    set({"meta", "tag"}, {.color = c.textMuted});
    set({"title", "title.function", "function", "selector-id"}, {.color = c.syntaxFunction});
    set({"section"}, {.color = c.syntaxFunction, .weight = 600});
    set({"params", "variable", "subst"}, {.color = c.text});
    set({"addition"}, {.color = c.addedText, .background = c.addedBackground});
    set({"deletion"}, {.color = c.removedText, .background = c.removedBackground});
    set({"emphasis"}, {.italic = true});
    set({"strong"}, {.weight = 700});
    return table;
}

TextStyle code(const TavrinColors& colors, double size)
{
    return {.color = colors.text,
            .family = QString::fromLatin1(codeFamily),
            .size = size,
            .lineHeight = 1.5};
}

} // namespace Tavrin::TavrinTheme

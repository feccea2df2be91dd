#pragma once

// The QScintilla lexer of each language name that languageForPath and languageForFenceTag give,
// and the theming that shows every style a lexer can produce in a class of the application's
// syntax table (TavrinTheme::syntax), so no lexer's own colours ever show.

#include "theme/tavrin_colors.h"

#include <QFont>
#include <QString>

class QObject;
class QsciLexer;

namespace Tavrin::Editor {

// A new lexer for `language` ("cpp", "python", "xml", ...), owned by `parent`; nullptr for a
// name that has no lexer. Its styles keep QScintilla's colours until applyTheme.
QsciLexer* createLexer(const QString& language, QObject* parent = nullptr);

// Sets colour, paper and font of every style the lexer describes, and of its defaults, from
// the syntax table of `colors`: text on surfaceRaised unless the style's class has a background
// of its own; the code family at `fontSize` pixels, slanted, bold or underlined as the class
// says. Calling it again (a theme change) restyles an editor the lexer is attached to.
void applyTheme(QsciLexer* lexer, const TavrinColors& colors, double fontSize);

// The code family at `pixels`, as Scintilla wants it (in points).
QFont codeFont(double pixels);

} // namespace Tavrin::Editor

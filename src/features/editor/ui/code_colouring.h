#pragma once

// Code coloured as the editor colours it, for text shown outside an editor (the chat's code
// boxes): the editor's lexers, themed the same way, run over the text in one hidden Scintilla
// view, and the styles they give come back as character formats.

#include "theme/tavrin_colors.h"

#include <QList>
#include <QString>
#include <QTextLayout>

namespace Tavrin::Editor {

// The coloured stretches of `code` in `language` (a name createLexer knows), in UTF-16
// positions and in order; plain text has no range, and neither has anything in a language
// without a lexer. Needs a widget application; call it on the thread that runs the widgets.
QList<QTextLayout::FormatRange> colourCode(const QString& language, const QString& code,
                                           const TavrinColors& colors);

} // namespace Tavrin::Editor

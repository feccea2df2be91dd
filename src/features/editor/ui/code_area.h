#pragma once

// The code area of one editor tab: a QScintilla editor that shows the tab's text and reports
// every change back to the tab byte for byte, so the tab always holds what the user sees.
// Styled from the theme: the code font, the syntax colours of the file's language, the
// selection and caret in accent, the current line tinted, line numbers in the gutter.

#include "features/editor/editor_controller.h"

#include <Qsci/qsciscintilla.h>

#include <QPointer>

#include <optional>
#include <utility>

namespace Tavrin::Editor {

class CodeArea : public QsciScintilla
{
    Q_OBJECT
public:
    CodeArea(EditorTab* tab, QWidget* parent = nullptr);

    EditorTab* tab() const { return _tab; }

private:
    void _applyTheme();
    void _takeTabText();
    void _onModified(int position, int type, int length);
    // Hands the bytes of the last insertion over to the tab, now that they are in the text.
    void _flushInsertion();
    void _updateGutterWidth();

    QPointer<EditorTab> _tab;
    QsciLexer* _lexer = nullptr;
    // Set while the area takes the tab's text, whose own change must not come back.
    bool _taking = false;
    // An insertion announced but not handed over yet: position and length in bytes.
    std::optional<std::pair<long, long>> _insertion;
    int _gutterDigits = 0;
};

} // namespace Tavrin::Editor

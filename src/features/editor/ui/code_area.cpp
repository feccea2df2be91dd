#include "features/editor/ui/code_area.h"

#include "features/editor/editor_controller.h"
#include "features/editor/language.h"
#include "features/editor/ui/lexers.h"
#include "theme/tavrin_theme.h"
#include "theme/ui/app_theme.h"

#include <Qsci/qscilexer.h>

#include <QFont>

#include <cmath>

namespace Tavrin::Editor {

namespace {

constexpr double codeSize = 13;
constexpr double gutterSize = 12;

QFont codeFont(double pixels)
{
    QFont font(QString::fromLatin1(TavrinTheme::codeFamily));
    // Scintilla takes point sizes; Qt's logical resolution is 96 dots per inch.
    font.setPointSizeF(pixels * 72.0 / 96.0);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

} // namespace

CodeArea::CodeArea(EditorTab* tab, QWidget* parent) : QsciScintilla(parent), _tab(tab)
{
    setObjectName(QStringLiteral("codeArea"));
    setAccessibleName(tab->name());
    setUtf8(true);
    setEolMode(QsciScintilla::EolUnix);
    setEolVisibility(false);
    setIndentationsUseTabs(false);
    setIndentationWidth(2);
    setTabWidth(4);
    setAutoIndent(true);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
    setCaretLineVisible(true);
    setCaretWidth(2);
    setFrameShape(QFrame::NoFrame);
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginWidth(1, 0);
    setMarginWidth(2, 0);
    // A gap between the line numbers and the code.
    SendScintilla(SCI_SETMARGINLEFT, 0UL, 10L);
    setScrollWidth(1);
    setScrollWidthTracking(true);
    // The code font's line height is 1.5 times its size.
    const int extra = int(std::lround(codeSize * 0.25));
    SendScintilla(SCI_SETEXTRAASCENT, extra);
    SendScintilla(SCI_SETEXTRADESCENT, extra);

    if (const std::optional<QString> language = languageForPath(tab->path())) {
        _lexer = createLexer(*language, this);
        if (_lexer)
            setLexer(_lexer);
    }
    _takeTabText();
    setReadOnly(tab->readOnly());
    _applyTheme();

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length, int, int, int, int, int,
                   int) { _onModified(position, type, text, length); });
    connect(tab, &EditorTab::reloaded, this, [this] {
        _takeTabText();
        setReadOnly(_tab->readOnly());
    });
    connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, this,
            [this] { _applyTheme(); });
}

void CodeArea::_takeTabText()
{
    if (!_tab)
        return;
    const int line = firstVisibleLine();
    const int caret = int(SendScintilla(SCI_GETCURRENTPOS));
    const bool wasReadOnly = isReadOnly();
    setReadOnly(false);
    _taking = true;
    // Set as bytes: the tab's text is the UTF-8 the area holds, nothing is converted.
    QByteArray text = _tab->text();
    SendScintilla(SCI_SETTEXT, static_cast<unsigned long>(0), text.constData());
    _taking = false;
    setReadOnly(wasReadOnly);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(std::min<qsizetype>(caret, text.size())));
    setFirstVisibleLine(line);
    _updateGutterWidth();
}

void CodeArea::_onModified(int position, int type, const char* text, int length)
{
    if (_taking || !_tab)
        return;
    if (type & SC_MOD_INSERTTEXT)
        _tab->edit(position, 0, QByteArrayView(text, length));
    else if (type & SC_MOD_DELETETEXT)
        _tab->edit(position, length, {});
    else
        return;
    _updateGutterWidth();
}

void CodeArea::_updateGutterWidth()
{
    const int digits = int(QString::number(std::max(lines(), 1)).size());
    if (digits == _gutterDigits)
        return;
    _gutterDigits = digits;
    const QFontMetrics metrics(codeFont(gutterSize));
    setMarginWidth(0, metrics.horizontalAdvance(QString(std::max(digits, 2), u'9')) + 20);
}

void CodeArea::_applyTheme()
{
    const TavrinColors& c = Theme::tavrin();
    const QFont font = codeFont(codeSize);
    if (_lexer) {
        applyTheme(_lexer, c, codeSize);
    } else {
        // Plain text: every style is the default one.
        setFont(font);
        setColor(c.text);
        setPaper(c.surfaceRaised);
    }
    setCaretForegroundColor(c.accent);
    setCaretLineBackgroundColor(c.hover);
    setSelectionBackgroundColor(withAlpha(c.accent, 90));
    // Selected code keeps its syntax colours.
    resetSelectionForegroundColor();
    setMatchedBraceBackgroundColor(withAlpha(c.accent, 60));
    setMatchedBraceForegroundColor(c.text);
    setUnmatchedBraceForegroundColor(c.danger);
    setMarginsFont(codeFont(gutterSize));
    setMarginsForegroundColor(c.textFaint);
    setMarginsBackgroundColor(c.surfaceRaised);
    setFoldMarginColors(c.surfaceRaised, c.surfaceRaised);
    SendScintilla(SCI_STYLESETBACK, STYLE_LINENUMBER, c.surfaceRaised);
    SendScintilla(SCI_STYLESETFORE, STYLE_LINENUMBER, c.textFaint);
    SendScintilla(SCI_SETWHITESPACEFORE, true, c.textFaint);
    _gutterDigits = 0;
    _updateGutterWidth();
}

} // namespace Tavrin::Editor

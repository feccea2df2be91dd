#include "features/editor/ui/code_area.h"

#include "features/editor/editor_controller.h"
#include "features/editor/language.h"
#include "features/editor/ui/lexers.h"
#include "theme/tavrin_theme.h"
#include "theme/ui/app_theme.h"

#include <Qsci/qscilexer.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>

#include <cmath>

namespace Tavrin::Editor {

namespace {

constexpr double codeSize = 13;
constexpr double gutterSize = 12;

// QScintilla's accessible text reports every caret move with a count of the characters before
// the caret, which costs time in proportion to the file. Without a screen reader a plain
// editable-text interface (name and role) serves, and typing stays fast in long files; with
// one, QScintilla's full interface reads the text.
QAccessibleInterface* plainWhenNoScreenReader(const QString& className, QObject* object)
{
    if (className != QLatin1String(CodeArea::staticMetaObject.className()) ||
        QAccessible::isActive())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

} // namespace

CodeArea::CodeArea(EditorTab* tab, QWidget* parent) : QsciScintilla(parent), _tab(tab)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(plainWhenNoScreenReader);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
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
    // The horizontal bar shows only once a line is wider than the area.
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

    // The tab follows the text through the notices Scintilla sends just before each change
    // (an insertion's bytes are read once they are in). The notices after a change would make
    // QScintilla count every character before it, for screen readers, at a cost in proportion
    // to the file on each key: they are asked for only while a screen reader listens.
    SendScintilla(SCI_SETMODEVENTMASK,
                  QAccessible::isActive()
                      ? static_cast<unsigned long>(SC_MODEVENTMASKALL)
                      : static_cast<unsigned long>(SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE));
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                _onModified(position, type, length);
            });
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this] {
        _flushInsertion();
        _updateGutterWidth();
    });
    connect(tab, &EditorTab::settling, this, [this] { _flushInsertion(); });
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
    _insertion.reset();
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

void CodeArea::_onModified(int position, int type, int length)
{
    if (_taking || !_tab)
        return;
    // The change announced before this one is complete by now.
    _flushInsertion();
    if (type & SC_MOD_BEFOREINSERT) {
        _insertion = {position, length};
        _tab->noteEditing();
    } else if (type & SC_MOD_BEFOREDELETE) {
        _tab->edit(position, length, {});
    }
}

void CodeArea::_flushInsertion()
{
    const std::optional<std::pair<long, long>> insertion = std::exchange(_insertion, std::nullopt);
    if (!insertion || !_tab)
        return;
    const auto [position, length] = *insertion;
    QByteArray bytes(length + 1, Qt::Uninitialized);
    SendScintilla(SCI_GETTEXTRANGE, position, position + length, bytes.data());
    bytes.chop(1);
    _tab->edit(position, 0, bytes);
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

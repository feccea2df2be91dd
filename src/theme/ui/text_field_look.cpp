#include "theme/ui/text_field_look.h"

#include "theme/ui/app_theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QTextEdit>

namespace Tavrin::Theme {

namespace {

class CaretlessStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Where the caret goes, in the coordinates of the widget that paints the field's text.
QRect caretRect(QWidget* field)
{
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field))
        return edit->cursorRect();
    if (auto* edit = qobject_cast<QTextEdit*>(field))
        return edit->cursorRect();
    // A line edit reports a box that starts 5 pixels before the caret.
    const QRect box = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return {box.x() + 5, box.y(), 1, box.height()};
}

bool isTextField(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object) ||
           qobject_cast<const QTextEdit*>(object);
}

// Only the hint colour is set on the field: a whole palette would pin every other colour to
// the theme it was taken in, and the next theme's style sheet would keep them.
void tintHint(QWidget* field, const QColor& hint)
{
    if (field->palette().color(QPalette::PlaceholderText) == hint)
        return;
    QPalette palette;
    palette.setColor(QPalette::PlaceholderText, hint);
    field->setPalette(palette);
}

} // namespace

TextFieldLook& TextFieldLook::instance()
{
    static TextFieldLook caret;
    return caret;
}

void TextFieldLook::install()
{
    if (_installed)
        return;
    _installed = true;
    QApplication::setStyle(new CaretlessStyle(QApplication::style()->name()));
    qApp->installEventFilter(this);
    const int flash = QApplication::cursorFlashTime();
    _blink.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&_blink, &QTimer::timeout, this, [this] {
        _shown = !_shown;
        if (QWidget* focused = QApplication::focusWidget()) {
            if (auto* view = qobject_cast<QAbstractScrollArea*>(focused))
                view->viewport()->update();
            else
                focused->update();
        }
    });
    connect(qApp, &QApplication::focusChanged, this, [this] { _restartBlink(); });
}

// The caret shows at once after a key, a click or a focus change; the timer runs only while a
// text field has the keyboard.
void TextFieldLook::_restartBlink()
{
    _shown = true;
    QWidget* focused = QApplication::focusWidget();
    if (focused && isTextField(focused) && QApplication::cursorFlashTime() > 0)
        _blink.start();
    else
        _blink.stop();
}

QWidget* TextFieldLook::_fieldPaintedBy(QObject* watched) const
{
    if (auto* line = qobject_cast<QLineEdit*>(watched))
        return line->hasFocus() && !line->isReadOnly() ? line : nullptr;
    // Text views paint on their viewport; a read-only one has a caret only when the keyboard
    // can move through its text.
    QObject* parent = watched ? watched->parent() : nullptr;
    const auto caretIn = [watched](auto* edit) {
        return edit && edit->viewport() == watched && edit->hasFocus() &&
               (!edit->isReadOnly() ||
                (edit->textInteractionFlags() & Qt::TextSelectableByKeyboard));
    };
    if (auto* edit = qobject_cast<QPlainTextEdit*>(parent); caretIn(edit))
        return edit;
    if (auto* edit = qobject_cast<QTextEdit*>(parent); caretIn(edit))
        return edit;
    return nullptr;
}

bool TextFieldLook::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        _restartBlink();
    if (event->type() == QEvent::PaletteChange && isTextField(watched))
        tintHint(static_cast<QWidget*>(watched), tavrin().textFaint);
    if (event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    QWidget* field = _fieldPaintedBy(watched);
    if (!field || !_shown || watched == _painting)
        return QObject::eventFilter(watched, event);
    // The field paints first, through the filters a scroll area puts on its viewport; the caret
    // goes on top.
    _painting = watched;
    QCoreApplication::sendEvent(watched, event);
    _painting = nullptr;
    auto* canvas = static_cast<QWidget*>(watched);
    const QRect at = caretRect(field);
    QPainter painter(canvas);
    painter.fillRect(QRect(at.x() - width / 2, at.y(), width, at.height()), tavrin().accent);
    return true;
}

} // namespace Tavrin::Theme

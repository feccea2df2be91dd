#include "core/ui/prompt_box.h"

#include "core/ui/send_button.h"
#include "theme/ui/style_role.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace Tavrin {

PromptBox::PromptBox(const QString& hint, const QString& sendTooltip, int fontPixelSize,
                     int maxLines, int sendIconSize, QWidget* parent)
    : QFrame(parent), _maxLines(maxLines)
{
    setStyleRole(this, "role", QStringLiteral("field"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(12, 8, 8, 8);
    _row->setSpacing(8);
    _editor = new QPlainTextEdit(this);
    _editor->setPlaceholderText(hint);
    _editor->setAccessibleName(hint);
    _editor->setTabChangesFocus(true);
    _editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont font = _editor->font();
    font.setPixelSize(fontPixelSize);
    _editor->setFont(font);
    _editor->document()->setDocumentMargin(4);
    _editor->installEventFilter(this);
    _row->addWidget(_editor, 1);
    _send = new SendButton(sendTooltip, sendIconSize, this);
    connect(_send, &QAbstractButton::clicked, this, &PromptBox::submitted);
    _row->addWidget(_send, 0, Qt::AlignBottom);
    connect(_editor->document(), &QTextDocument::contentsChanged, this, [this] { _fitHeight(); });
    _fitHeight();
}

void PromptBox::addButton(QWidget* button)
{
    _row->addWidget(button, 0, Qt::AlignBottom);
}

QString PromptBox::text() const
{
    return _editor->toPlainText();
}

void PromptBox::clear()
{
    _editor->clear();
}

bool PromptBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _editor) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
                emit submitted();
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            setStyleRole(this, "focused",
                                 event->type() == QEvent::FocusIn ? QStringLiteral("true")
                                                                  : QStringLiteral("false"));
        } else if (event->type() == QEvent::Resize) {
            _fitHeight();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void PromptBox::_fitHeight()
{
    // Wrapped lines count as lines.
    int lines = 0;
    for (QTextBlock block = _editor->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, _maxLines);
    const int lineHeight = _editor->fontMetrics().lineSpacing();
    _editor->setFixedHeight(lines * lineHeight + 2 * int(_editor->document()->documentMargin()) +
                            4);
}

} // namespace Tavrin

#pragma once

// The request box of the welcome page and the chat: a field of one to a few lines that grows
// with its text, with the send button at its right end, aligned to the bottom. Enter submits
// (and never breaks the line); Shift+Enter breaks the line. The field's outline turns to the
// accent colour while it has the focus.

#include <QFrame>

class QPlainTextEdit;
class QHBoxLayout;

namespace Tavrin {

class SendButton;

class PromptBox : public QFrame
{
    Q_OBJECT
public:
    PromptBox(const QString& hint, const QString& sendTooltip, int fontPixelSize, int maxLines,
              int sendIconSize, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return _editor; }
    SendButton* sendButton() const { return _send; }
    // Adds a button beside the send button (the chat's stop button).
    void addButton(QWidget* button);
    QString text() const;
    void clear();

signals:
    // Enter without Shift, or the send button.
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _fitHeight();

    QPlainTextEdit* _editor = nullptr;
    SendButton* _send = nullptr;
    QHBoxLayout* _row = nullptr;
    int _maxLines;
};

} // namespace Tavrin

#pragma once

// The transcript's text items: the user's prompt in a bubble, the model's reply as Markdown
// prose and code boxes, and the one-line activity and notice rows.

#include "features/agent/reply_pieces.h"
#include "features/agent/ui/transcript_item.h"

#include <QFrame>
#include <QList>

class QPushButton;
class QVBoxLayout;

namespace Tavrin::Agent {

class ElidedLabel;
class TextBlock;

class UserBubble : public TranscriptItem
{
    Q_OBJECT
public:
    static constexpr int maxWidth = 560;

    UserBubble(ItemContext& context, QWidget* parent);
    void setEntry(const ChatEntry& entry) override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect _bubbleRect(int width) const;

    QFrame* _bubble = nullptr;
    TextBlock* _text = nullptr;
};

// A code piece: the code in a box, with a button that copies it.
class CodeBox : public QFrame
{
    Q_OBJECT
public:
    explicit CodeBox(QWidget* parent);
    void setCode(const QString& code);
    const QString& code() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _code;
    TextBlock* _text = nullptr;
    QPushButton* _copy = nullptr;
};

class AssistantText : public TranscriptItem
{
    Q_OBJECT
public:
    AssistantText(ItemContext& context, QWidget* parent);
    void setEntry(const ChatEntry& entry) override;
    int heightForWidth(int width) const override;
    // The widgets of the pieces, in order (TextBlock for prose, CodeBox for code).
    const QList<QWidget*>& pieceWidgets() const { return _widgets; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place();

    QList<ReplyPiece> _pieces;
    QList<QWidget*> _widgets;
};

// An activity or a notice: an icon and one line of small text.
class LineItem : public TranscriptItem
{
    Q_OBJECT
public:
    LineItem(ItemContext& context, QWidget* parent);
    void setEntry(const ChatEntry& entry) override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ElidedLabel* _label = nullptr;
};

} // namespace Tavrin::Agent

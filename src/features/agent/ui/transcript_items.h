#pragma once

// The transcript's text items: the user's prompt in a bubble, the model's reply as Markdown
// prose and code boxes, and the one-line activity and notice rows.

#include "features/agent/reply_pieces.h"
#include "features/agent/ui/transcript_item.h"

#include <QFrame>
#include <QList>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace Tavrin {
class ElidedLabel;
}

namespace Tavrin::Agent {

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

class CodeHighlighter;

// A code piece: the code in a box, with a button that copies it. Code in a language the editor
// knows is coloured as the editor colours it, in the current theme's colours.
class CodeBox : public QFrame
{
    Q_OBJECT
public:
    explicit CodeBox(QWidget* parent);
    // `languageTag` is the fence's tag ("py", "tsx", "Dockerfile", ...); unknown tags leave the
    // code plain. Growing code re-lays out only the lines whose colours changed.
    void setCode(const QString& code, const QString& languageTag = {});
    const QString& code() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _colour();

    QString _code;
    std::optional<QString> _language;
    // Where line ends were added to the shown text, in the code's positions.
    QList<qsizetype> _breaks;
    TextBlock* _text = nullptr;
    CodeHighlighter* _highlighter = nullptr;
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

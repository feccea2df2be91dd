/*
 * Builds and fills the widgets that show transcript entries, choosing the class by the type the
 * entry holds. The first fill and later updates both go through setEntry(), after which the list
 * asks heightForWidth() and resizes the item. The heights reported and the positions given to
 * children are worked out from the same paddings and have to agree, or text is cut off. A reply is
 * split into prose and code pieces with a widget for each, and only changed pieces are rendered
 * again. Code is broken into displayable lines and coloured as a whole, and a highlighter then
 * lays the colours onto the text blocks.
 */
#include "features/agent/ui/transcript_items.h"

#include "core/ui/app_dialog.h"
#include "features/agent/chat_texts.h"
#include "features/agent/ui/approval_cards.h"
#include "features/agent/ui/chat_widgets.h"
#include "features/editor/language.h"
#include "features/editor/ui/code_colouring.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

namespace Tavrin::Agent {

namespace {

// Both the height sums and the placing code read these, so a change here keeps the two in step.
constexpr int bubblePadH = 14;
constexpr int bubblePadV = 10;
constexpr int itemPadV = 6;
constexpr int pieceSpacing = 8;
constexpr int codePad = 10;
constexpr int codeMargin = 6;
constexpr int proseSize = 14;
constexpr int lineItemHeight = 24;

// Lines past this length are shown in several blocks: a block is laid out whole whenever it
// grows, and minified code can be a single line of a megabyte. "Copiar" copies the code as it is.
constexpr qsizetype displayLineChars = 2000;

// The code as shown, and in `breaks` the positions in `code` before which a line end was added.
QString displayCode(const QString& code, QList<qsizetype>& breaks)
{
    QString shown;
    // Room for one added line end per full 2000 characters, so the string need not grow on the
    // way.
    shown.reserve(code.size() + code.size() / displayLineChars + 1);
    qsizetype run = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('\n')) {
            // Tested before the length, so a line of exactly 2000 characters gets no extra break.
            // A break is added only once a further character arrives, which keeps the shown text
            // of growing code an extension of what was shown before.
            run = 0;
        } else if (run == displayLineChars) {
            shown += QLatin1Char('\n');
            // A single line of 4500 characters gives breaks 2000 and 4000 and a shown text of
            // 4502.
            breaks.append(i);
            run = 0;
        }
        if (c != QLatin1Char('\n'))
            ++run;
        shown += c;
    }
    return shown;
}

// Ranges over the code moved onto the shown text, past the line ends displayCode added.
QList<QTextLayout::FormatRange> shownRanges(QList<QTextLayout::FormatRange> ranges,
                                            const QList<qsizetype>& breaks)
{
    if (breaks.isEmpty())
        return ranges;
    const auto shown = [&breaks](qsizetype position) {
        // Adds the number of breaks at or before the position. With a break at 2000, character
        // 1999 stays at 1999 and character 2000 moves to 2001.
        return position +
               (std::upper_bound(breaks.cbegin(), breaks.cend(), position) - breaks.cbegin());
    };
    for (QTextLayout::FormatRange& range : ranges) {
        // Measured from the last character rather than the one after it, so a range ending right
        // before a break does not take in the added line end. With a break at 2000, start 1990 and
        // length 10 stay as they are, while length 20 becomes 21. It must come before the start is
        // overwritten.
        const qsizetype end = shown(range.start + range.length - 1) + 1;
        range.start = int(shown(range.start));
        range.length = int(end - range.start);
    }
    return ranges;
}

// Where two colourings of one text first differ; -1 when they do not.
qsizetype firstDifference(const QList<QTextLayout::FormatRange>& a,
                          const QList<QTextLayout::FormatRange>& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        // The earlier of the two starts, because a range that vanished or shrank also needs its
        // old place recoloured.
        if (a[i].start != b[i].start || a[i].length != b[i].length || a[i].format != b[i].format)
            return std::min(a[i].start, b[i].start);
    }
    // One list is the beginning of the other, so they part at the first extra range: with 3 and 5
    // ranges, at the start of the fourth.
    if (a.size() != b.size())
        return (a.size() > common ? a : b)[common].start;
    return -1;
}

QString iconOf(ToolKind kind)
{
    switch (kind) {
    case ToolKind::list:
        return QStringLiteral("folder");
    case ToolKind::read:
        return QStringLiteral("document");
    case ToolKind::search:
        return QStringLiteral("search");
    case ToolKind::edit:
        return QStringLiteral("pencil");
    case ToolKind::create:
        return QStringLiteral("file_new");
    case ToolKind::command:
        return QStringLiteral("terminal");
    case ToolKind::browser:
        return QStringLiteral("globe");
    // Shares the fallback after the switch.
    case ToolKind::unknown:
        break;
    }
    return QStringLiteral("wrench");
}

} // namespace

// Lays the colours of the whole code onto each block as Qt asks for it, so a block is
// re-laid out only when its text or its colours change.
class CodeHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

    // In the shown text's positions, in order.
    QList<QTextLayout::FormatRange> ranges;

protected:
    void highlightBlock(const QString& text) override
    {
        const int start = currentBlock().position();
        const int end = start + int(text.size());
        // A binary search for the first range that reaches into this block, so the ranges of
        // earlier lines are not walked for every block. It needs them sorted and without overlap.
        auto range = std::partition_point(
            ranges.cbegin(), ranges.cend(),
            [start](const QTextLayout::FormatRange& r) { return r.start + r.length <= start; });
        for (; range != ranges.cend() && range->start < end; ++range) {
            // A range may span several lines, such as a block comment, and is cut to this one. For
            // a block from 100 to 120, a range from 90 to 130 formats 0 to 20 within it.
            const int from = std::max(range->start, start);
            const int to = std::min(range->start + range->length, end);
            setFormat(from - start, to - from, range->format);
        }
    }
};

TranscriptItem* createTranscriptItem(const ChatEntry& entry, ItemContext& context, QWidget* parent)
{
    // Types without a class of their own become a LineItem, which draws activities and notices.
    TranscriptItem* item = std::visit(
        [&context, parent](const auto& value) -> TranscriptItem* {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, UserEntry>)
                return new UserBubble(context, parent);
            else if constexpr (std::is_same_v<T, AssistantEntry>)
                return new AssistantText(context, parent);
            else if constexpr (std::is_same_v<T, EditEntry>)
                return new DiffCard(context, parent);
            else if constexpr (std::is_same_v<T, CommandEntry>)
                return new CommandCard(context, parent);
            else
                return new LineItem(context, parent);
        },
        entry);
    // The constructors do not see the entry, so an item is empty until this call. Later calls must
    // bring the same type of entry: std::get throws on another.
    item->setEntry(entry);
    return item;
}

UserBubble::UserBubble(ItemContext& context, QWidget* parent) : TranscriptItem(context, parent)
{
    setObjectName(QStringLiteral("userBubble"));
    _bubble = new QFrame(this);
    setStyleRole(_bubble, "role", QStringLiteral("bubble"));
    _text = new TextBlock(_bubble, proseSize, false, 1.45);
    _text->setObjectName(QStringLiteral("userText"));
}

void UserBubble::setEntry(const ChatEntry& entry)
{
    const QString& text = std::get<UserEntry>(entry).text;
    _text->setPlain(text);
    setAccessibleName(text.left(4000));
    _bubble->setGeometry(_bubbleRect(width()));
}

QRect UserBubble::_bubbleRect(int width) const
{
    const int room = std::min(maxWidth, width);
    // Short text makes a narrow bubble, long text wraps at the room available. The two spare
    // pixels keep a line that just fits from wrapping. An ideal width of 100 gives 102 for the
    // text and 130 for the bubble, if there is room.
    const int textWidth = std::min(room - 2 * bubblePadH, _text->idealWidth() + 2);
    const int bubbleWidth = std::max(24, textWidth + 2 * bubblePadH);
    // Must follow idealWidth(), which leaves the text unwrapped; this call wraps it to the final
    // width.
    const int height = _text->heightForWidth(bubbleWidth - 2 * bubblePadH) + 2 * bubblePadV;
    // Set against the right edge, below the item's upper padding.
    return QRect(width - bubbleWidth, itemPadV, bubbleWidth, height);
}

int UserBubble::heightForWidth(int width) const
{
    // The same rectangle as the one drawn, plus padding above and below: text 20 high gives a
    // bubble of 40 and an item of 52.
    return _bubbleRect(width).height() + 2 * itemPadV;
}

void UserBubble::resizeEvent(QResizeEvent* event)
{
    TranscriptItem::resizeEvent(event);
    const QRect bubble = _bubbleRect(width());
    _bubble->setGeometry(bubble);
    _text->setGeometry(bubblePadH, bubblePadV, bubble.width() - 2 * bubblePadH,
                       bubble.height() - 2 * bubblePadV);
}

CodeBox::CodeBox(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("codeBox"));
    setStyleRole(this, "role", QStringLiteral("codeBox"));
    _text = new TextBlock(this, 12, true, 1.5);
    _text->setObjectName(QStringLiteral("codeText"));
    // Tied to this one document. The box fills its text only through setPlainGrowing(), which
    // keeps the document; setMarkdownText() would replace it and lose the highlighter.
    _highlighter = new CodeHighlighter(_text->document());
    connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, this, [this] {
        // The ranges carry the theme's colours, so they are computed anew before the blocks are
        // painted from them.
        _colour();
        _highlighter->rehighlight();
    });
    const AppLocalizations& texts = AppLocalizations::of();
    _copy =
        smallButton(texts.copy(), "text", this, QStringLiteral("copyCode"), QStringLiteral("copy"));
    _copy->setToolTip(texts.copy());
    connect(_copy, &QPushButton::clicked, this, [this] {
        // The original code, without the line ends added for display.
        QApplication::clipboard()->setText(_code);
        const AppLocalizations& texts = AppLocalizations::of();
        _copy->setText(texts.copied());
        _copy->resize(_copy->sizeHint());
        // The button is the timer's context, so nothing runs if the box is gone by then.
        QTimer::singleShot(1500, _copy, [this] {
            _copy->setText(AppLocalizations::of().copy());
            _copy->resize(_copy->sizeHint());
            resizeEvent(nullptr);
        });
        // The new label has another width, and this moves the button back to the right edge
        // although the box itself kept its size.
        resizeEvent(nullptr);
    });
}

void CodeBox::setCode(const QString& code, const QString& languageTag)
{
    const std::optional<QString> language = Editor::languageForFenceTag(languageTag);
    // Compares the language found, not the tag, so two tags for one language count as equal.
    if (code == _code && language == _language)
        return;
    const bool sameLanguage = language == _language;
    _code = code;
    _language = language;
    // The old colours and text are kept for the comparison below, before the next steps replace
    // them.
    const QList<QTextLayout::FormatRange> before = _highlighter->ranges;
    const QString old = _text->source();
    // displayCode() only appends, so leftovers from the previous code would shift the colours.
    _breaks.clear();
    const QString shown = displayCode(code, _breaks);
    // Must come before the text changes: inserting text makes the highlighter run at once, and it
    // reads the new ranges. It uses the code, language and breaks set above.
    _colour();
    // The text's own changes recolour the blocks they touch; growing code may also recolour
    // lines before them (a comment or a string closed further on).
    _text->setPlainGrowing(shown);
    // The text did not change, so nothing has triggered the highlighter yet.
    if (!sameLanguage && shown == old) {
        _highlighter->rehighlight();
    } else if (sameLanguage && !old.isEmpty() && shown.startsWith(old)) {
        const qsizetype from = firstDifference(before, _highlighter->ranges);
        QTextDocument* document = _text->document();
        // Recolours from the first difference up to the last block that lay wholly within the old
        // text; the block that grew was handled by the insertion. Going from "a\nb" to "a\nbc",
        // the first block ends at 2, within the old size of 3, and the second is left out. A
        // result of -1 ends the loop at once.
        for (QTextBlock block = document->findBlock(int(std::max<qsizetype>(from, 0)));
             from >= 0 && block.isValid() && block.position() + block.length() <= old.size();
             block = block.next())
            _highlighter->rehighlightBlock(block);
    }
    setAccessibleName(code.left(4000));
}

void CodeBox::_colour()
{
    // Code in an unknown language gets no ranges and keeps the plain text colour.
    _highlighter->ranges =
        _language ? shownRanges(Editor::colourCode(*_language, _code, Theme::tavrin()), _breaks)
                  : QList<QTextLayout::FormatRange>();
}

const QString& CodeBox::code() const
{
    return _code;
}

int CodeBox::heightForWidth(int width) const
{
    // Padding plus one pixel on each side, as in resizeEvent(): a box 400 wide leaves 378 for the
    // text, and text 36 high makes a box of 58.
    return _text->heightForWidth(width - 2 * codePad - 2) + 2 * codePad + 2;
}

QSize CodeBox::sizeHint() const
{
    return {width(), heightForWidth(std::max(60, width()))};
}

void CodeBox::resizeEvent(QResizeEvent* event)
{
    // The copy button's handlers call this with null just to place the children again.
    if (event)
        QFrame::resizeEvent(event);
    _text->setGeometry(codePad + 1, codePad + 1, width() - 2 * codePad - 2,
                       height() - 2 * codePad - 2);
    const QSize copy = _copy->sizeHint();
    _copy->setGeometry(width() - copy.width() - 4, 4, copy.width(), copy.height());
    // The text covers the same corner, so the button has to lie above it.
    _copy->raise();
}

AssistantText::AssistantText(ItemContext& context, QWidget* parent)
    : TranscriptItem(context, parent)
{
    setObjectName(QStringLiteral("assistantText"));
}

void AssistantText::setEntry(const ChatEntry& entry)
{
    const QString& reply = std::get<AssistantEntry>(entry).text;
    const QList<ReplyPiece> pieces = replyPieces(reply);
    const auto makeWidget = [this](bool code) -> QWidget* {
        QWidget* widget = nullptr;
        if (code) {
            widget = new CodeBox(this);
        } else {
            auto* prose = new TextBlock(this, proseSize, false, 1.5);
            prose->setObjectName(QStringLiteral("replyText"));
            prose->onLink = [this](const QUrl& url) {
                _context.openLink(url);
            };
            widget = prose;
        }
        // A child added to a parent already on screen stays hidden until it is shown.
        widget->show();
        return widget;
    };
    // Only pieces that changed are rendered again: while a reply streams, its last one.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const ReplyPiece& piece = pieces[i];
        if (i < _pieces.size() && _pieces[i] == piece)
            continue;
        if (i >= _widgets.size()) {
            _widgets.append(makeWidget(piece.code));
            // Keeps both lists the same length; the real piece is stored once the widget is
            // filled.
            _pieces.append(ReplyPiece{piece.code, {}});
        } else if (_pieces[i].code != piece.code) {
            // A piece can turn from prose into code or back, and the casts below trust that the
            // widget's class matches the flag.
            delete _widgets[i];
            _widgets[i] = makeWidget(piece.code);
        }
        if (piece.code)
            static_cast<CodeBox*>(_widgets[i])->setCode(piece.text, piece.language);
        else
            static_cast<TextBlock*>(_widgets[i])->setMarkdownText(piece.text);
        _pieces[i] = piece;
    }
    // A reply that now has fewer pieces loses the widgets at its end, in both lists.
    while (_widgets.size() > pieces.size()) {
        delete _widgets.takeLast();
        _pieces.removeLast();
    }
    // What a screen reader says is the rendered text, as each piece already holds it.
    QStringList spoken;
    for (QWidget* widget : std::as_const(_widgets))
        spoken.append(widget->accessibleName());
    setAccessibleName(spoken.join(QLatin1Char('\n')));
    // New or taller pieces need placing even when the item's size stays the same and no resize
    // event comes.
    _place();
}

int AssistantText::heightForWidth(int width) const
{
    // An empty reply takes no room, not even its padding.
    if (_widgets.isEmpty())
        return 0;
    // Prose 40 high followed by code 60 high gives 12 + 40 + 8 + 60 + 12 = 132.
    int height = 2 * itemPadV;
    for (qsizetype i = 0; i < _widgets.size(); ++i) {
        if (i > 0)
            height += pieceSpacing;
        height += _pieces[i].code ? _widgets[i]->heightForWidth(width) + 2 * codeMargin
                                  : _widgets[i]->heightForWidth(width);
    }
    return height;
}

void AssistantText::resizeEvent(QResizeEvent* event)
{
    TranscriptItem::resizeEvent(event);
    _place();
}

void AssistantText::_place()
{
    int y = itemPadV;
    for (qsizetype i = 0; i < _widgets.size(); ++i) {
        if (i > 0)
            y += pieceSpacing;
        // Repeats the sum of heightForWidth() step by step: in that example the prose sits at 6
        // and the code at 60, leaving 6 pixels below its margin.
        const int margin = _pieces[i].code ? codeMargin : 0;
        const int height = _widgets[i]->heightForWidth(width());
        _widgets[i]->setGeometry(0, y + margin, width(), height);
        y += height + 2 * margin;
    }
}

LineItem::LineItem(ItemContext& context, QWidget* parent) : TranscriptItem(context, parent)
{
    setObjectName(QStringLiteral("lineItem"));
    _label = new ElidedLabel(this, 12, &TavrinColors::textFaint);
}

void LineItem::setEntry(const ChatEntry& entry)
{
    const AppLocalizations& texts = AppLocalizations::of();
    if (const auto* activity = std::get_if<ActivityEntry>(&entry)) {
        _label->setIconName(iconOf(activity->kind));
        // A failed activity stands out by colour alone; icon and wording are chosen the same way.
        _label->setColor(activity->error ? &TavrinColors::warning : &TavrinColors::textFaint);
        _label->setText(activityText(*activity));
    } else if (const auto* notice = std::get_if<NoticeEntry>(&entry)) {
        _label->setIconName(QStringLiteral("replay"));
        _label->setColor(&TavrinColors::textFaint);
        switch (notice->kind) {
        case NoticeKind::retry:
            _label->setText(texts.noticeRetry());
            break;
        case NoticeKind::retryFree:
            _label->setText(texts.noticeRetryFree());
            break;
        case NoticeKind::switchedToFree:
            // With no text, this notice hides its label and takes no height.
            _label->setText({});
            break;
        }
    }
    _label->setVisible(!_label->text().isEmpty());
    setAccessibleName(_label->text());
}

int LineItem::heightForWidth(int) const
{
    // Follows the same test as the label's visibility, so an empty line leaves no gap in the list.
    return _label->text().isEmpty() ? 0 : lineItemHeight;
}

void LineItem::resizeEvent(QResizeEvent* event)
{
    TranscriptItem::resizeEvent(event);
    _label->setGeometry(2, 0, width() - 2, height());
}

} // namespace Tavrin::Agent

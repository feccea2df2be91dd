/*
 * Provides the chat's text blocks, which report a height for a given width instead of scrolling,
 * and its compact buttons. Plain text and Markdown take the same route: remember the source, fill
 * a document, set the line height, then refresh the accessible name and geometry. The remembered
 * source doubles as the key that skips work when the same text is set again. Plain text that only
 * grows is appended in place, while Markdown is read into a new document that replaces the old
 * one.
 */
#include "features/agent/ui/chat_widgets.h"

#include "core/ui/app_dialog.h"
#include "core/ui/icon_button.h"
#include "core/ui/icons.h"
#include "core/ui/themed_button.h"
#include "theme/tavrin_theme.h"
#include "theme/ui/app_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QWheelEvent>

#include <cmath>

namespace Tavrin::Agent {

TextBlock::TextBlock(QWidget* parent, int pixelSize, bool code, qreal lineHeight)
    : QTextBrowser(parent), _lineHeight(lineHeight), _code(code)
{
    setFrameShape(QFrame::NoFrame);
    // The block is given its full height by the layout around it, so it has nothing to scroll.
    // With no horizontal bar either, overlong words must break anywhere, as the wrap mode below
    // allows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The browser must not navigate by itself; anchorClicked is still emitted and hands the
    // address to onLink.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFocusPolicy(Qt::ClickFocus);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With no margin the document's height is the text's height, which the callers' padding sums
    // count on.
    document()->setDocumentMargin(0);
    QFont blockFont = font();
    if (code)
        blockFont.setFamily(QString::fromLatin1(TavrinTheme::codeFamily));
    blockFont.setPixelSize(pixelSize);
    setFont(blockFont);
    document()->setDefaultFont(blockFont);
    connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, this, [this] {
        // Markdown bakes theme colours (inline code, table lines) into the document.
        if (_markdown) {
            const QString text = _source;
            // Without clearing, setMarkdownText would find the same text and return before reading
            // the new colours.
            _source.clear();
            setMarkdownText(text);
        }
    });
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (onLink)
            onLink(url);
    });
}

void TextBlock::setPlain(const QString& text)
{
    if (text == _source)
        return;
    _source = text;
    _markdown = false;
    setPlainText(text);
    // Has to follow the text, since it formats the blocks that exist at that moment.
    _applyLineHeight(document());
    _finish();
}

void TextBlock::setPlainGrowing(const QString& text)
{
    if (text == _source)
        return;
    // Going from "ab" to "abc" inserts just "c", and added lines inherit the last block's line
    // height. An empty block takes the full route, which sets that height first. This relies on
    // the document holding the source literally, which is not so after setMarkdownText.
    if (!_source.isEmpty() && text.startsWith(_source)) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.sliced(_source.size()));
        _source = text;
        updateGeometry();
        return;
    }
    setPlain(text);
}

void TextBlock::setMarkdownText(const QString& text)
{
    if (text == _source)
        return;
    _source = text;
    _markdown = true;
    // Read into a document without a layout, so it is laid out once rather than after every
    // piece the reader inserts.
    auto* fresh = new QTextDocument(this);
    // A new document starts with Qt's defaults, so margin, font and wrapping are carried over by
    // hand.
    fresh->setDocumentMargin(0);
    fresh->setDefaultFont(document()->defaultFont());
    fresh->setDefaultTextOption(document()->defaultTextOption());
    fresh->setMarkdown(text, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                             QTextDocument::MarkdownNoHTML));
    // Inline code in the code face rather than the system's fixed font.
    const QString codeFamily = QString::fromLatin1(TavrinTheme::codeFamily);
    QTextCursor cursor(fresh);
    for (QTextBlock block = fresh->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fixed pitch is how the reader marks code. Merging changes only family and
            // background, so bold or link formatting on the same words survives.
            if (!fragment.isValid() || !fragment.charFormat().fontFixedPitch())
                continue;
            QTextCharFormat format;
            format.setFontFamilies({codeFamily});
            format.setBackground(Theme::tavrin().surfaceRaised);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
    // Tables as thin single lines rather than the default double frame.
    for (QTextFrame* frame : fresh->rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(Theme::tavrin().border);
            // Collapsed borders with no spacing let neighbouring cells share one line.
            format.setBorderCollapse(true);
            format.setCellSpacing(0);
            format.setCellPadding(6);
            table->setFormat(format);
        }
    }
    _applyLineHeight(fresh);
    // The editor may delete the document it replaces itself.
    const QPointer<QTextDocument> old = document();
    setDocument(fresh);
    // Documents made here are children of this block, so without the delete each new rendering
    // would leave one behind until the block itself goes.
    if (old && old->parent() == this)
        delete old;
    _finish();
}

void TextBlock::_applyLineHeight(QTextDocument* document) const
{
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    // The factor becomes a percentage, 1.45 giving 145. Merging keeps the indents and margins that
    // Markdown gave the blocks.
    format.setLineHeight(_lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(format);
}

void TextBlock::_finish()
{
    setAccessibleName(document()->toPlainText().left(4000));
    updateGeometry();
}

int TextBlock::idealWidth() const
{
    // A width of -1 turns wrapping off so the longest line can be measured. The document stays
    // unwrapped until heightForWidth gives it a width again, so measure the width first and the
    // height second.
    document()->setTextWidth(-1);
    return int(std::ceil(document()->idealWidth()));
}

int TextBlock::heightForWidth(int width) const
{
    QTextDocument* doc = document();
    // Setting a width lays the text out again, so an unchanged one is skipped. Rounding up keeps
    // the last line whole: 41.2 becomes 42.
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
    return int(std::ceil(doc->size().height()));
}

QSize TextBlock::sizeHint() const
{
    // A block not yet laid out may be a few pixels wide and would wrap into a very tall column; 40
    // is also its minimum width.
    return {width(), heightForWidth(std::max(40, width()))};
}

QVariant TextBlock::loadResource(int, const QUrl&)
{
    // Replies never reach into files or the network for pictures.
    return {};
}

void TextBlock::wheelEvent(QWheelEvent* event)
{
    // An ignored event travels on to the parent widget.
    event->ignore();
}

void TextBlock::focusOutEvent(QFocusEvent* event)
{
    // A selection left behind would look like a second one when another block is selected.
    if (event->reason() != Qt::PopupFocusReason) {
        // Opening the context menu also takes the focus, and its copy action still needs the
        // selection, hence the exception for popups.
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
    }
    QTextBrowser::focusOutEvent(event);
}

QPushButton* smallButton(const QString& label, const char* kind, QWidget* parent,
                         const QString& objectName, const QString& iconName)
{
    QPushButton* button = themedButton(label, QString::fromLatin1(kind), objectName, parent);
    button->setProperty("compact", QStringLiteral("true"));
    // Without an icon name, the default, the button keeps its label alone.
    if (!iconName.isEmpty())
        setThemedIcon(button, iconName, 14);
    return button;
}

} // namespace Tavrin::Agent

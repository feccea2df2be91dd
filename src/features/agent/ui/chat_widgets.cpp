#include "features/agent/ui/chat_widgets.h"

#include "core/ui/icon_button.h"
#include "core/ui/icons.h"
#include "core/ui/themed_button.h"
#include "features/window/ui/app_dialog.h"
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

ElidedLabel::ElidedLabel(QWidget* parent, int pixelSize, QColor TavrinColors::*color, bool code,
                         int weight)
    : QWidget(parent), _color(color)
{
    QFont labelFont = font();
    if (code)
        labelFont.setFamily(QString::fromLatin1(TavrinTheme::codeFamily));
    labelFont.setPixelSize(pixelSize);
    labelFont.setWeight(QFont::Weight(weight));
    setFont(labelFont);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setColor(QColor TavrinColors::*color)
{
    _color = color;
    update();
}

void ElidedLabel::setIconName(const QString& name)
{
    _iconName = name;
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const int icon = _iconName.isEmpty() ? 0 : fontMetrics().height() + 6;
    return {icon + fontMetrics().horizontalAdvance(_text.left(400)) + 2,
            int(std::ceil(fontMetrics().height() * 1.3))};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = Theme::tavrin().*_color;
    int x = 0;
    if (!_iconName.isEmpty()) {
        const int size = fontMetrics().height();
        painter.drawPixmap(0, (height() - size) / 2,
                           tintedIcon(_iconName, color, size, devicePixelRatioF()));
        x = size + 6;
    }
    painter.setPen(color);
    // Only the start of a very long text can show.
    const QString shown = _text.left(2000);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(shown, Qt::ElideRight, width() - x));
}

WrapRowLayout::WrapRowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

WrapRowLayout::~WrapRowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapRowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

QLayoutItem* WrapRowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

QSize WrapRowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width() + spacing();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize WrapRowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int WrapRowLayout::heightForWidth(int width) const
{
    return _place(QRect(0, 0, width, 0), false);
}

void WrapRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _place(rect, true);
}

int WrapRowLayout::_place(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // Rows from the items in order; each row is pushed to the right end.
    QList<QList<QLayoutItem*>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        if (!rows.last().isEmpty() && rowWidth + spacing() + w > area.width()) {
            rows.append(QList<QLayoutItem*>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : spacing()) + w;
        rows.last().append(item);
    }
    int y = area.top();
    for (const QList<QLayoutItem*>& row : rows) {
        if (row.isEmpty())
            continue;
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : row) {
            width += item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        width += spacing() * int(row.size() - 1);
        int x = area.right() + 1 - width;
        for (QLayoutItem* item : row) {
            const QSize size = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(std::max(area.left(), x), y), size));
            x += size.width() + spacing();
        }
        y += height + spacing();
    }
    const int used = y - area.top() - (y > area.top() ? spacing() : 0);
    return used + contentsMargins().top() + contentsMargins().bottom();
}

TextBlock::TextBlock(QWidget* parent, int pixelSize, bool code, qreal lineHeight)
    : QTextBrowser(parent), _lineHeight(lineHeight), _code(code)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFocusPolicy(Qt::ClickFocus);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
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
    _applyLineHeight(document());
    _finish();
}

void TextBlock::setPlainGrowing(const QString& text)
{
    if (text == _source)
        return;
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
    if (old && old->parent() == this)
        delete old;
    _finish();
}

void TextBlock::_applyLineHeight(QTextDocument* document) const
{
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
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
    document()->setTextWidth(-1);
    return int(std::ceil(document()->idealWidth()));
}

int TextBlock::heightForWidth(int width) const
{
    QTextDocument* doc = document();
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
    return int(std::ceil(doc->size().height()));
}

QSize TextBlock::sizeHint() const
{
    return {width(), heightForWidth(std::max(40, width()))};
}

QVariant TextBlock::loadResource(int, const QUrl&)
{
    // Replies never reach into files or the network for pictures.
    return {};
}

void TextBlock::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

void TextBlock::focusOutEvent(QFocusEvent* event)
{
    // A selection left behind would look like a second one when another block is selected.
    if (event->reason() != Qt::PopupFocusReason) {
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
    }
    QTextBrowser::focusOutEvent(event);
}

TintedIconLabel::TintedIconLabel(const QString& name, int size, QWidget* parent)
    : QWidget(parent), _name(name)
{
    setFixedSize(size, size);
}

void TintedIconLabel::setIconName(const QString& name)
{
    _name = name;
    update();
}

void TintedIconLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0,
                       tintedIcon(_name, Theme::tavrin().textMuted, width(), devicePixelRatioF()));
}

QPushButton* smallButton(const QString& label, const char* kind, QWidget* parent,
                         const QString& objectName, const QString& iconName)
{
    QPushButton* button = themedButton(label, QString::fromLatin1(kind), objectName, parent);
    button->setProperty("compact", QStringLiteral("true"));
    if (!iconName.isEmpty())
        setThemedIcon(button, iconName, 14);
    return button;
}

} // namespace Tavrin::Agent

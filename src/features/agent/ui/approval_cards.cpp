/*
 * Builds and paints the transcript cards on which the user decides a proposed edit or command.
 * setEntry() copies an entry into the card and brings labels, status and buttons into line with
 * it; the decision buttons only pass the entry's id to the chat controller and leave the card's
 * look alone. What must outlast a single call, such as the expanded state and whether a card has
 * already claimed the focus, sits in the shared context under that id. The diff card places its
 * body by hand and emits heightChanged() when its height moves, while the command card leaves that
 * to a layout.
 */
#include "features/agent/ui/approval_cards.h"

#include "core/ui/app_dialog.h"
#include "core/ui/enter_presses_buttons.h"
#include "core/ui/icons.h"
#include "features/agent/chat_controller.h"
#include "features/agent/ui/chat_widgets.h"
#include "features/agent/ui/transcript_model.h"
#include "l10n/app_localizations.h"
#include "theme/tavrin_theme.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace Tavrin::Agent {

namespace {

// The gap above and below the shell. heightForWidth() adds it twice and resizeEvent() takes it off
// twice, so both must use the same value.
constexpr int cardMargin = 6;
constexpr int rowMinimumWidth = 2000;
constexpr int sidewaysHeight = 10;
const QChar minusSign(0x2212);

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    setStyleRole(line, "role", QStringLiteral("divider"));
    line->setFixedHeight(1);
    return line;
}

TintedIcon* iconLabel(QWidget* parent, const QString& name)
{
    return new TintedIcon(name, &TavrinColors::textMuted, 16, parent);
}

} // namespace

CardShell::CardShell(QWidget* parent) : QFrame(parent)
{
    auto* column = new QVBoxLayout(this);
    // One pixel on each side keeps the children from covering the border that paintEvent() draws.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    _header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->setSpacing(8);
    column->addWidget(_header);
    column->addWidget(divider(this));
    _body = new QWidget(this);
    column->addWidget(_body);
    _actionsDivider = divider(this);
    column->addWidget(_actionsDivider);
    _actions = new QWidget(this);
    auto* actionsRow = new WrapRowLayout(_actions);
    actionsRow->setContentsMargins(12, 8, 12, 8);
    column->addWidget(_actions);
}

int CardShell::heightForWidth(int width) const
{
    // Without a visible part whose height follows the width, the layout has no such answer.
    QLayout* column = layout();
    return column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                       : column->totalSizeHint().height();
}

void CardShell::setPending(bool pending)
{
    _pending = pending;
    update();
}

void CardShell::refreshActions()
{
    bool any = false;
    // The children include the row's layout object, which the cast filters out. isHidden() tells
    // whether the button itself was hidden; isVisible() would also be false while the row or the
    // card is hidden, and a hidden row could then never come back.
    for (QObject* child : _actions->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isHidden())
            any = true;
    }
    _actionsDivider->setVisible(any);
    _actions->setVisible(any);
}

void CardShell::paintEvent(QPaintEvent*)
{
    const TavrinColors& colors = Theme::tavrin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_pending ? colors.accent : colors.border, 1));
    painter.setBrush(colors.surface);
    // The half-pixel inset centres the one-pixel pen on the outermost pixels. In a card 100 pixels
    // wide the outline runs from 0.5 to 99.5, so its stroke fills pixels 0 and 99 instead of being
    // clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

Tag::Tag(const QString& label, QColor TavrinColors::*color, QWidget* parent)
    : QWidget(parent), _label(label), _color(color)
{
    QFont tagFont = font();
    tagFont.setPixelSize(11);
    tagFont.setWeight(QFont::Medium);
    setFont(tagFont);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Tag::set(const QString& label, QColor TavrinColors::*color)
{
    _label = label;
    _color = color;
    setAccessibleName(label);
    // The size policy is fixed and the hint depends on the label, so the layout has to ask for the
    // size again.
    updateGeometry();
    update();
}

QSize Tag::sizeHint() const
{
    // The text is drawn centred, so the extra pixels leave 7 on each side and 2 above and below.
    return {fontMetrics().horizontalAdvance(_label) + 14, fontMetrics().height() + 4};
}

void Tag::paintEvent(QPaintEvent*)
{
    // The tag keeps a pointer to a colour member, not a colour, so each repaint reads it from the
    // theme in force at that moment.
    const QColor color = Theme::tavrin().*_color;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.drawText(rect(), Qt::AlignCenter, _label);
}

StatusTag::StatusTag(QString acceptedLabel, QString rejectedLabel, QWidget* parent)
    : Tag(QString(), &TavrinColors::success, parent)
    , _acceptedLabel(std::move(acceptedLabel))
    , _rejectedLabel(std::move(rejectedLabel))
{}

void StatusTag::setStatus(ApprovalStatus status)
{
    // Accepted and pending both fall through to this colour; for pending it is not seen, because
    // the tag is hidden below.
    QColor TavrinColors::*color = &TavrinColors::success;
    if (status == ApprovalStatus::rejected)
        color = &TavrinColors::textFaint;
    else if (status == ApprovalStatus::undone)
        color = &TavrinColors::textMuted;
    else if (status == ApprovalStatus::failed)
        color = &TavrinColors::danger;
    set(approvalLabel(status, _acceptedLabel, _rejectedLabel), color);
    setVisible(status != ApprovalStatus::pending);
}

void DiffRow::paint(QPainter& painter, const QRect& row, const DiffLine& line,
                    const DiffMetrics& metrics, int scrollX)
{
    const TavrinColors& colors = Theme::tavrin();
    QColor textColor = colors.textMuted;
    QString sign = QStringLiteral(" ");
    if (line.op == DiffOp::added) {
        painter.fillRect(row, colors.addedBackground);
        textColor = colors.addedText;
        sign = QStringLiteral("+");
    } else if (line.op == DiffOp::removed) {
        painter.fillRect(row, colors.removedBackground);
        textColor = colors.removedText;
        sign = QString(minusSign);
    }
    // The number in the new file wins when the line has one; otherwise the old file's number is
    // shown. A line with neither leaves the column blank.
    const std::optional<qint64> number = line.newLine ? line.newLine : line.oldLine;
    // Only the contents shift with the scroll. The background was filled over the unshifted row,
    // so number, sign and text slide across it together.
    int x = row.left() - scrollX;
    if (number) {
        painter.setPen(colors.textFaint);
        painter.drawText(QRect(x, row.top(), metrics.numberWidth - 6, row.height()),
                         Qt::AlignRight | Qt::AlignTop, QString::number(*number));
    }
    x += metrics.numberWidth;
    painter.setPen(textColor);
    painter.drawText(QRect(x, row.top(), metrics.signWidth, row.height()),
                     Qt::AlignHCenter | Qt::AlignTop, sign);
    x += metrics.signWidth;
    // Only the visible stretch of a long line is shaped.
    const int skip = std::max(0, int((row.left() - x) / metrics.advance) - 1);
    // With an advance of 7 and x at -700, skip is 99 and drawing starts at -7, one character left
    // of the row's edge. The four extra characters make up for that one and for characters cut at
    // the edges.
    const int count = int(row.width() / metrics.advance) + 4;
    QString text = line.text.mid(skip, count);
    // A tab takes four columns, the same width setDiff() counts for it when it measures the widest
    // line.
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    // Drawing at a point places the baseline, so half of the row's spare height plus the ascent
    // centres the text vertically.
    painter.drawText(QPointF(x + skip * metrics.advance,
                             row.top() + (row.height() - QFontMetricsF(metrics.font).height()) / 2 +
                                 QFontMetricsF(metrics.font).ascent()),
                     text);
}

DiffRows::DiffRows(QWidget* parent) : QWidget(parent)
{
    _metrics.font = font();
    _metrics.font.setFamily(QString::fromLatin1(TavrinTheme::codeFamily));
    _metrics.font.setPixelSize(12);
    const QFontMetricsF fm(_metrics.font);
    _metrics.rowHeight = int(std::ceil(12 * 1.5));
    // One character's advance stands for all of them: the column widths, the content width and the
    // skipping of unseen text are computed from it, so the font has to be monospaced.
    _metrics.advance = fm.horizontalAdvance(QLatin1Char('M'));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void DiffRows::setDiff(const QList<DiffLine>& diff, qsizetype shown)
{
    // Copies of a QList share their buffer until one is changed, so the same address and size mean
    // the same lines. Opening or collapsing a card thus skips the measuring pass; _diff keeps the
    // buffer alive, so its address cannot be reused for other lines meanwhile.
    const bool same = diff.constData() == _diff.constData() && diff.size() == _diff.size();
    _diff = diff;
    _shown = shown;
    if (!same) {
        int widest = 0;
        qint64 largest = 1;
        // Every line is measured, not just the shown ones, so the content width stays the same
        // when the card is expanded.
        for (const DiffLine& line : _diff) {
            widest =
                std::max(widest, int(line.text.size() + line.text.count(QLatin1Char('\t')) * 3));
            largest = std::max({largest, line.newLine.value_or(0), line.oldLine.value_or(0)});
        }
        // Starting from 1 leaves room for at least one digit. With an advance of 7, a largest
        // number of 1234 gives 4 * 7 + 14 = 42 pixels; a widest line of 100 columns then makes the
        // content 42 + 16 + 700 + 12 = 770 wide.
        _metrics.numberWidth = int(QString::number(largest).size() * _metrics.advance) + 14;
        _contentWidth = _metrics.numberWidth + _metrics.signWidth +
                        int(std::ceil(widest * _metrics.advance)) + 12;
    }
    // DiffCard::_layoutBody() reads this height back, so setDiff() has to run before it.
    setFixedHeight(int(_shown) * _metrics.rowHeight);
    update();
}

void DiffRows::setScrollX(int x)
{
    if (x == _scrollX)
        return;
    _scrollX = x;
    update();
}

void DiffRows::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setFont(_metrics.font);
    const QRect exposed = event->rect();
    // Only rows touching the exposed area are painted. With 18-pixel rows, an area from y 40 to 75
    // gives rows 2 to 4. When nothing is shown, last is -1 and the loop does not run.
    const qsizetype first = std::max(0, exposed.top() / _metrics.rowHeight);
    const qsizetype last = std::min<qsizetype>(_shown - 1, exposed.bottom() / _metrics.rowHeight);
    const int rowWidth = std::max({rowMinimumWidth, width(), _contentWidth});
    for (qsizetype i = first; i <= last; ++i) {
        const QRect row(0, int(i) * _metrics.rowHeight, rowWidth, _metrics.rowHeight);
        DiffRow::paint(painter, row, _diff[i], _metrics, _scrollX);
    }
}

void DiffRows::wheelEvent(QWheelEvent* event)
{
    // Sideways turns (or Shift with the wheel) scroll the rows; the rest scrolls the chat.
    const QPoint delta = event->angleDelta();
    const int sideways =
        delta.x() != 0 ? delta.x() : (event->modifiers() & Qt::ShiftModifier ? delta.y() : 0);
    if (sideways == 0) {
        // An ignored wheel event goes on to the parent widget, which lets the chat scroll while
        // the pointer is over a diff.
        event->ignore();
        return;
    }
    // An ordinary wheel notch is 120 units, so it moves the rows by 60 pixels. The sign flips
    // because a positive turn means back toward the start, where the scroll value is smaller.
    emit scrollRequested(-sideways / 2);
    event->accept();
}

DiffCard::DiffCard(ItemContext& context, QWidget* parent) : TranscriptItem(context, parent)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("diffCard"));
    _shell = new CardShell(this);
    // This cast relies on CardShell giving its header a QHBoxLayout; changing the layout there
    // means changing it here and in CommandCard.
    auto* header = static_cast<QHBoxLayout*>(_shell->header()->layout());
    _icon = iconLabel(_shell->header(), QStringLiteral("pencil"));
    header->addWidget(_icon);
    _path = new ElidedLabel(_shell->header(), 12, &TavrinColors::text, true, 500);
    _path->setObjectName(QStringLiteral("diffPath"));
    header->addWidget(_path, 0);
    _newTag = new Tag(texts.newFileTag(), &TavrinColors::info, _shell->header());
    _newTag->setObjectName(QStringLiteral("newFileTag"));
    header->addWidget(_newTag);
    _added = new ElidedLabel(_shell->header(), 12, &TavrinColors::addedText);
    _added->setObjectName(QStringLiteral("addedCount"));
    _removed = new ElidedLabel(_shell->header(), 12, &TavrinColors::removedText);
    _removed->setObjectName(QStringLiteral("removedCount"));
    // With a fixed policy the size hint is also the minimum, so a long path does not take width
    // from the counts.
    _added->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _removed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(_added);
    header->addWidget(_removed);
    header->addStretch(1);
    _status = new StatusTag(texts.accepted(), texts.rejected(), _shell->header());
    _status->setObjectName(QStringLiteral("statusTag"));
    header->addWidget(_status);

    QWidget* body = _shell->body();
    setStyleRole(body, "role", QStringLiteral("codeBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    _rows = new DiffRows(body);
    _rows->setObjectName(QStringLiteral("diffRows"));
    _sideways = new QScrollBar(Qt::Horizontal, body);
    _sideways->setObjectName(QStringLiteral("diffSideways"));
    // The scroll bar holds the sideways position. The rows only ask for a change; setValue() keeps
    // it within the range, and valueChanged brings the result back to the rows.
    connect(_sideways, &QScrollBar::valueChanged, _rows, &DiffRows::setScrollX);
    connect(_rows, &DiffRows::scrollRequested, _sideways,
            [this](int delta) { _sideways->setValue(_sideways->value() + delta); });
    _toggle = smallButton(QString(), "text", body, QStringLiteral("diffToggle"));
    connect(_toggle, &QPushButton::clicked, this, [this] {
        // The first click inserts a false for this id and flips it to true. setEntry() then reads
        // the flag back, so it must be changed before that call.
        bool& expanded = _context.expanded[_entry.id];
        expanded = !expanded;
        setEntry(_entry);
        // Sent last, when setEntry() has already given the body its new height.
        emit heightChanged();
    });

    QWidget* actions = _shell->actions();
    _reject = smallButton(texts.reject(), "outlined", actions, QStringLiteral("rejectEdit"));
    _acceptAll = smallButton(texts.acceptAll(), "text", actions, QStringLiteral("acceptAllEdits"));
    _accept = smallButton(texts.accept(), "filled", actions, QStringLiteral("acceptEdit"));
    _undo = smallButton(texts.undo(), "outlined", actions, QStringLiteral("undoEdit"),
                        QStringLiteral("undo"));
    for (QPushButton* button : {_reject, _acceptAll, _accept, _undo})
        actions->layout()->addWidget(button);
    // The handlers read the id at the time of the click, so these connections, made once, act on
    // whichever entry the card was last given.
    connect(_reject, &QPushButton::clicked, this,
            [this] { _context.chat.resolve(_entry.id, false); });
    connect(_acceptAll, &QPushButton::clicked, this,
            [this] { _context.chat.acceptAllEdits(_entry.id); });
    connect(_accept, &QPushButton::clicked, this,
            [this] { _context.chat.resolve(_entry.id, true); });
    connect(_undo, &QPushButton::clicked, this, [this] {
        if (!_context.chat.undo(_entry.id))
            _context.notify(AppLocalizations::of().undoRefused());
    });
}

// The order matters. Buttons get their visibility before refreshActions() looks at them, the
// status is set before the spoken name reads its label, and rows and toggle are ready before
// _layoutBody() adds up their heights. The entry must hold an EditEntry, or std::get throws.
void DiffCard::setEntry(const ChatEntry& entry)
{
    const AppLocalizations& texts = AppLocalizations::of();
    _entry = std::get<EditEntry>(entry);
    const bool pending = _entry.status == ApprovalStatus::pending;
    _shell->setPending(pending);
    _icon->setIconName(_entry.isNew ? QStringLiteral("file_new") : QStringLiteral("pencil"));
    _path->setText(_entry.path);
    _path->setToolTip(_entry.path);
    _newTag->setVisible(_entry.isNew);
    _added->setText(QStringLiteral("+%1").arg(_entry.added()));
    _removed->setText(minusSign + QString::number(_entry.removed()));
    _status->setStatus(_entry.status);

    const qsizetype total = _entry.diff.size();
    const bool expanded = _context.expanded.value(_entry.id, false);
    // A diff of 45 lines starts with 30 shown and a toggle for the rest; one of exactly 30 is
    // shown whole, without a toggle.
    _rows->setDiff(_entry.diff, expanded ? total : std::min<qsizetype>(total, collapsedLines));
    _toggle->setVisible(total > collapsedLines);
    _toggle->setText(expanded ? texts.showLess() : texts.diffShowAll(int(total)));
    _toggle->setAccessibleName(_toggle->text());

    for (QPushButton* button : {_reject, _acceptAll, _accept})
        button->setVisible(pending);
    // An accepted edit offers this button only while the controller still says it can be undone,
    // so the answer is asked for again with each setEntry().
    _undo->setVisible(_entry.status == ApprovalStatus::accepted &&
                      _context.chat.canUndo(_entry.id));
    _shell->refreshActions();
    // Each pending edit claims the focus once. The set is shared and keyed by id, so neither a
    // later update nor another card for the same entry takes the focus again.
    if (pending && !_context.focusGiven.contains(_entry.id)) {
        _context.focusGiven.insert(_entry.id);
        _wantsFocus = true;
        // A card already on screen gets no show event from Qt, so the handler is called directly.
        // The null event marks that case and keeps it from the base class.
        if (isVisible())
            showEvent(nullptr);
    }
    if (!pending && (_reject->hasFocus() || _accept->hasFocus() || _acceptAll->hasFocus()))
        setFocus();

    QStringList spoken{
        (_entry.isNew ? texts.activityCreate(_entry.path) : texts.activityEdit(_entry.path)),
        _added->text(), _removed->text()};
    // The new-file label goes right after the action and path, so it is read before the counts and
    // the status.
    if (_entry.isNew)
        spoken.insert(1, texts.newFileTag());
    if (!_status->label().isEmpty())
        spoken.append(_status->label());
    setAccessibleName(spoken.join(QStringLiteral(", ")));
    _layoutBody();
}

void DiffCard::showEvent(QShowEvent* event)
{
    if (event)
        TranscriptItem::showEvent(event);
    // isVisible() needs every ancestor to be shown too. Until then the wish stays set, and a later
    // show event tries again.
    if (_wantsFocus && _accept->isVisible()) {
        _wantsFocus = false;
        // Enter presses the focused button: someone typing must not have the next Enter land
        // on "Aceitar". The card is announced instead.
        if (isTypingText(QApplication::focusWidget())) {
            QAccessibleEvent announced(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&announced);
        } else {
            _accept->setFocus(Qt::OtherFocusReason);
        }
    }
}

bool DiffCard::keepAlive() const
{
    return _entry.status == ApprovalStatus::pending;
}

// The body has no layout: this stacks the rows, the scroll bar and the toggle by hand and fixes
// the body's height to their sum.
void DiffCard::_layoutBody()
{
    // The two pixels are the shell's one-pixel margins, left and right.
    const int inner = std::max(0, width() - 2);
    const bool wide = _rows->contentWidth() > inner;
    _sideways->setVisible(wide);
    // Content of 770 in a width of 600 gives a range of 0 to 170. When everything fits, the range
    // shrinks to 0, which also pulls the value back to 0 and so returns the rows to their start.
    _sideways->setRange(0, std::max(0, _rows->contentWidth() - inner));
    _sideways->setPageStep(std::max(1, inner));
    // With 30 rows, a scroll bar and a toggle 24 pixels high, y ends at 540 + 10 + 32 = 582.
    int y = 0;
    _rows->setGeometry(0, y, std::max(inner, 1), _rows->height());
    y += _rows->height();
    if (wide) {
        _sideways->setGeometry(0, y, inner, sidewaysHeight);
        y += sidewaysHeight;
    }
    // isHidden() reflects the choice made in setEntry() even before the card is on screen, when
    // isVisible() would still be false and the toggle would get no room.
    if (!_toggle->isHidden()) {
        const QSize hint = _toggle->sizeHint();
        _toggle->setGeometry(8, y + 4, hint.width(), hint.height());
        y += hint.height() + 8;
    }
    // Set only on a real change, since resizeEvent() also comes here and a new fixed height makes
    // the layouts run again.
    if (_shell->body()->minimumHeight() != y || _shell->body()->maximumHeight() != y)
        _shell->body()->setFixedHeight(y);
}

int DiffCard::heightForWidth(int width) const
{
    // The body counts with the height _layoutBody() last fixed for the current width, not one
    // worked out for the width asked about.
    return _shell->heightForWidth(width) + 2 * cardMargin;
}

void DiffCard::resizeEvent(QResizeEvent* event)
{
    TranscriptItem::resizeEvent(event);
    // A new width can add or drop the scroll bar and so change the body by 10 pixels. The height
    // before and the fixed height after are compared, and heightChanged() reports a difference
    // that heightForWidth() could not foresee.
    const int before = _shell->body()->height();
    _layoutBody();
    _shell->setGeometry(0, cardMargin, width(), height() - 2 * cardMargin);
    if (_shell->body()->minimumHeight() != before)
        emit heightChanged();
}

CommandCard::CommandCard(ItemContext& context, QWidget* parent) : TranscriptItem(context, parent)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("commandCard"));
    _shell = new CardShell(this);
    auto* header = static_cast<QHBoxLayout*>(_shell->header()->layout());
    header->addWidget(iconLabel(_shell->header(), QStringLiteral("terminal")));
    auto* title = new ElidedLabel(_shell->header(), 12, &TavrinColors::text, false, 500);
    title->setText(texts.commandTitle());
    header->addWidget(title, 1);
    _status = new StatusTag(texts.executed(), texts.refused(), _shell->header());
    _status->setObjectName(QStringLiteral("statusTag"));
    header->addWidget(_status);

    QWidget* body = _shell->body();
    setStyleRole(body, "role", QStringLiteral("codeBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    // Unlike the diff's body, this one has a layout, so its height comes from the text block and
    // nothing has to be placed by hand.
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(12, 8, 12, 8);
    _command = new TextBlock(body, 12, true, 1.5);
    _command->setObjectName(QStringLiteral("commandText"));
    bodyLayout->addWidget(_command);

    QWidget* actions = _shell->actions();
    _refuse = smallButton(texts.refuse(), "outlined", actions, QStringLiteral("refuseCommand"));
    _execute = smallButton(texts.execute(), "filled", actions, QStringLiteral("runCommand"));
    actions->layout()->addWidget(_refuse);
    actions->layout()->addWidget(_execute);
    connect(_refuse, &QPushButton::clicked, this,
            [this] { _context.chat.resolve(_entry.id, false); });
    connect(_execute, &QPushButton::clicked, this,
            [this] { _context.chat.resolve(_entry.id, true); });
}

// The entry must hold a CommandEntry, or std::get throws. Unlike DiffCard, this card does not move
// the keyboard focus to its buttons while it waits.
void CommandCard::setEntry(const ChatEntry& entry)
{
    _entry = std::get<CommandEntry>(entry);
    const bool pending = _entry.status == ApprovalStatus::pending;
    _shell->setPending(pending);
    _status->setStatus(_entry.status);
    _command->setPlain(_entry.command);
    _refuse->setVisible(pending);
    _execute->setVisible(pending);
    // Called after both buttons have their visibility, because it hides the whole row when neither
    // is left.
    _shell->refreshActions();
    // The spoken name takes at most the first 2000 characters of the command, while the text block
    // is given all of it.
    QStringList spoken{AppLocalizations::of().commandTitle(), _entry.command.left(2000)};
    if (!_status->label().isEmpty())
        spoken.append(_status->label());
    setAccessibleName(spoken.join(QStringLiteral(", ")));
}

bool CommandCard::keepAlive() const
{
    return _entry.status == ApprovalStatus::pending;
}

int CommandCard::heightForWidth(int width) const
{
    return _shell->heightForWidth(width) + 2 * cardMargin;
}

void CommandCard::resizeEvent(QResizeEvent* event)
{
    TranscriptItem::resizeEvent(event);
    // Takes off the two margins that heightForWidth() added, so an item 112 pixels high leaves the
    // shell the 100 it asked for.
    _shell->setGeometry(0, cardMargin, width(), height() - 2 * cardMargin);
}

} // namespace Tavrin::Agent

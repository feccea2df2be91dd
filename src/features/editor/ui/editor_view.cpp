/*
 * Mirrors the controller's state in widgets: each changed signal runs _render, which brings the
 * chips in line with the tab list, drops the code areas of closed tabs and shows either the
 * current tab's area or the empty hint. A chip alters no tab itself; it emits activated or
 * closeRequested, and the view looks up the tab's index at that moment before it calls the
 * controller or closeTab. _shown remembers the tab drawn last, which lets a render tell a switch
 * of tabs from any other change and move the focus only then.
 */
#include "features/editor/ui/editor_view.h"

#include "core/ui/app_dialog.h"
#include "core/ui/icon_button.h"
#include "features/editor/editor_controller.h"
#include "features/editor/ui/code_area.h"
#include "features/editor/ui/file_actions.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace Tavrin::Editor {

namespace {

constexpr int chipHeight = 36;
constexpr int chipPadding = 12;
// Side of the square at the right end of a chip. The unsaved dot and the close button share it,
// which works because only one of them is visible at a time.
constexpr int slotSize = 20;
constexpr int tooltipDelayMs = 600;

// Used for both measuring and painting; with two different fonts the width from sizeHint would not
// fit the drawn name.
QFont chipFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    return font;
}

} // namespace

// The tab is held through a QPointer, so a chip that outlives its tab reads null, and the methods
// below test for that.
TabChip::TabChip(EditorTab* tab, QWidget* parent) : QWidget(parent), _tab(tab)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("tabChip"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(chipHeight);
    setAttribute(Qt::WA_Hover);

    // The label gets no text: it only carries the tooltip and the accessible name, while
    // paintEvent draws the round mark in the same place.
    _dot = new QLabel(this);
    _dot->setObjectName(QStringLiteral("unsavedDot"));
    _dot->setFixedSize(slotSize, slotSize);
    _dot->setToolTip(texts.notSaved());
    _dot->setAccessibleName(texts.notSaved());
    _close = new IconButton(QStringLiteral("close"), texts.close(), this);
    _close->setObjectName(QStringLiteral("closeTabButton"));
    _close->setIconSize(14);
    _close->setBoxSize(slotSize);
    // The chip itself closes on Delete; one Tab stop per tab is enough.
    _close->setFocusPolicy(Qt::NoFocus);
    connect(_close, &IconButton::clicked, this, &TabChip::closeRequested);

    // enterEvent starts this timer and leaveEvent stops it, so the path appears once per visit,
    // and only if the pointer stays for 600 ms.
    _tooltip.setSingleShot(true);
    _tooltip.setInterval(tooltipDelayMs);
    connect(&_tooltip, &QTimer::timeout, this, [this] {
        if (_tab && _hovered)
            QToolTip::showText(QCursor::pos(), QDir::toNativeSeparators(_tab->path()), this);
    });
    // The signal tells only of later changes, hence the direct call that sets up the first look.
    connect(tab, &EditorTab::dirtyChanged, this, [this] { _followDirty(); });
    _followDirty();
}

// Swaps the dot and the close button. A tab with unsaved changes therefore has no button to click,
// but the middle mouse button and Delete still ask to close it.
void TabChip::_followDirty()
{
    if (!_tab)
        return;
    const bool dirty = _tab->dirty();
    _dot->setVisible(dirty);
    _close->setVisible(!dirty);
    const AppLocalizations& texts = AppLocalizations::of();
    setAccessibleName(dirty ? _tab->name() + QStringLiteral(", ") + texts.notSaved()
                            : _tab->name());
    update();
}

// Called for every chip on each render, so an unchanged flag returns early and causes no repaint.
void TabChip::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    update();
}

// Adds up the same distances that paintEvent takes off again. A name 80 pixels wide gives 12 + 80
// + 4 + 6 + 20 + 8 = 130; painting then puts the slot at 130 - 8 - 20 = 102 and leaves 102 - 6 -
// 12 = 84 pixels for the text, the name plus its slack of 4. Change a distance in one place and
// the other must follow.
QSize TabChip::sizeHint() const
{
    const QString name = _tab ? _tab->name() : QString();
    const int text = QFontMetrics(chipFont()).horizontalAdvance(name);
    // A little slack: elision must never cut a name that has room.
    return {chipPadding + text + 4 + 6 + slotSize + 8, chipHeight};
}

void TabChip::paintEvent(QPaintEvent*)
{
    const TavrinColors& c = Theme::tavrin();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_active) {
        painter.fillRect(rect(), c.surfaceRaised);
        painter.fillRect(QRect(0, 0, width(), 2), c.accent);
    } else if (_hovered) {
        painter.fillRect(rect(), c.hover);
    }
    const int slotLeft = width() - 8 - slotSize;
    const QRect slot(slotLeft, (height() - slotSize) / 2, slotSize, slotSize);
    // No layout manages these two children, so they are placed here, where the chip's present
    // width is known.
    _dot->setGeometry(slot);
    _close->setGeometry(slot);
    painter.setFont(chipFont());
    painter.setPen(_active ? c.text : c.textMuted);
    const QRect textRect(chipPadding, 0, slotLeft - 6 - chipPadding, height());
    // In a chip narrower than its hint the middle of the name is cut, which keeps the beginning
    // and the file extension readable.
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(_tab ? _tab->name() : QString(),
                                                      Qt::ElideMiddle, textRect.width()));
    if (_tab && _tab->dirty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.textMuted);
        painter.drawEllipse(QPointF(slot.center()) + QPointF(0.5, 0.5), 4, 4);
    }
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.accent, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -3), 4, 4);
    }
}

// Activates on the press, not the release. Every button is accepted, so that no press travels on
// to the parent widgets.
void TabChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit activated();
    event->accept();
}

// Middle-click closes on release, and only inside the chip: moving the pointer away before letting
// go cancels it.
void TabChip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && rect().contains(event->position().toPoint()))
        emit closeRequested();
    event->accept();
}

void TabChip::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated();
        return;
    case Qt::Key_Delete:
        emit closeRequested();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TabChip::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    _tooltip.start();
    update();
    QWidget::enterEvent(event);
}

void TabChip::leaveEvent(QEvent* event)
{
    // Stopping the timer prevents a path that is still due; hideText removes one already on
    // screen.
    _hovered = false;
    _tooltip.stop();
    QToolTip::hideText();
    update();
    QWidget::leaveEvent(event);
}

bool TabChip::event(QEvent* event)
{
    // The path shows after its own delay, not Qt's.
    if (event->type() == QEvent::ToolTip)
        return true;
    // The focus ring is drawn by paintEvent, so it has to be repainted when focus comes or goes.
    // The event still reaches the base class.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QWidget::event(event);
}

// Stacks the tab row, the conflict bar and the pages from top to bottom. The controller is kept by
// reference and must outlive the view.
EditorView::EditorView(EditorController& editor, QWidget* parent) : QWidget(parent), _editor(editor)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("editorView"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleRole(this, "role", QStringLiteral("surfaceRaised"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _tabScroll = new QScrollArea(this);
    _tabScroll->setObjectName(QStringLiteral("editorTabs"));
    _tabScroll->setFrameShape(QFrame::NoFrame);
    _tabScroll->setWidgetResizable(true);
    _tabScroll->setFixedHeight(chipHeight);
    // A scroll bar would take its space out of the fixed 36 pixels; _render scrolls the current
    // chip into view instead.
    _tabScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tabScroll->setFocusPolicy(Qt::NoFocus);
    _tabRow = new QWidget(_tabScroll);
    _tabRow->setObjectName(QStringLiteral("editorTabRow"));
    _tabRow->setAttribute(Qt::WA_StyledBackground);
    setStyleRole(_tabRow, "role", QStringLiteral("surface"));
    _tabLayout = new QHBoxLayout(_tabRow);
    _tabLayout->setContentsMargins(0, 0, 0, 0);
    _tabLayout->setSpacing(0);
    // This stretch must stay the last item: it pushes the chips to the left, and new chips are
    // inserted in front of it.
    _tabLayout->addStretch(1);
    _tabScroll->setWidget(_tabRow);
    column->addWidget(_tabScroll);

    _conflict = new QLabel(texts.changedOnDisk(), this);
    _conflict->setObjectName(QStringLiteral("changedOnDisk"));
    _conflict->setWordWrap(true);
    _conflict->setContentsMargins(12, 6, 12, 6);
    setStyleRole(_conflict, "role", QStringLiteral("warningBar"));
    column->addWidget(_conflict);

    _stack = new QStackedWidget(this);
    column->addWidget(_stack, 1);

    _empty = new QWidget(_stack);
    _empty->setObjectName(QStringLiteral("editorEmpty"));
    auto* emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->addStretch(1);
    auto* hint = new QLabel(texts.editorEmpty(), _empty);
    hint->setObjectName(QStringLiteral("editorEmptyText"));
    hint->setAlignment(Qt::AlignCenter);
    setStyleRole(hint, "role", QStringLiteral("muted"));
    auto* shortcut = new QLabel(texts.editorEmptyHint(), _empty);
    shortcut->setObjectName(QStringLiteral("editorEmptyHint"));
    shortcut->setAlignment(Qt::AlignCenter);
    setStyleRole(shortcut, "role", QStringLiteral("smallBody"));
    emptyColumn->addWidget(hint);
    emptyColumn->addSpacing(6);
    emptyColumn->addWidget(shortcut);
    emptyColumn->addStretch(1);
    _stack->addWidget(_empty);

    connect(&editor, &EditorController::changed, this, [this] { _render(); });
    // Shows the state that was there before the connection was made, and hides the conflict bar if
    // nothing is in conflict.
    _render();
}

// The cast fails for the hint page, so the result is null while no tab is open.
CodeArea* EditorView::currentArea() const
{
    return qobject_cast<CodeArea*>(_stack->currentWidget());
}

// Can run at any time and as often as needed. The chips come first because the scrolling at the
// end searches _chips for the current tab.
void EditorView::_render()
{
    const EditorState& state = _editor.state();
    _renderChips();
    _tabScroll->setVisible(!state.tabs.isEmpty());

    // Areas of closed tabs go with them.
    for (auto it = _areas.begin(); it != _areas.end();) {
        // The key is only compared, never dereferenced, since the tab behind it may already be
        // deleted.
        if (!state.tabs.contains(it.key())) {
            if (it.value())
                it.value()->deleteLater();
            it = _areas.erase(it);
        } else {
            ++it;
        }
    }
    EditorTab* current = state.current();
    if (!current) {
        _stack->setCurrentWidget(_empty);
        _shown = nullptr;
        _showConflict();
        return;
    }
    // The lookup inserts a null pointer for a tab not seen before, so a code area is built only
    // when its tab is first shown.
    QPointer<CodeArea>& area = _areas[current];
    if (!area) {
        area = new CodeArea(current, _stack);
        _stack->addWidget(area);
        // Tabs in the background can send this too; _showConflict reads _shown, so they do not
        // affect the bar.
        connect(current, &EditorTab::changedOnDiskChanged, this, [this] { _showConflict(); });
    }
    // Must be worked out before _shown is overwritten. Without it, every change of state would
    // pull the keyboard focus into the code area.
    const bool switched = _shown != current;
    _stack->setCurrentWidget(area);
    _shown = current;
    _showConflict();
    if (switched) {
        // Typing goes on in the file just opened, unless the user is moving along the tabs.
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !qobject_cast<TabChip*>(focus))
            area->setFocus(Qt::OtherFocusReason);
        for (TabChip* chip : std::as_const(_chips)) {
            if (chip->tab() == current)
                _tabScroll->ensureWidgetVisible(chip, 0, 0);
        }
    }
}

// Builds the whole row anew when the tabs or their order differ, and otherwise only updates the
// active marks. A deleted tab reads as null in this list, which also counts as a difference.
void EditorView::_renderChips()
{
    const EditorState& state = _editor.state();
    QList<EditorTab*> shown;
    for (TabChip* chip : std::as_const(_chips))
        shown.append(chip->tab());
    if (shown != state.tabs) {
        // Remembers which tab's chip had the focus, so that its replacement gets it back and
        // keyboard movement along the row survives the rebuild.
        QWidget* focused = QApplication::focusWidget();
        EditorTab* focusedTab = nullptr;
        for (TabChip* chip : std::as_const(_chips)) {
            if (chip == focused)
                focusedTab = chip->tab();
            // This may be running inside a signal of the very chip being replaced, so it must not
            // be deleted at once. Hiding it takes it out of the row meanwhile.
            chip->deleteLater();
            chip->hide();
        }
        _chips.clear();
        for (EditorTab* tab : state.tabs) {
            auto* chip = new TabChip(tab, _tabRow);
            _tabLayout->insertWidget(int(_chips.size()), chip);
            QPointer<EditorTab> guarded = tab;
            // The index is looked up on the click, not stored, because tabs may have closed or
            // moved since the chip was made.
            connect(chip, &TabChip::activated, this, [this, guarded] {
                EditorController& editor = _editor;
                if (guarded)
                    editor.activate(int(editor.state().tabs.indexOf(guarded.data())));
            });
            // The task is not awaited here; closeTab goes on by itself while its question is open.
            connect(chip, &TabChip::closeRequested, this, [this, guarded] {
                EditorController& editor = _editor;
                if (guarded)
                    closeTab(_editor, this, int(editor.state().tabs.indexOf(guarded.data())));
            });
            if (tab == focusedTab)
                chip->setFocus(Qt::OtherFocusReason);
            _chips.append(chip);
        }
        for (qsizetype i = 1; i < _chips.size(); ++i)
            setTabOrder(_chips[i - 1], _chips[i]);
    }
    // Outside the rebuild, because the current tab can change while the list stays the same.
    for (TabChip* chip : std::as_const(_chips))
        chip->setActive(chip->tab() == state.current());
}

void EditorView::_showConflict()
{
    _conflict->setVisible(_shown && _shown->changedOnDisk());
}

} // namespace Tavrin::Editor

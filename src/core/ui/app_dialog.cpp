/*
 * Shows dialogs as child widgets inside the window rather than as windows of their own. The
 * constructor lays a hidden backdrop over the host and puts the dialog in it; the caller adds
 * content and buttons, open() shows both, and done() hides them, gives the focus back, emits the
 * result and deletes the backdrop together with the dialog. The list of open dialogs is the shared
 * state: only its last entry may pull the keyboard back to itself. askToConfirm wraps this
 * sequence in a task that yields a bool.
 */
#include "core/ui/app_dialog.h"

#include "core/completer.h"
#include "core/ui/app_messenger.h"
#include "core/ui/themed_button.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>

namespace Tavrin {

namespace {

// Open dialogs, oldest first; the last one has the keyboard.
QList<QPointer<AppDialog>>& openDialogs()
{
    static QList<QPointer<AppDialog>> dialogs;
    return dialogs;
}

// The dimmed layer between the page and the dialog. Presses on it go nowhere.
class Scrim : public QWidget
{
public:
    // Needs a host that is not null. No layout manages the backdrop, so it watches the host's
    // events to keep covering it.
    explicit Scrim(QWidget* host) : QWidget(host)
    {
        setObjectName(QStringLiteral("dialogScrim"));
        setGeometry(host->rect());
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            // The backdrop must have its new size first, because place() measures the room from
            // it.
            setGeometry(parentWidget()->rect());
            for (QObject* child : children()) {
                if (auto* dialog = qobject_cast<AppDialog*>(child))
                    dialog->place();
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor shade = Qt::black;
        shade.setAlphaF(0.45f);
        painter.fillRect(rect(), shade);
    }
    // QWidget ignores mouse and wheel events by default, and Qt then offers them to the parent,
    // here the host. Accepting them ends that climb.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

} // namespace

// Gives null when there is neither a navigator nor a `from`; the AppDialog constructor
// dereferences its host, so that result must not be passed on to it.
QWidget* dialogHost(QWidget* from)
{
    QWidget* navigator = appNavigator();
    if (navigator && (!from || navigator->window() == from->window()))
        return navigator;
    return from ? from->window() : nullptr;
}

AppDialog::AppDialog(QWidget* host, const QString& title, int contentWidth) : QFrame(nullptr)
{
    // The frame starts without a parent because its parent, the backdrop, is made here. The host
    // owns the backdrop and the backdrop owns the dialog, so deleting the backdrop is enough to
    // remove both.
    _scrim = new Scrim(host);
    setParent(_scrim);
    setAttribute(Qt::WA_StyledBackground);
    setStyleRole(this, "role", QStringLiteral("dialog"));
    setAccessibleName(title.isEmpty() ? AppLocalizations::of().appTitle() : title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 20);
    outer->setSpacing(16);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("dialogTitle"));
        setStyleRole(heading, "role", QStringLiteral("dialogTitle"));
        outer->addWidget(heading);
    }
    _content = new QVBoxLayout;
    _content->setSpacing(12);
    outer->addLayout(_content, 1);
    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    // The leading stretch pushes the buttons to the right; they then stand in the order of the
    // addAction calls.
    _actions->addStretch(1);
    outer->addLayout(_actions);
    // A content width of 400 gives a dialog 448 wide, with the side margins of 24 each. Zero
    // leaves the width to the size hint.
    if (contentWidth > 0)
        setFixedWidth(contentWidth + outer->contentsMargins().left() +
                      outer->contentsMargins().right());
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { _keepFocus(now); });
    _scrim->hide();
}

AppDialog::~AppDialog()
{
    // Covers a dialog destroyed without done(), for instance along with its window. The second
    // call drops entries whose dialog is already gone, as a QPointer turns null by itself.
    openDialogs().removeAll(QPointer<AppDialog>(this));
    openDialogs().removeAll(QPointer<AppDialog>());
}

// The button comes back unconnected: pressing it closes nothing until the caller ties it to
// accept(), reject() or a slot of its own.
QPushButton* AppDialog::addAction(const QString& label, ActionKind kind, const QString& objectName)
{
    const char* kindName = kind == ActionKind::filled     ? "filled"
                           : kind == ActionKind::outlined ? "outlined"
                                                          : "text";
    QPushButton* button = themedButton(label, QString::fromLatin1(kindName), objectName, this);
    _actions->addWidget(button);
    return button;
}

void AppDialog::setPreferredSize(QSize size)
{
    _preferred = size;
    place();
}

void AppDialog::open()
{
    _returnFocusTo = QApplication::focusWidget();
    // Listed before the focus moves: an older dialog still in last place would see the focus leave
    // it and queue a call to take it back.
    openDialogs().append(this);
    _scrim->show();
    _scrim->raise();
    show();
    place();
    focusFirst();
}

void AppDialog::focusFirst()
{
    // Without any control to focus, the dialog takes the keyboard itself, so Escape still reaches
    // keyPressEvent.
    const QList<QWidget*> stops = _tabStops();
    if (stops.isEmpty())
        setFocus(Qt::TabFocusReason);
    else
        stops.first()->setFocus(Qt::TabFocusReason);
}

QList<QWidget*> AppDialog::_tabStops() const
{
    QList<QWidget*> stops;
    // The focus chain is a ring through the whole window, so the walk ends back at this dialog and
    // has to filter out widgets that lie outside it.
    for (QWidget* widget = nextInFocusChain(); widget != this;
         widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) && !stops.contains(widget))
            stops.append(widget);
    }
    return stops;
}

bool AppDialog::focusNextPrevChild(bool next)
{
    const QList<QWidget*> stops = _tabStops();
    if (stops.isEmpty())
        return false;
    QWidget* current = QApplication::focusWidget();
    const qsizetype at = stops.indexOf(current);
    const qsizetype count = stops.size();
    // Adding count - 1 steps back without going negative: with 3 stops, Shift+Tab on stop 0 gives
    // (0 + 2) % 3 = 2, the last. When the focus is on none of the stops, Tab starts at the first
    // and Shift+Tab at the last.
    const qsizetype target =
        at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void AppDialog::done(int result)
{
    if (_done)
        return;
    // Set before anything else, so a second call returns early and the focus changes below do not
    // wake _keepFocus. The list entry goes next, which makes last() mean the dialog underneath.
    _done = true;
    openDialogs().removeAll(QPointer<AppDialog>(this));
    _scrim->hide();
    // Back to the control that opened the dialog, unless a newer dialog holds the keyboard.
    if (_returnFocusTo && _returnFocusTo->isVisible() && _returnFocusTo->isEnabled() &&
        (openDialogs().isEmpty() || openDialogs().last()->isAncestorOf(_returnFocusTo)))
        _returnFocusTo->setFocus(Qt::OtherFocusReason);
    emit finished(result);
    // Deferred until after finished, so slots connected to it still find the dialog and its
    // controls alive.
    _scrim->deleteLater();
}

bool AppDialog::anyOpenIn(const QWidget* window)
{
    for (const QPointer<AppDialog>& dialog : openDialogs()) {
        if (dialog && dialog->window() == window)
            return true;
    }
    return false;
}

void AppDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        reject();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // This is the focused child within the dialog. When it is a text field the cast gives
        // null, and Enter is passed on without pressing a button.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

void AppDialog::place()
{
    // Keeps 24 pixels free on each side. With a backdrop of 700x900, a hint of 500x300 and a
    // preferred size of 800x600, the size grows to 800x600 and is then cut to 652x600.
    const QSize room = _scrim->size() - QSize(48, 48);
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    if (_preferred.isValid())
        size = size.expandedTo(_preferred);
    size = size.boundedTo(room).boundedTo(maximumSize());
    resize(size);
    move((_scrim->width() - width()) / 2, (_scrim->height() - height()) / 2);
}

// The page under the backdrop never gets the keyboard while this is the newest dialog.
void AppDialog::_keepFocus(QWidget* now)
{
    // A null `now` means no widget of the application has the focus, as when the user switches to
    // another program; nothing is pulled back then.
    if (_done || !now || openDialogs().isEmpty() || openDialogs().last() != this)
        return;
    if (now == this || isAncestorOf(now) || now->window() != window())
        return;
    // Queued so that the focus change being reported ends before another begins. The dialog may be
    // done by the time the call runs, hence the second check.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!_done)
                focusFirst();
        },
        Qt::QueuedConnection);
}

QCoro::Task<bool> askToConfirm(QWidget* host, QString title, QString body, QString confirmText,
                               QPointer<AppDialog>* opened)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* dialog = new AppDialog(host, title, 400);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    auto* text = new QLabel(body, dialog);
    text->setObjectName(QStringLiteral("confirmBody"));
    text->setWordWrap(true);
    setStyleRole(text, "role", QStringLiteral("muted"));
    dialog->content()->addWidget(text);
    QPushButton* cancel = dialog->addAction(texts.cancel(), AppDialog::ActionKind::text,
                                            QStringLiteral("cancelButton"));
    QPushButton* confirm = dialog->addAction(confirmText, AppDialog::ActionKind::filled,
                                             QStringLiteral("confirmButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &AppDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &AppDialog::accept);

    Completer<bool> answer;
    // After an answer the dialog is deleted and the destroyed handler below calls complete(false)
    // as well, so this relies on the first call deciding the outcome.
    QObject::connect(dialog, &AppDialog::finished, dialog, [answer](int result) mutable {
        answer.complete(result == AppDialog::Accepted);
    });
    // A dialog torn down with its window never finishes; the question then counts as "no".
    QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(),
                     [answer]() mutable { answer.complete(false); });
    // open() places the focus itself, so the choice of the cancel button has to follow it.
    dialog->open();
    // Not on the destructive answer: one stray key press must not throw work away.
    cancel->setFocus(Qt::TabFocusReason);
    // Written before the coroutine suspends, so the caller's pointer is not touched once the
    // answer arrives.
    if (opened)
        *opened = dialog;
    co_return co_await answer;
}

} // namespace Tavrin

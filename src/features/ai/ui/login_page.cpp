/*
 * Provides the pieces of the Google sign-in and the login page made from them. The free functions
 * keep no state, so ConnectView uses the same button, waiting row and Escape rule. A click starts
 * a coroutine that hands the attempt to the controller and reports nothing back to the page; the
 * controller's changed signal runs LoginPage::_render(). That shows exactly one of the loading
 * row, the waiting row and the Google button, and moves the keyboard focus when the status has
 * changed.
 */
#include "features/ai/ui/login_page.h"

#include "core/ui/app_dialog.h"
#include "core/ui/brand.h"
#include "core/ui/centred_column.h"
#include "core/ui/icons.h"
#include "core/ui/spinner.h"
#include "core/ui/text_label.h"
#include "core/ui/themed_button.h"
#include "features/ai/account_display.h"
#include "features/ai/oauth/browser_page.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin::Ai {

namespace {

Q_LOGGING_CATEGORY(lcLogin, "tavrin.ai.login")

} // namespace

QString loginErrorText(std::optional<ConnectError> error)
{
    // An empty optional is unequal to invalidKey, so it passes through unchanged and still means
    // no error.
    return connectErrorText(error == ConnectError::invalidKey ? ConnectError::unknown : error);
}

bool cancelConnectOnEscape(const QKeyEvent* event, AiAccountController& account)
{
    // Returning false leaves the key to the caller's base class, so Escape keeps its usual meaning
    // when no attempt is running.
    if (event->key() != Qt::Key_Escape || account.state().status != AccountStatus::connecting)
        return false;
    account.cancelConnect();
    return true;
}

void startGoogleSignIn(AiAccountController& account)
{
    // The pages are built before the coroutine starts and passed by value into its frame. Its
    // lambda captures nothing, as captures would end with the temporary lambda at the first
    // suspension. The account goes in as a reference and must outlive the attempt.
    const auto [failure, success] = googlePages();
    // Started from a click and not awaited: the state says how it ended.
    [](AiAccountController& account, QByteArray failurePage,
       QByteArray successPage) -> QCoro::Task<> {
        try {
            // The call stands inside the try as well as the await, so an exception thrown while
            // starting is logged like one thrown later.
            auto attempt = account.signInWithGoogle(std::move(failurePage), std::move(successPage));
            co_await std::move(attempt);
        } catch (const std::exception& error) {
            qCWarning(lcLogin) << "Google sign-in ended with an error:" << error.what();
        } catch (...) {
            // Nobody awaits this task, so an exception that left it would reach no one.
            qCWarning(lcLogin) << "Google sign-in ended with an unknown error";
        }
    }(account, failure, success);
}

QWidget* signInWaitingRow(const QString& cancelName, bool centred, QPushButton** cancel,
                          QWidget* parent)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* row = new QWidget(parent);
    auto* waiting = new QHBoxLayout(row);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(10);
    // Equal stretches on both sides centre the row; with only the one at the end it sits on the
    // left.
    if (centred)
        waiting->addStretch(1);
    waiting->addWidget(new Spinner(16, row));
    auto* finish = new QLabel(texts.finishInBrowser(), row);
    finish->setObjectName(QStringLiteral("finishInBrowser"));
    setStyleRole(finish, "role", QStringLiteral("muted"));
    waiting->addWidget(finish);
    *cancel = themedButton(texts.cancel(), QStringLiteral("text"), cancelName, row);
    // The caller's pointer is written without a null test, so it must be given. The button belongs
    // to the row and goes with it.
    waiting->addWidget(*cancel);
    waiting->addStretch(1);
    return row;
}

QPair<QByteArray, QByteArray> googlePages()
{
    const AppLocalizations& texts = AppLocalizations::of();
    const TavrinColors& colors = Theme::tavrin();
    return {browserPage(colors, texts.googleNotSignedIn()),
            browserPage(colors, texts.googleSignedIn())};
}

QPushButton* googleButton(const QString& objectName, QWidget* parent)
{
    QPushButton* button = themedButton(AppLocalizations::of().continueWithGoogle(),
                                       QStringLiteral("filled"), objectName, parent);
    // The style leaves 4 pixels between icon and label; the picture carries 4 more, so the
    // gap matches the other icon buttons'.
    constexpr int icon = 18;
    constexpr int extraGap = 4;
    // 22 by 18: the icon's 18 pixels plus the extra gap in width only.
    button->setIconSize(QSize(icon + extraGap, icon));
    // Draws the picture again from scratch on each call, so it picks up the accent colour and
    // pixel ratio of that moment. At ratio 2 the pixmap is 44 by 36 device pixels and shows as 22
    // by 18; the icon fills the left 18 and the last 4 stay transparent.
    const auto paint = [button] {
        const qreal ratio = button->devicePixelRatioF();
        QPixmap padded(QSize(icon + extraGap, icon) * ratio);
        // Set before the painter opens, so that drawing uses logical pixels.
        padded.setDevicePixelRatio(ratio);
        padded.fill(Qt::transparent);
        QPainter painter(&padded);
        painter.drawPixmap(
            0, 0, tintedIcon(QStringLiteral("login"), Theme::tavrin().onAccent, icon, ratio));
        // The painter has to let go of the pixmap before it is copied into the icon.
        painter.end();
        button->setIcon(QIcon(padded));
    };
    paint();
    // With the button as context the connection ends when the button is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, button, paint);
    return button;
}

LoginPage::LoginPage(AiAccountController& account, const QList<QWidget*>& corner, QWidget* parent)
    : QWidget(parent), _account(account)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("loginPage"));
    setAccessibleName(texts.loginTitle());

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* cornerRow = new QHBoxLayout;
    cornerRow->setContentsMargins(12, 12, 12, 0);
    cornerRow->setSpacing(4);
    // The stretch comes first and pushes the buttons to the right.
    cornerRow->addStretch(1);
    for (QWidget* button : corner)
        cornerRow->addWidget(button);
    // The corner row has no widget of its own; joining the page's layout is what makes its buttons
    // children of the page.
    page->addLayout(cornerRow);
    auto* body = new QWidget(this);
    page->addWidget(body, 1);

    QWidget* columnWidget = addCentredColumn(body, 420, QMargins(24, 0, 24, 48));
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TavrinLogo(40, columnWidget), 0, Qt::AlignLeft);
    column->addSpacing(28);
    column->addWidget(
        textLabel(texts.loginTitle(), "loginTitle", QStringLiteral("pageTitle"), columnWidget));
    column->addSpacing(8);
    column->addWidget(
        textLabel(texts.loginTagline(), "loginTagline", QStringLiteral("muted"), columnWidget));
    column->addSpacing(28);

    _loading = new QWidget(columnWidget);
    _loading->setObjectName(QStringLiteral("loginLoading"));
    auto* loading = new QHBoxLayout(_loading);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->addWidget(new Spinner(20, _loading));
    loading->addStretch(1);
    column->addWidget(_loading);

    _connecting =
        signInWaitingRow(QStringLiteral("cancelSignInButton"), false, &_cancelButton, columnWidget);
    _connecting->setObjectName(QStringLiteral("loginConnecting"));
    column->addWidget(_connecting);

    _googleButton = googleButton(QStringLiteral("googleButton"), columnWidget);
    column->addWidget(_googleButton);
    // The rows take each other's place: the text below must not move.
    _connecting->setMinimumHeight(_googleButton->sizeHint().height());
    // Both rows get the height of the Google button, whichever of the three is showing.
    _loading->setMinimumHeight(_googleButton->sizeHint().height());

    _error = textLabel({}, "loginError", QStringLiteral("danger"), columnWidget);
    column->addSpacing(12);
    column->addWidget(_error);
    column->addSpacing(20);
    column->addWidget(
        textLabel(texts.loginFooter(), "loginFooter", QStringLiteral("note"), columnWidget));

    // Reading order: the page's action first, then the corner.
    setTabOrder(_googleButton, _cancelButton);
    // Two corner buttons give Google, cancel, first, second. With an empty corner the chain ends
    // at cancel.
    QWidget* previous = _cancelButton;
    for (QWidget* button : corner) {
        setTabOrder(previous, button);
        previous = button;
    }

    connect(_googleButton, &QPushButton::clicked, this, [this] { _signIn(); });
    connect(_cancelButton, &QPushButton::clicked, this, [this] { _account.cancelConnect(); });
    connect(&account, &AiAccountController::changed, this, [this] { _render(); });
    _render();
}

void LoginPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // isVisibleTo() asks whether the button itself is hidden, whatever the state of the windows
    // above. A page first shown while loading leaves _focusedOnce false, so a later show can still
    // give the focus.
    if (!_focusedOnce && _googleButton->isVisibleTo(this)) {
        _focusedOnce = true;
        _googleButton->setFocus(Qt::OtherFocusReason);
    }
}

void LoginPage::keyPressEvent(QKeyEvent* event)
{
    if (!cancelConnectOnEscape(event, _account))
        QWidget::keyPressEvent(event);
}

void LoginPage::_render()
{
    const AiAccountState& state = _account.state();
    // Read before the visibility changes below, since hiding the focused control would move the
    // focus away.
    const bool hadFocus = hasFocus() || isAncestorOf(QApplication::focusWidget());
    _loading->setVisible(state.status == AccountStatus::loading);
    _connecting->setVisible(state.status == AccountStatus::connecting);
    // Defined by exclusion: any status other than loading and connecting offers the button, a
    // failed attempt included.
    const bool offers =
        state.status != AccountStatus::loading && state.status != AccountStatus::connecting;
    _googleButton->setVisible(offers);
    const QString error = loginErrorText(state.error);
    _error->setText(error);
    _error->setAccessibleName(error);
    // An empty label would still take up space in the column, so it is hidden.
    _error->setVisible(!error.isEmpty());

    // The keyboard follows the control that replaces the one that had it.
    if (_lastStatus && *_lastStatus != state.status && (hadFocus || !QApplication::focusWidget())) {
        // Loading gets no branch, as its row has nothing to focus.
        if (state.status == AccountStatus::connecting)
            _cancelButton->setFocus(Qt::OtherFocusReason);
        else if (offers)
            _googleButton->setFocus(Qt::OtherFocusReason);
    }
    // Empty until the first render, so the call from the constructor never moves the focus. Later
    // renders with an unchanged status leave it alone too.
    _lastStatus = state.status;
}

void LoginPage::_signIn()
{
    startGoogleSignIn(_account);
}

} // namespace Tavrin::Ai

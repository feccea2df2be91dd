/*
 * Builds the page for connecting an account, in one of two layouts fixed at construction by
 * offersCloud(), and keeps it in step with the controller. The sign-in and cancel clicks only call
 * the controller; its changed signal then runs _render(), which swaps the main button and the
 * waiting row according to the status. Whether the advanced section is open and whether a key is
 * being saved are kept here, in _advancedOpen and _saving, and not read from the account state.
 * _render() uses nearly all the widgets, so the constructor calls it last.
 */
#include "features/ai/ui/connect_view.h"

#include "core/ui/app_dialog.h"
#include "core/ui/brand.h"
#include "core/ui/centred_column.h"
#include "core/ui/text_label.h"
#include "core/ui/themed_button.h"
#include "features/ai/account_display.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/oauth/browser_page.h"
#include "features/ai/ui/login_page.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin::Ai {

namespace {

Q_LOGGING_CATEGORY(lcConnect, "tavrin.ai.connect")

} // namespace

ConnectView::ConnectView(AiAccountController& account, QWidget* parent)
    : QWidget(parent), _account(account)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("connectView"));

    QWidget* columnWidget = addCentredColumn(this, 340, QMargins(24, 32, 24, 32));

    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TavrinMark(40, columnWidget), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    const bool cloud = account.offersCloud();
    const auto centred = [columnWidget](const QString& text, const char* name, const char* role) {
        QLabel* label = textLabel(text, QLatin1String(name), QLatin1String(role), columnWidget);
        label->setAlignment(Qt::AlignHCenter);
        return label;
    };
    column->addWidget(centred(cloud ? texts.connectTitleCloud() : texts.connectTitle(),
                              "connectTitle", "pageTitle"));
    column->addSpacing(8);
    column->addWidget(centred(cloud ? texts.connectSubtitleCloud() : texts.connectSubtitle(),
                              "connectSubtitle", "muted"));
    column->addSpacing(24);

    // With the cloud the main action is Google; OpenRouter moves to the advanced section.
    if (cloud) {
        // Stays null without the cloud. _mainButton() and _setAdvancedOpen() tell the two layouts
        // apart by this pointer.
        _googleButton = googleButton(QStringLiteral("googleButton"), columnWidget);
        column->addWidget(_googleButton);
    }
    _connectButton =
        themedButton(texts.connect(), cloud ? QStringLiteral("outlined") : QStringLiteral("filled"),
                     QStringLiteral("connectButton"), columnWidget);
    if (!cloud)
        column->addWidget(_connectButton);

    // Sits where the main button is; _render() shows one or the other.
    _connecting =
        signInWaitingRow(QStringLiteral("cancelConnectButton"), true, &_cancelButton, columnWidget);
    _connecting->setObjectName(QStringLiteral("connectingRow"));
    column->addWidget(_connecting);

    column->addSpacing(12);
    _error = centred({}, "connectError", "danger");
    column->addWidget(_error);
    column->addSpacing(12);

    _advancedToggle =
        themedButton(cloud ? texts.advancedOpenRouter() : texts.advancedPasteKey(),
                     QStringLiteral("text"), QStringLiteral("advancedToggle"), columnWidget);
    _advancedToggle->setProperty("compact", QStringLiteral("true"));
    // Being checkable is what makes the button emit toggled, which opens and closes the section.
    _advancedToggle->setCheckable(true);
    column->addWidget(_advancedToggle, 0, Qt::AlignHCenter);

    _advanced = new QWidget(columnWidget);
    _advanced->setObjectName(QStringLiteral("advancedSection"));
    auto* advanced = new QVBoxLayout(_advanced);
    advanced->setContentsMargins(0, 12, 0, 0);
    advanced->setSpacing(10);
    // Adding the button to this layout also makes it a child of the section, so it hides and shows
    // with it.
    if (cloud)
        advanced->addWidget(_connectButton);
    _key = new QLineEdit(_advanced);
    _key->setObjectName(QStringLiteral("keyField"));
    _key->setAccessibleName(texts.apiKey());
    _key->setPlaceholderText(texts.keyHint());
    _key->setEchoMode(QLineEdit::Password);
    // Asks input methods not to predict, store or capitalise the text; a key with a changed letter
    // would no longer be the same key.
    _key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                              Qt::ImhNoAutoUppercase);
    _key->setContextMenuPolicy(Qt::NoContextMenu);
    advanced->addWidget(_key);
    _saveButton = themedButton(texts.saveKey(), QStringLiteral("outlined"),
                               QStringLiteral("saveKeyButton"), _advanced);
    advanced->addWidget(_saveButton);
    column->addWidget(_advanced);

    // Reading order: the main action, the toggle, then what it opens.
    QList<QWidget*> order;
    // With the cloud the chain is Google, cancel, toggle, OpenRouter, key, save. Without it the
    // OpenRouter button is already first as the main button, so it is not added a second time.
    order << _mainButton() << _cancelButton << _advancedToggle;
    if (cloud)
        order << _connectButton;
    order << _key << _saveButton;
    // Links each control to the one before it: six controls take five calls.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(_connectButton, &QPushButton::clicked, this, [this] { _connect(); });
    if (_googleButton)
        connect(_googleButton, &QPushButton::clicked, this, [this] { _google(); });
    connect(_cancelButton, &QPushButton::clicked, this, [this] { _account.cancelConnect(); });
    // Toggled, not clicked: a screen reader's Toggle action flips the state without a click.
    connect(_advancedToggle, &QPushButton::toggled, this, [this](bool open) {
        if (open != _advancedOpen)
            _setAdvancedOpen(open);
    });
    connect(_key, &QLineEdit::returnPressed, this, [this] { _saveKey(); });
    connect(_saveButton, &QPushButton::clicked, this, [this] { _saveKey(); });
    connect(&account, &AiAccountController::changed, this, [this] { _render(); });
    _render();
}

void ConnectView::keyPressEvent(QKeyEvent* event)
{
    // Keys that are not taken go to the base class, which lets them travel on to the parent
    // widget.
    if (!cancelConnectOnEscape(event, _account))
        QWidget::keyPressEvent(event);
}

void ConnectView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // focusWidget() remembers the child that last had the focus, so a page shown again keeps its
    // place. While connecting, the main button is hidden and nothing is focused here.
    if (_mainButton()->isVisible() && !focusWidget())
        _mainButton()->setFocus(Qt::OtherFocusReason);
}

QPushButton* ConnectView::_mainButton() const
{
    return _googleButton ? _googleButton : _connectButton;
}

void ConnectView::focusFirstControl()
{
    // Picks the control that _render() leaves visible in this status.
    const bool connecting = _account.state().status == AccountStatus::connecting;
    (connecting ? _cancelButton : _mainButton())->setFocus(Qt::OtherFocusReason);
}

void ConnectView::_render()
{
    const AiAccountState& state = _account.state();
    const bool connecting = state.status == AccountStatus::connecting;
    // Focus follows the control that replaces the one that had it.
    const bool hadFocus = hasFocus() || isAncestorOf(QApplication::focusWidget());

    // Hiding a focused button moves the focus away, which is why hadFocus is read before the first
    // visibility change.
    _mainButton()->setVisible(!connecting);
    _connecting->setVisible(connecting);
    const QString error = connectErrorText(state.error);
    _error->setText(error);
    _error->setAccessibleName(error);
    _error->setVisible(!error.isEmpty());
    _advancedToggle->setVisible(!connecting);
    // The section is hidden during an attempt but _advancedOpen is kept, so it comes back as it
    // was when the attempt ends.
    _advanced->setVisible(_advancedOpen && !connecting);

    // Acts only when connecting starts or ends. Other changed signals, such as a new error, must
    // not pull the focus out of the key field.
    if (connecting != _wasConnecting && hadFocus)
        focusFirstControl();
    _wasConnecting = connecting;
}

void ConnectView::_connect()
{
    const AppLocalizations& texts = AppLocalizations::of();
    // The pages take the theme of the moment the user asked.
    const TavrinColors& colors = Theme::tavrin();
    // The page for a refusal goes first, the one for success second; both have the same type, so
    // the compiler would not notice a swap.
    _account.connect(browserPage(colors, texts.openRouterNotAuthorized()),
                     browserPage(colors, texts.openRouterSignedIn()));
}

void ConnectView::_google()
{
    startGoogleSignIn(_account);
}

void ConnectView::_setAdvancedOpen(bool open)
{
    // Set before setChecked(): should that emit toggled, the handler finds the flag already equal
    // and does not call in again. After a click the button is already checked and setChecked()
    // changes nothing.
    _advancedOpen = open;
    _advancedToggle->setChecked(open);
    // Shows the section before one of its controls takes the focus.
    _render();
    if (open)
        (_googleButton ? static_cast<QWidget*>(_connectButton) : _key)
            ->setFocus(Qt::OtherFocusReason);
}

void ConnectView::_setSaving(bool saving)
{
    _saving = saving;
    _saveButton->setEnabled(!saving);
    // Read-only and not disabled, since a disabled field would lose the focus.
    _key->setReadOnly(saving);
}

void ConnectView::_saveKey()
{
    // Return in the key field comes here too, whatever the state of the save button, so the flag
    // is what prevents a second save during the first.
    if (_saving)
        return;
    _setSaving(true);
    // The lambda captures nothing because captures would die with the temporary lambda at the
    // first suspension, while parameters live in the coroutine's frame. The account is passed
    // separately so that the call does not go through the view.
    [](QPointer<ConnectView> self, AiAccountController& account, QString text) -> QCoro::Task<> {
        bool accepted = false;
        try {
            accepted = co_await account.saveManualKey(std::move(text));
        } catch (const std::exception& error) {
            qCWarning(lcConnect) << "saving the key failed:" << error.what();
        }
        // The view may have been destroyed during the wait; the pointer is then null and no member
        // may be touched.
        if (!self)
            co_return;
        // Reached after an accepted key, a refused one and a logged exception alike. Only an
        // accepted key is cleared; otherwise the text stays for another try.
        self->_setSaving(false);
        if (accepted)
            self->_key->clear();
    }(this, _account, _key->text());
}

} // namespace Tavrin::Ai

/*
 * Turns the update controller's state into a one-line offer with an update button and a close
 * button. Clicks only call the controller; what is shown changes when changed() from the updates,
 * or later from the chat, runs _render, which reads both states afresh. The update controller must
 * outlive the banner.
 */
#include "features/update/ui/update_banner.h"

#include "core/ui/elided_label.h"
#include "core/ui/icon_button.h"
#include "core/ui/text_label.h"
#include "core/ui/tinted_icon.h"
#include "core/ui/themed_button.h"
#include "features/agent/chat_controller.h"
#include "features/update/update_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/style_role.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace Tavrin::Update {

UpdateBanner::UpdateBanner(UpdateController& updates, std::function<Agent::ChatController&()> chat,
                           QWidget* parent)
    : QWidget(parent), _updates(updates), _chat(std::move(chat))
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("updateBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleRole(this, "role", QStringLiteral("updateBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 8, 7);
    row->setSpacing(10);
    row->addWidget(new TintedIcon(QStringLiteral("update"), &TavrinColors::accent, 16, this));
    _text = new ElidedLabel(this, 13, &TavrinColors::textMuted);
    _text->setObjectName(QStringLiteral("updateBannerText"));
    row->addWidget(_text, 1);
    _updateNow = themedButton(texts.updateNow(), QStringLiteral("text"),
                              QStringLiteral("updateNowButton"), this);
    row->addWidget(_updateNow);
    _close = new IconButton(QStringLiteral("close"), texts.closeNotice(), this);
    _close->setObjectName(QStringLiteral("updateBannerClose"));
    _close->setIconSize(16);
    _close->setBoxSize(28);
    _close->setTint(&TavrinColors::textFaint);
    row->addWidget(_close);

    connect(_updateNow, &QPushButton::clicked, this, [&updates] { updates.installInBackground(); });
    connect(_close, &QAbstractButton::clicked, this, [&updates] { updates.dismiss(); });
    connect(&updates, &UpdateController::changed, this, [this] { _render(); });
    // Applies the current state at once, which also hides the banner when there is nothing to
    // offer.
    _render();
}

void UpdateBanner::placeInTabOrderAfter(QWidget* before)
{
    // The two calls form one chain, before, _updateNow, _close. The second relies on the first
    // having placed _updateNow.
    QWidget::setTabOrder(before, _updateNow);
    QWidget::setTabOrder(_updateNow, _close);
}

void UpdateBanner::_render()
{
    const UpdateState& state = _updates.state();
    // The release is tested along with the status because its version is read below.
    const bool shown = state.status == UpdateStatus::available && state.release;
    setVisible(shown);
    if (!shown)
        return;
    // The agent is watched only once there is something to offer: the chat is not built at
    // start-up for the banner's sake.
    Agent::ChatController& chat = _chat();
    // _render runs on every change, and each connect() with a lambda would add another call. The
    // flag limits it to one connection, so the provider must keep returning the same chat.
    if (!_watchingChat) {
        _watchingChat = true;
        connect(&chat, &Agent::ChatController::changed, this, [this] { _render(); });
    }
    const AppLocalizations& texts = AppLocalizations::of();
    const bool busy = chat.state().isBusy();
    QString text = texts.updateAvailable(state.release->version);
    if (busy)
        text += QLatin1Char(' ') + texts.updateWhenAgentDone();
    _text->setText(text);
    _text->setToolTip(text);
    // While the agent works, the text says the update waits and the button is gone; the chat's
    // changed() brings it back once the agent is idle.
    _updateNow->setVisible(!busy);
}

} // namespace Tavrin::Update

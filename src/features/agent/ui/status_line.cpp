/*
 * Turns the chat's state and the account's mode into one sentence, its colour and a choice of
 * buttons. Changes of either controller lead to render(), which reads both and hands them to
 * showState(). That method works everything out afresh from its arguments, so the order in which
 * the signals arrive does not matter. It leaves behind the detail text that the details button
 * shows later.
 */
#include "features/agent/ui/status_line.h"

#include "core/ui/app_dialog.h"
#include "core/ui/spinner.h"
#include "features/agent/chat_controller.h"
#include "features/agent/chat_texts.h"
#include "features/agent/ui/chat_widgets.h"
#include "features/ai/ai_account_controller.h"
#include "features/cloud/ui/buy_credits_dialog.h"
#include "l10n/app_localizations.h"
#include "theme/ui/style_role.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>

namespace Tavrin::Agent {

namespace {

Q_LOGGING_CATEGORY(lcStatus, "tavrin.agent.status")

QCoro::Task<> retryTask(ChatController& chat)
{
    // The click handler drops the task, so a failure is logged here or lost.
    try {
        co_await chat.retry();
    } catch (const std::exception& error) {
        qCWarning(lcStatus) << "retry failed:" << error.what();
    }
}

// Returns which member of the palette to use rather than a colour, so the choice holds for every
// theme. Statuses not named here, among them thinking, writing and working, are muted.
QColor TavrinColors::*colourOf(ChatStatus status)
{
    switch (status) {
    case ChatStatus::done:
        return &TavrinColors::success;
    case ChatStatus::failed:
        return &TavrinColors::danger;
    case ChatStatus::waiting:
        return &TavrinColors::accent;
    case ChatStatus::idle:
    case ChatStatus::stopped:
        return &TavrinColors::textFaint;
    default:
        return &TavrinColors::textMuted;
    }
}

} // namespace

StatusLine::StatusLine(ChatController& chat, Ai::AiAccountController& account, ChatLinks links,
                       QWidget* parent)
    : QWidget(parent), _chat(chat), _account(account), _links(std::move(links))
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("statusLine"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(6);
    _spinner = new Spinner(14, this);
    row->addWidget(_spinner);
    _sentence = new ElidedLabel(this, 12, &TavrinColors::textMuted);
    _sentence->setObjectName(QStringLiteral("statusSentence"));
    row->addWidget(_sentence, 1);
    _retry = smallButton(texts.retry(), "text", this, QStringLiteral("retryButton"),
                         QStringLiteral("replay"));
    _retry->setToolTip(texts.retryTooltip());
    _details = smallButton(texts.details(), "text", this, QStringLiteral("detailsButton"));
    _credits = smallButton(texts.addCredits(), "text", this, QStringLiteral("creditsButton"));
    row->addWidget(_retry);
    row->addWidget(_details);
    row->addWidget(_credits);
    // Hidden buttons may stay in this chain, since Qt passes over them when tabbing.
    setTabOrder(_retry, _details);
    setTabOrder(_details, _credits);

    connect(_retry, &QPushButton::clicked, this, [&chat] { retryTask(chat); });
    connect(_details, &QPushButton::clicked, this, [this] { _showDetails(); });
    connect(_credits, &QPushButton::clicked, this, [this] {
        // The mode is read at the click, so a switch of account after construction counts. Cloud
        // accounts get the purchase dialog, others the credits page in the browser.
        if (_account.state().mode == Ai::AccountMode::cloud)
            Cloud::showBuyCredits(this, _account, _links.cloud(),
                                  [this](const QUrl& page) { return _links.openUrl(page); });
        else
            _links.openUrl(_links.creditsPage);
    });
    connect(&chat, &ChatController::changed, this, [this] { render(); });
    connect(&account, &Ai::AiAccountController::changed, this, [this] { render(); });
    // Shows the present state, as the signals above report only later changes.
    render();
}

QString StatusLine::sentence() const
{
    return _sentence->text();
}

QWidget* StatusLine::firstControl() const
{
    // The head of the tab chain built in the constructor. It serves as an anchor for the tab order
    // even while the button is hidden.
    return _retry;
}

void StatusLine::render()
{
    showState(_chat.state(), _account.state().mode == Ai::AccountMode::cloud);
}

void StatusLine::showState(const ChatState& state, bool cloud)
{
    // A conversation that could not be saved outweighs how the last prompt ended: the user
    // must know the record is not on disk.
    const bool unsaved = state.saveError && !state.isBusy();
    const QString text = unsaved ? AppLocalizations::of().conversationNotSaved()
                                 : statusText(state, cloud);
    const bool failed = state.status == ChatStatus::failed;
    // Follows the same choice as the sentence, so the dialog explains what the line says. If both
    // the prompt and the saving failed, it holds the save error.
    _detail = unsaved ? state.saveError : state.errorDetail;
    _sentence->setText(text);
    // An unsaved conversation is shown as danger even when the prompt itself ended well.
    _sentence->setColor(unsaved ? &TavrinColors::danger : colourOf(state.status));
    _spinner->setVisible(state.status == ChatStatus::thinking ||
                         state.status == ChatStatus::writing ||
                         state.status == ChatStatus::working);
    // Independent of the sentence: a prompt that can be retried keeps its button beside the
    // unsaved message.
    _retry->setVisible(state.canRetry && !state.isBusy());
    // A detail alone is not enough; after a stopped prompt, for instance, it stays hidden unless
    // saving failed.
    _details->setVisible(_detail.has_value() && (failed || unsaved));
    const AppLocalizations& texts = AppLocalizations::of();
    const QString creditsLabel = cloud ? texts.buyCredits() : texts.addCredits();
    _credits->setText(creditsLabel);
    _credits->setAccessibleName(creditsLabel);
    // Offered only where more credits could help, so other failures leave it out.
    _credits->setVisible(failed && (state.error == ChatError::noCredits ||
                                    state.error == ChatError::freeUnavailable));
    _sentence->setVisible(!text.isEmpty());
    // With nothing to say the line shrinks to a gap of 8 pixels between transcript and prompt
    // instead of vanishing.
    setFixedHeight(text.isEmpty() ? 8 : 30);
    setAccessibleName(text);
}

void StatusLine::_showDetails()
{
    if (!_detail)
        return;
    // The dialog shows the detail as it was at the click; a later showState() may replace the
    // member without touching the text on screen.
    const QString detail = *_detail;
    const AppLocalizations& texts = AppLocalizations::of();
    auto* dialog = new AppDialog(dialogHost(this), texts.details(), 520);
    dialog->setObjectName(QStringLiteral("detailsDialog"));
    auto* text = new QPlainTextEdit(detail, dialog);
    text->setObjectName(QStringLiteral("detailsText"));
    text->setReadOnly(true);
    text->setAccessibleName(texts.details());
    // Lets the text be selected with mouse or keyboard, so an error can be copied.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setStyleRole(text, "role", QStringLiteral("code"));
    text->setMinimumHeight(120);
    dialog->content()->addWidget(text);
    QPushButton* close = dialog->addAction(texts.close(), AppDialog::ActionKind::text,
                                           QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, dialog, &AppDialog::accept);
    dialog->open();
}

} // namespace Tavrin::Agent

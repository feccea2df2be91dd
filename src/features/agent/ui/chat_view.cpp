/*
 * Lays out the conversation as a column of transcript or hint, status line and prompt box, and
 * passes prompts and link clicks on. A prompt goes from the box through send() into a coroutine
 * that awaits the controller, whose changed signal leads back to _render(). That method takes the
 * buttons and the visible page from the controller's state, so nothing here tracks a running
 * prompt. Links come back through the shared item context, which has to exist before the
 * transcript view is built on it.
 */
#include "features/agent/ui/chat_view.h"

#include "core/ui/app_dialog.h"
#include "core/ui/app_messenger.h"
#include "core/ui/icon_button.h"
#include "core/ui/prompt_box.h"
#include "core/ui/send_button.h"
#include "features/agent/chat_controller.h"
#include "features/agent/ui/status_line.h"
#include "features/agent/ui/transcript_model.h"
#include "features/agent/ui/transcript_view.h"
#include "features/browser/browser_controller.h"
#include "features/welcome/pending_prompt_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/style_role.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace Tavrin::Agent {

namespace {

Q_LOGGING_CATEGORY(lcChatView, "tavrin.agent.view")

QCoro::Task<> sendTask(ChatController& chat, QString text)
{
    // Both callers drop the returned task, so an exception has to end here to be seen at all. The
    // text is a value parameter so that the coroutine owns it after its caller has returned.
    try {
        co_await chat.send(std::move(text));
    } catch (const std::exception& error) {
        qCWarning(lcChatView) << "prompt not sent:" << error.what();
    }
}

bool isLocalHost(const QUrl& url)
{
    // Port and path play no part, so a development server on any port matches. A host outside
    // these four spellings counts as remote.
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
           host == QLatin1String("::1") || host == QLatin1String("[::1]");
}

} // namespace

ChatView::ChatView(ChatController& chat, Ai::AiAccountController& account, ChatServices services,
                   QWidget* parent)
    : QWidget(parent), _chat(chat), _services(std::move(services))
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("chatView"));
    _context = std::make_unique<ItemContext>(ItemContext{chat, {}, {}});
    _context->openLink = [this](const QUrl& url) {
        _openLink(url);
    };
    _context->notify = [](const QString& message) {
        if (SnackBarHost* messenger = appMessenger())
            messenger->showMessage(message);
    };
    _model = new TranscriptModel(chat, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(4);
    _stack = new QStackedWidget(this);
    _hint = new QLabel(texts.chatEmptyHint(), _stack);
    _hint->setObjectName(QStringLiteral("chatHint"));
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    _hint->setContentsMargins(24, 0, 24, 0);
    setStyleRole(_hint, "role", QStringLiteral("faint"));
    _transcript = new TranscriptView(*_model, *_context, _stack);
    // The hint becomes page 0 and the transcript page 1; _render() picks them by these numbers.
    _stack->addWidget(_hint);
    _stack->addWidget(_transcript);
    column->addWidget(_stack, 1);

    _status = new StatusLine(chat, account, _services.links, this);
    column->addWidget(_status);

    auto* promptRow = new QWidget(this);
    auto* promptLayout = new QVBoxLayout(promptRow);
    promptLayout->setContentsMargins(TranscriptView::sidePadding, 0, TranscriptView::sidePadding,
                                     0);
    _prompt = new PromptBox(texts.promptHint(), texts.send(), 14, 6, 20, promptRow);
    _prompt->setObjectName(QStringLiteral("promptBox"));
    _prompt->editor()->setObjectName(QStringLiteral("promptInput"));
    _prompt->sendButton()->setObjectName(QStringLiteral("sendButton"));
    _stop = new IconButton(QStringLiteral("stop"), texts.stop(), _prompt);
    _stop->setObjectName(QStringLiteral("stopButton"));
    _stop->setOutlined(true);
    _stop->setTint(&TavrinColors::danger);
    _stop->setIconSize(16);
    // The two buttons take turns in the prompt box, so they share one width.
    _stop->setBoxSize(_prompt->sendButton()->width());
    _prompt->addButton(_stop);
    promptLayout->addWidget(_prompt);
    column->addWidget(promptRow);
    _transcript->setFocusAfter(_status->firstControl());
    // StatusLine chains its own buttons up to credits; this carries the tab order on to the
    // editor.
    setTabOrder(_status->creditsButton(), _prompt->editor());

    connect(_prompt, &PromptBox::submitted, this, [this] { send(); });
    connect(_stop, &QAbstractButton::clicked, this, [&chat] { chat.stop(); });
    connect(&chat, &ChatController::changed, this, [this] { _render(); });
    _render();
}

ChatView::~ChatView() = default;

void ChatView::send()
{
    ChatController& chat = _chat;
    const QString text = _prompt->text();
    // Returning before clear() keeps what was typed while another prompt runs. Trimming serves
    // this test only: the text is sent with its spaces.
    if (text.trimmed().isEmpty() || chat.state().isBusy())
        return;
    _prompt->clear();
    _transcript->scrollToEnd();
    sendTask(chat, text);
}

void ChatView::_render()
{
    const ChatState& state = _chat.state();
    const bool busy = state.isBusy();
    // Read before the button is hidden, because Qt moves the focus away from a widget that hides.
    // Keyboard users then land in the editor once the prompt ends.
    const bool stopHadFocus = _stop->hasFocus();
    _prompt->sendButton()->setVisible(!busy);
    _stop->setVisible(busy);
    if (stopHadFocus && !busy)
        _prompt->editor()->setFocus();
    _stack->setCurrentIndex(state.entries.isEmpty() ? 0 : 1);
}

void ChatView::_openLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Only web addresses: a reply must not open files or hand custom schemes to the system.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    if (isLocalHost(url))
        _services.browser().open(url.toString());
    else
        _services.links.openUrl(url);
}

void ChatView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (_pendingTaken)
        return;
    // Set before the timer fires, so further paints queue nothing. It also stays set when the view
    // turns out to be hidden, and the request is then left where it is.
    _pendingTaken = true;
    // After the first frame, and only if the view is still shown by then.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        // Goes straight to the controller, past the prompt box, so text already being typed there
        // stays.
        if (const std::optional<QString> request = _services.pendingPrompt().take())
            sendTask(_chat, *request);
    });
}

} // namespace Tavrin::Agent

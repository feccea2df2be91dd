/*
 * Chooses the words the user reads for the state of the chat and for each tool activity.
 * statusText branches on the status and hands the two cases with details to helpers: workingText
 * for the running tool and failedText for the error. Fixed sentences are written here in
 * Portuguese, and those that carry a target, a count or an amount come from AppLocalizations.
 * Nothing is stored, so the result depends on the arguments and the current localization.
 */
#include "features/agent/chat_texts.h"

#include "core/money.h"
#include "l10n/app_localizations.h"

namespace Tavrin::Agent {

namespace {

// The count matters only for reading and editing. With read and a count of 3 the text gets the
// number and leaves the target out; with a count of 1 it names the target. The other kinds ignore
// the count.
QString workingText(const std::optional<ToolActivity>& activity, int count)
{
    if (!activity)
        return QStringLiteral("Trabalhando…");
    const QString& target = activity->target;
    const AppLocalizations& texts = AppLocalizations::of();
    switch (activity->kind) {
    case ToolKind::list: return QStringLiteral("Olhando os arquivos…");
    case ToolKind::read:
        return count > 1 ? texts.statusReadingMany(count) : texts.statusReadingOne(target);
    case ToolKind::search: return texts.statusSearching(target);
    case ToolKind::edit:
        return count > 1 ? texts.statusEditingMany(count) : texts.statusEditingOne(target);
    case ToolKind::create: return texts.statusCreating(target);
    case ToolKind::command: return QStringLiteral("Rodando comando…");
    case ToolKind::browser: return QStringLiteral("Abrindo no navegador…");
    // Leaves the switch for the general text below, the same one shown when there is no activity.
    case ToolKind::unknown: break;
    }
    return QStringLiteral("Trabalhando…");
}

QString failedText(const std::optional<ChatError>& error, bool cloudAccount)
{
    // A failure without a recorded error is treated as ChatError::other and gets the general
    // sentence at the end. The account type changes only the noCredits text.
    switch (error.value_or(ChatError::other)) {
    case ChatError::noCredits:
        return cloudAccount ? QStringLiteral("Seu saldo acabou. Compre créditos para continuar.")
                            : QStringLiteral("Seus créditos acabaram. Adicione créditos para continuar.");
    case ChatError::auth: return QStringLiteral("Sua conexão com a IA expirou. Conecte de novo.");
    case ChatError::rateLimit:
        return QStringLiteral("Muitos pedidos seguidos. Espere um pouco e tente de novo.");
    case ChatError::network: return QStringLiteral("Sem internet ou a IA não respondeu.");
    case ChatError::tooManySteps:
        return QStringLiteral("A tarefa ficou longa demais e parou. Peça de novo em partes menores.");
    case ChatError::freeUnavailable:
        return QStringLiteral("Os modelos grátis estão ocupados ou no limite de hoje. Tente daqui a "
                              "pouco ou adicione créditos.");
    case ChatError::other: break;
    }
    return QStringLiteral("A IA não conseguiu responder. Tente de novo.");
}

} // namespace

// An idle chat has an empty text. The activity, cost and error fields are each read only in the
// status they belong to, so a value left in another status does not show.
QString statusText(const ChatState& state, bool cloudAccount)
{
    switch (state.status) {
    case ChatStatus::idle: return {};
    case ChatStatus::thinking: return QStringLiteral("Pensando…");
    case ChatStatus::writing: return QStringLiteral("Escrevendo…");
    case ChatStatus::working: return workingText(state.activity, state.activityCount);
    case ChatStatus::waiting: return QStringLiteral("Aguardando sua aprovação…");
    case ChatStatus::done:
        return AppLocalizations::of().statusDone(formatMoney(state.costCurrency, state.cost));
    case ChatStatus::stopped: return QStringLiteral("Parado");
    case ChatStatus::failed: return failedText(state.error, cloudAccount);
    }
    return {};
}

// Builds the label for the kind first and wraps it once at the end if the tool failed, so each
// kind has a failed form without its own case.
QString activityText(const ActivityEntry& entry)
{
    const AppLocalizations& texts = AppLocalizations::of();
    QString label;
    switch (entry.kind) {
    case ToolKind::list: label = texts.activityListed(entry.target); break;
    case ToolKind::read: label = texts.activityRead(entry.target); break;
    case ToolKind::search: label = texts.activitySearched(entry.target); break;
    case ToolKind::edit: label = texts.activityEdit(entry.target); break;
    case ToolKind::create: label = texts.activityCreate(entry.target); break;
    // The target is not shown for a command, whereas an unknown kind below shows nothing but its
    // target.
    case ToolKind::command: label = QStringLiteral("Rodar comando"); break;
    case ToolKind::browser: label = texts.activityOpened(entry.target); break;
    case ToolKind::unknown: label = entry.target; break;
    }
    return entry.error ? texts.activityFailed(label) : label;
}

} // namespace Tavrin::Agent

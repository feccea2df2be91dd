#include "features/agent/chat_texts.h"

#include "core/money.h"

namespace Tavrin::Agent {

namespace {

QString workingText(const std::optional<ToolActivity>& activity, int count)
{
    if (!activity)
        return QStringLiteral("Trabalhando…");
    const QString& target = activity->target;
    switch (activity->kind) {
    case ToolKind::list: return QStringLiteral("Olhando os arquivos…");
    case ToolKind::read:
        return count > 1 ? QStringLiteral("Lendo %1 arquivos…").arg(count)
                         : QStringLiteral("Lendo %1…").arg(target);
    case ToolKind::search: return QStringLiteral("Buscando “%1”…").arg(target);
    case ToolKind::edit:
        return count > 1 ? QStringLiteral("Editando %1 arquivos…").arg(count)
                         : QStringLiteral("Editando %1…").arg(target);
    case ToolKind::create: return QStringLiteral("Criando %1…").arg(target);
    case ToolKind::command: return QStringLiteral("Rodando comando…");
    case ToolKind::browser: return QStringLiteral("Abrindo no navegador…");
    case ToolKind::unknown: break;
    }
    return QStringLiteral("Trabalhando…");
}

QString failedText(const std::optional<ChatError>& error, bool cloudAccount)
{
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

QString statusText(const ChatState& state, bool cloudAccount)
{
    switch (state.status) {
    case ChatStatus::idle: return {};
    case ChatStatus::thinking: return QStringLiteral("Pensando…");
    case ChatStatus::writing: return QStringLiteral("Escrevendo…");
    case ChatStatus::working: return workingText(state.activity, state.activityCount);
    case ChatStatus::waiting: return QStringLiteral("Aguardando sua aprovação…");
    case ChatStatus::done:
        return QStringLiteral("Pronto · ") + formatMoney(state.costCurrency, state.cost);
    case ChatStatus::stopped: return QStringLiteral("Parado");
    case ChatStatus::failed: return failedText(state.error, cloudAccount);
    }
    return {};
}

QString activityText(const ActivityEntry& entry)
{
    QString label;
    switch (entry.kind) {
    case ToolKind::list: label = QStringLiteral("Listou os arquivos %1").arg(entry.target); break;
    case ToolKind::read: label = QStringLiteral("Leu %1").arg(entry.target); break;
    case ToolKind::search: label = QStringLiteral("Buscou “%1”").arg(entry.target); break;
    case ToolKind::edit: label = QStringLiteral("Editar %1").arg(entry.target); break;
    case ToolKind::create: label = QStringLiteral("Criar %1").arg(entry.target); break;
    case ToolKind::command: label = QStringLiteral("Rodar comando"); break;
    case ToolKind::browser: label = QStringLiteral("Abriu no navegador: %1").arg(entry.target); break;
    case ToolKind::unknown: label = entry.target; break;
    }
    return entry.error ? QStringLiteral("%1 (falhou)").arg(label) : label;
}

} // namespace Tavrin::Agent

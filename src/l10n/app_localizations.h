#pragma once

// Every text the user sees, in Brazilian Portuguese, the one language of the application.
// Screens read their texts from here instead of writing literals.

#include <QLocale>
#include <QString>

#include <stdexcept>

namespace Tavrin {

class AppLocalizations
{
public:
    // The catalogue in use (the Portuguese one).
    static const AppLocalizations& of();
    // Only language code "pt" is supported.
    static bool isSupported(const QLocale& locale);

    // Window and exit
    QString appTitle() const { return QStringLiteral("Tavrin Code"); }
    QString minimize() const { return QStringLiteral("Minimizar"); }
    QString close() const { return QStringLiteral("Fechar"); }
    QString cancel() const { return QStringLiteral("Cancelar"); }
    QString exitTitle() const { return QStringLiteral("Sair do Tavrin Code?"); }
    QString unsavedLost() const
    {
        return QStringLiteral("Alguns arquivos têm alterações não salvas. Elas serão perdidas.");
    }
    QString exitAnyway() const { return QStringLiteral("Sair mesmo assim"); }

    // File tree
    QString filesTitle() const { return QStringLiteral("Arquivos"); }
    QString refresh() const { return QStringLiteral("Atualizar"); }
    QString emptyFolder() const { return QStringLiteral("Pasta vazia"); }

    // Editor
    QString readOnlyNotUtf8() const
    {
        return QStringLiteral("Somente leitura: o arquivo não está em UTF-8.");
    }
    QString fileTooLarge() const { return QStringLiteral("Arquivo grande demais para abrir aqui."); }
    QString fileNotText() const { return QStringLiteral("Este arquivo não é texto."); }
    QString fileUnreadable() const { return QStringLiteral("Não foi possível abrir este arquivo."); }
    QString saveChangesTitle() const { return QStringLiteral("Salvar alterações?"); }
    QString discard() const { return QStringLiteral("Descartar"); }
    QString save() const { return QStringLiteral("Salvar"); }
    QString editorEmpty() const
    {
        return QStringLiteral("Escolha um arquivo à esquerda para abrir.");
    }
    QString editorEmptyHint() const { return QStringLiteral("Ctrl+S salva"); }
    QString notSaved() const { return QStringLiteral("Não salvo"); }
    QString changedOnDisk() const
    {
        return QStringLiteral("O arquivo mudou fora do editor; a gravação automática parou. "
                              "Ctrl+S grava esta versão por cima.");
    }

    // Welcome page
    QString welcomeTagline() const
    {
        return QStringLiteral("Programe com IA, direto na sua pasta.");
    }
    QString startHint() const { return QStringLiteral("O que você quer criar?"); }
    QString send() const { return QStringLiteral("Enviar"); }
    QString startNote() const
    {
        return QStringLiteral(
            "Cada pedido ganha uma pasta própria em Documentos › Projetos Tavrin Code.");
    }
    QString openExistingFolder() const
    {
        return QStringLiteral("Ou abra uma pasta que você já tem");
    }
    QString recentHeading() const { return QStringLiteral("Recentes"); }
    QString noRecentFolders() const { return QStringLiteral("Nenhuma pasta aberta ainda."); }
    QString removeFromList() const { return QStringLiteral("Remover da lista"); }
    QString projectFolderFailed() const
    {
        return QStringLiteral("Não foi possível criar a pasta do projeto.");
    }
    QString folderGone() const { return QStringLiteral("Essa pasta não existe mais."); }
    QString folderUnreadable() const { return QStringLiteral("Não foi possível ler esta pasta."); }
    // The toolkit's own folder picker, when the desktop offers none.
    QString pickerLookIn() const { return QStringLiteral("Examinar:"); }
    QString pickerFolder() const { return QStringLiteral("Pasta:"); }
    QString pickerChoose() const { return QStringLiteral("Escolher"); }

    // About and licences
    QString about() const { return QStringLiteral("Sobre"); }
    QString aboutVersion(const QString& version) const
    {
        return QStringLiteral("Versão %1").arg(version);
    }
    QString aboutDescription() const
    {
        return QStringLiteral("Tavrin Code programa com IA dentro da sua pasta. Toda mudança passa "
                              "pela sua aprovação.");
    }
    QString aboutCredit() const
    {
        return QStringLiteral(
            "As regras de respostas curtas do agente foram adaptadas de um projeto "
            "de código aberto (Apache 2.0). Veja em Licenças.");
    }
    QString licenses() const { return QStringLiteral("Licenças"); }
    QString licensesPackages() const { return QStringLiteral("Pacotes"); }

    // Settings and theme
    QString settings() const { return QStringLiteral("Configurações"); }
    QString keepAwakeTitle() const { return QStringLiteral("Não deixar o computador suspender"); }
    QString keepAwakeSubtitle() const
    {
        return QStringLiteral("Enquanto o Tavrin Code estiver aberto. A tela ainda pode apagar.");
    }
    QString autoAcceptTitle() const
    {
        return QStringLiteral("Aceitar as edições do agente direto");
    }
    QString autoAcceptSubtitle() const
    {
        return QStringLiteral(
            "As mudanças nos arquivos entram sem pedir sua aprovação. Comandos no "
            "PowerShell continuam pedindo.");
    }
    QString lightTheme() const { return QStringLiteral("Tema claro"); }
    QString darkTheme() const { return QStringLiteral("Tema escuro"); }

    // Account menu
    QString account() const { return QStringLiteral("Conta"); }
    QString addCredits() const { return QStringLiteral("Adicionar créditos"); }
    QString refreshBalance() const { return QStringLiteral("Atualizar saldo"); }
    QString disconnect() const { return QStringLiteral("Desconectar"); }
    QString buyCredits() const { return QStringLiteral("Comprar créditos"); }
    QString signOut() const { return QStringLiteral("Sair"); }
    QString deleteAccount() const { return QStringLiteral("Excluir minha conta"); }
    QString balanceSourceUnknown() const
    {
        return QStringLiteral("O OpenRouter não informa o saldo para esta conexão. Veja no site.");
    }
    QString balanceSourceKeyLimit() const { return QStringLiteral("Saldo desta conexão"); }
    QString balanceFreeMode() const
    {
        return QStringLiteral("Sem créditos: o agente usa modelos grátis, mais lentos e limitados.");
    }

    // Connecting an account
    QString connectTitle() const { return QStringLiteral("Conectar sua conta de IA"); }
    QString connectSubtitle() const
    {
        return QStringLiteral("O Tavrin Code usa o OpenRouter para falar com a IA. Você entra com "
                              "sua conta e paga só o que usar.");
    }
    QString connect() const { return QStringLiteral("Conectar"); }
    QString finishInBrowser() const { return QStringLiteral("Termine o login no navegador…"); }
    QString advancedPasteKey() const { return QStringLiteral("Opção avançada: colar chave"); }
    QString keyHint() const { return QStringLiteral("sk-or-v1-…"); }
    QString apiKey() const { return QStringLiteral("Chave do OpenRouter"); }
    QString saveKey() const { return QStringLiteral("Salvar chave"); }
    QString connectCancelled() const { return QStringLiteral("Conexão cancelada."); }
    QString connectNetwork() const
    {
        return QStringLiteral("Sem internet ou o OpenRouter não respondeu. Tente de novo.");
    }
    QString connectInvalidKey() const
    {
        return QStringLiteral("Essa chave não funcionou. Confira e tente de novo.");
    }
    QString connectUnknown() const
    {
        return QStringLiteral("Algo deu errado ao conectar. Tente de novo.");
    }
    QString openRouterSignedIn() const
    {
        return QStringLiteral("Pronto! Pode voltar para o Tavrin Code.");
    }
    QString openRouterNotAuthorized() const
    {
        return QStringLiteral(
            "A conexão não foi autorizada. Volte para o Tavrin Code e tente de novo.");
    }

    // Cloud account: connect view, login page, Google sign-in pages
    QString connectTitleCloud() const { return QStringLiteral("Entrar no Tavrin Code"); }
    QString connectSubtitleCloud() const
    {
        return QStringLiteral("Entre com sua conta Google. Você compra créditos em reais, por Pix "
                              "ou cartão, e paga só o que usar.");
    }
    QString continueWithGoogle() const { return QStringLiteral("Continuar com Google"); }
    QString advancedOpenRouter() const
    {
        return QStringLiteral("Avançado: usar minha conta do OpenRouter");
    }
    QString loginTitle() const { return QStringLiteral("Bem-vindo ao Tavrin Code"); }
    QString loginTagline() const
    {
        return QStringLiteral("Diga o que você quer criar e a IA programa no seu computador. "
                              "Você aprova cada mudança antes de ela acontecer.");
    }
    QString loginFooter() const
    {
        return QStringLiteral("Créditos em reais, por Pix ou cartão. Você paga só o que usar.");
    }
    QString googleSignedIn() const
    {
        return QStringLiteral("Pronto! Você entrou. Pode voltar para o Tavrin Code.");
    }
    QString googleNotSignedIn() const
    {
        return QStringLiteral(
            "O login não foi concluído. Volte para o Tavrin Code e tente de novo.");
    }

    // Buying credits
    QString buyIntro() const
    {
        return QStringLiteral("Sem mensalidade: você paga só o que usar. Escolha um pacote e "
                              "pague com Pix ou cartão.");
    }
    QString buyExamples() const { return QStringLiteral("Dá para, por exemplo:"); }
    QString buy() const { return QStringLiteral("Comprar"); }
    QString buySecureNote() const
    {
        return QStringLiteral(
            "Pagamento seguro pela Stripe. Os créditos não expiram. As quantidades são "
            "estimativas pelo custo médio de cada tipo de pedido; o valor exato aparece no fim "
            "de cada tarefa.");
    }
    QString buyWaiting() const
    {
        return QStringLiteral("Termine o pagamento no navegador. O saldo atualiza aqui sozinho.");
    }
    QString buyPixNote() const
    {
        return QStringLiteral("No Pix, a confirmação pode levar alguns segundos.");
    }
    QString buyFailed() const
    {
        return QStringLiteral("O pagamento não foi concluído. Nada foi cobrado.");
    }
    QString buyError() const
    {
        return QStringLiteral("Não foi possível abrir o pagamento. Tente de novo.");
    }

    // Deleting the cloud account
    QString deleteAccountTitle() const { return QStringLiteral("Excluir sua conta?"); }
    QString deleteAccountBody() const
    {
        return QStringLiteral("Isto apaga para sempre sua conta, seu saldo e seu histórico de "
                              "uso. Não dá para desfazer.");
    }
    QString deleteAccountKeepsFiles() const
    {
        return QStringLiteral("Seus projetos e arquivos neste computador não são apagados.");
    }
    QString deleteAccountHint() const { return QStringLiteral("Digite EXCLUIR para confirmar"); }
    QString deleteAccountFailed() const
    {
        return QStringLiteral("Não deu para excluir a conta. Confira a internet e tente de novo.");
    }
    QString deleteAccountConfirm() const { return QStringLiteral("Excluir conta"); }
    QString accountDeleted() const { return QStringLiteral("Sua conta foi excluída."); }

    // Workspace page
    QString closeFolder() const { return QStringLiteral("Fechar pasta"); }
    QString closeFolderTitle() const { return QStringLiteral("Fechar a pasta?"); }
    QString closeAnyway() const { return QStringLiteral("Fechar mesmo assim"); }
    QString agentTab() const { return QStringLiteral("Agente"); }
    QString browserTab() const { return QStringLiteral("Navegador"); }
    QString newConversation() const { return QStringLiteral("Nova conversa"); }

    // Browser panel
    QString browserBack() const { return QStringLiteral("Voltar"); }
    QString browserForward() const { return QStringLiteral("Avançar"); }
    QString browserReload() const { return QStringLiteral("Recarregar"); }
    QString browserAddress() const { return QStringLiteral("Endereço"); }
    QString browserAddressHint() const { return QStringLiteral("Endereço ou porta (ex.: 3000)"); }
    QString browserLoading() const { return QStringLiteral("Carregando"); }
    QString browserPage() const { return QStringLiteral("Página"); }
    // engine: "Microsoft Edge WebView2" on Windows, "Qt WebEngine" elsewhere.
    QString browserUnavailable(const QString& engine) const
    {
        return QStringLiteral("O navegador embutido precisa do %1, que não foi encontrado neste "
                              "computador.")
            .arg(engine);
    }
    QString browserEmpty() const
    {
        return QStringLiteral("Digite um endereço ou só a porta do seu projeto, como 3000.");
    }
    QString browserLoadFailed() const { return QStringLiteral("Não foi possível abrir a página."); }
    QString browserRefused() const
    {
        return QStringLiteral("Este endereço não abre aqui: só endereços http e https.");
    }
    QString browserCrashed() const
    {
        return QStringLiteral("A página parou de funcionar. Clique em Recarregar.");
    }

    // Agent panel and chat
    QString chatEmptyHint() const
    {
        return QStringLiteral("Peça algo em português. Ex.: \"explique o que este projeto faz\".");
    }
    QString promptHint() const { return QStringLiteral("O que você quer fazer?"); }
    QString stop() const { return QStringLiteral("Parar"); }
    QString retry() const { return QStringLiteral("Tentar de novo"); }
    QString retryTooltip() const
    {
        return QStringLiteral("Repete o último pedido com mais capacidade (pode custar mais).");
    }
    QString details() const { return QStringLiteral("Detalhes"); }
    QString noticeRetry() const { return QStringLiteral("Tentando de novo com mais capacidade."); }
    QString noticeRetryFree() const { return QStringLiteral("Tentando de novo."); }
    QString copy() const { return QStringLiteral("Copiar"); }
    QString copied() const { return QStringLiteral("Copiado"); }
    QString jumpToEnd() const { return QStringLiteral("Ir para o fim"); }
    QString transcript() const { return QStringLiteral("Conversa"); }

    // Approval cards
    QString newFileTag() const { return QStringLiteral("Arquivo novo"); }
    QString accepted() const { return QStringLiteral("Aceito"); }
    QString rejected() const { return QStringLiteral("Rejeitado"); }
    QString undone() const { return QStringLiteral("Desfeito"); }
    QString failedTag() const { return QStringLiteral("Falhou"); }
    QString conversationNotSaved() const
    {
        return QStringLiteral("A conversa não foi salva. Tento de novo na próxima mudança.");
    }
    QString reject() const { return QStringLiteral("Rejeitar"); }
    QString acceptAll() const { return QStringLiteral("Aceitar todos"); }
    QString accept() const { return QStringLiteral("Aceitar"); }
    QString undo() const { return QStringLiteral("Desfazer"); }
    QString undoRefused() const
    {
        return QStringLiteral("O arquivo mudou depois da edição; não dá mais para desfazer.");
    }
    QString showLess() const { return QStringLiteral("Mostrar menos"); }
    QString commandTitle() const { return QStringLiteral("Comando no PowerShell"); }
    QString executed() const { return QStringLiteral("Executado"); }
    QString refused() const { return QStringLiteral("Recusado"); }
    QString refuse() const { return QStringLiteral("Recusar"); }
    QString execute() const { return QStringLiteral("Executar"); }

    // Messages with placeholders
    QString activityCreate(const QString& path) const;
    QString activityEdit(const QString& path) const;
    QString activityRead(const QString& path) const;
    QString activityListed(const QString& path) const;
    QString activitySearched(const QString& query) const;
    QString activityOpened(const QString& address) const;
    QString activityFailed(const QString& label) const;
    QString statusCreating(const QString& path) const;
    QString statusEditingOne(const QString& path) const;
    QString statusEditingMany(int count) const;
    QString statusReadingOne(const QString& path) const;
    QString statusReadingMany(int count) const;
    QString statusSearching(const QString& query) const;
    QString statusDone(const QString& cost) const;
    QString diffShowAll(int count) const;
    QString fileSaveError(const QString& error) const;
    QString unsavedBody(const QString& name) const;
    // Updates
    QString updateWhenAgentDone() const
    {
        return QStringLiteral("Você pode atualizar quando o agente terminar.");
    }
    QString updateNow() const { return QStringLiteral("Atualizar agora"); }
    QString closeNotice() const { return QStringLiteral("Fechar aviso"); }
    QString updateExplain() const
    {
        return QStringLiteral("O Tavrin Code vai se atualizar sozinho: ele fecha, instala a versão "
                              "nova e abre de novo. Seus arquivos abertos são salvos antes.");
    }
    QString updateFailed() const
    {
        return QStringLiteral(
            "Não deu para baixar a atualização. Confira a internet e tente de novo.");
    }
    QString notNow() const { return QStringLiteral("Agora não"); }
    QString updateInstalling() const
    {
        return QStringLiteral("Instalando. O app vai fechar e abrir de novo em instantes.");
    }
    QString updateDownloading() const { return QStringLiteral("Baixando…"); }

    QString balanceLabel(const QString& amount) const;
    QString balanceUnknown(const QString& amount) const;
    QString balanceFreeToday(qint64 used, qint64 limit) const;
    QString bonusWelcome(const QString& amount) const;
    QString buyPack(int reais) const;
    QString buyUseSystem(const QString& count) const;
    QString buyUsePortfolio(const QString& count) const;
    QString buyUseLanding(const QString& count) const;
    QString buyUseTweak(const QString& count) const;
    QString buyCurrentBalance(const QString& amount) const;
    QString buyPaid(const QString& amount) const;
    QString deleteAccountBalance(const QString& amount) const;
    QString updateTitle(const QString& version) const;
    QString updateAvailable(const QString& version) const;
    QString updateDownloadingPercent(int percent) const;

private:
    AppLocalizations() = default;
};

class UnsupportedLocaleException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The catalogue for a locale; throws UnsupportedLocaleException for any language but "pt".
const AppLocalizations& lookupAppLocalizations(const QLocale& locale);

} // namespace Tavrin

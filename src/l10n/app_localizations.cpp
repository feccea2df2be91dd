#include "l10n/app_localizations.h"

namespace Tavrin {

namespace {

// Substitutes the one placeholder without reading markers inside the value itself.
QString fill(const char* pattern, const QString& value)
{
    QString text = QString::fromUtf8(pattern);
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return text.replace(at, 1, value);
}

QString fill(const char* pattern, int value)
{
    return fill(pattern, QString::number(value));
}

} // namespace

const AppLocalizations& AppLocalizations::of()
{
    static const AppLocalizations portuguese;
    return portuguese;
}

bool AppLocalizations::isSupported(const QLocale& locale)
{
    // QLocale already maps deprecated language codes to their current form.
    return locale.language() == QLocale::Portuguese;
}

const AppLocalizations& lookupAppLocalizations(const QLocale& locale)
{
    if (AppLocalizations::isSupported(locale))
        return AppLocalizations::of();
    throw UnsupportedLocaleException(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". This "
                       "is likely an issue with the localizations generation tool. Please file an "
                       "issue on GitHub with a reproducible sample app and the gen-l10n "
                       "configuration that was used.")
            .arg(locale.bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')))
            .toStdString());
}

QString AppLocalizations::activityCreate(const QString& path) const
{
    return fill("Criar @", path);
}
QString AppLocalizations::activityEdit(const QString& path) const
{
    return fill("Editar @", path);
}
QString AppLocalizations::activityRead(const QString& path) const
{
    return fill("Leu @", path);
}
QString AppLocalizations::activityListed(const QString& path) const
{
    return fill("Listou os arquivos @", path);
}
QString AppLocalizations::activitySearched(const QString& query) const
{
    return fill("Buscou “@”", query);
}
QString AppLocalizations::activityOpened(const QString& address) const
{
    return fill("Abriu no navegador: @", address);
}
QString AppLocalizations::activityFailed(const QString& label) const
{
    return fill("@ (falhou)", label);
}
QString AppLocalizations::statusCreating(const QString& path) const
{
    return fill("Criando @…", path);
}
QString AppLocalizations::statusEditingOne(const QString& path) const
{
    return fill("Editando @…", path);
}
QString AppLocalizations::statusEditingMany(int count) const
{
    return fill("Editando @ arquivos…", count);
}
QString AppLocalizations::statusReadingOne(const QString& path) const
{
    return fill("Lendo @…", path);
}
QString AppLocalizations::statusReadingMany(int count) const
{
    return fill("Lendo @ arquivos…", count);
}
QString AppLocalizations::statusSearching(const QString& query) const
{
    return fill("Buscando “@”…", query);
}
QString AppLocalizations::statusDone(const QString& cost) const
{
    return fill("Pronto · @", cost);
}
QString AppLocalizations::diffShowAll(int count) const
{
    return fill("Mostrar tudo (@ linhas)", count);
}
QString AppLocalizations::fileSaveError(const QString& error) const
{
    return fill("Não foi possível salvar: @", error);
}
QString AppLocalizations::unsavedBody(const QString& name) const
{
    return fill("@ tem alterações não salvas.", name);
}
QString AppLocalizations::balanceLabel(const QString& amount) const
{
    return fill("Saldo @", amount);
}
QString AppLocalizations::balanceUnknown(const QString& amount) const
{
    return fill("Gasto @", amount);
}
QString AppLocalizations::balanceFreeToday(qint64 used, qint64 limit) const
{
    return QStringLiteral("Grátis hoje: %1 de %2").arg(used).arg(limit);
}
QString AppLocalizations::bonusWelcome(const QString& amount) const
{
    return fill("Presente de boas-vindas: @ de crédito para você testar o Tavrin Code.", amount);
}
QString AppLocalizations::buyPack(int reais) const
{
    return fill("R$ @", reais);
}
QString AppLocalizations::buyUseSystem(const QString& count) const
{
    return fill("@ sistemas com várias telas e banco de dados", count);
}
QString AppLocalizations::buyUsePortfolio(const QString& count) const
{
    return fill("@ sites de portfólio completos", count);
}
QString AppLocalizations::buyUseLanding(const QString& count) const
{
    return fill("@ páginas de apresentação", count);
}
QString AppLocalizations::buyUseTweak(const QString& count) const
{
    return fill("@ ajustes rápidos (trocar texto, cor, corrigir um erro)", count);
}
QString AppLocalizations::buyCurrentBalance(const QString& amount) const
{
    return fill("Saldo atual: @", amount);
}
QString AppLocalizations::buyPaid(const QString& amount) const
{
    return fill("Pagamento confirmado! Seu saldo agora é @.", amount);
}
QString AppLocalizations::deleteAccountBalance(const QString& amount) const
{
    return fill(
        "Você ainda tem @ de saldo, que será perdido. Se comprou há menos de 7 dias, peça o "
        "reembolso antes.",
        amount);
}
QString AppLocalizations::updateTitle(const QString& version) const
{
    return fill("Nova versão @", version);
}
QString AppLocalizations::updateAvailable(const QString& version) const
{
    return fill("Nova versão @ disponível. O app fecha, atualiza e abre de novo em segundos.",
                version);
}
QString AppLocalizations::updateDownloadingPercent(int percent) const
{
    return fill("Baixando… @%", percent);
}

} // namespace Tavrin

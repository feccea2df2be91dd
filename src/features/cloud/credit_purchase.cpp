/*
 * Runs a credit purchase from checkout to result. CheckoutService creates the payment and reads
 * its status through the cloud client; CreditPurchase opens the payment page in the browser, then
 * polls the status on a timer until it is paid, refused or too old. The phase carries the progress
 * to listeners. Coroutines may resume after the object is destroyed or stopped, so they test both
 * before touching members again.
 */
#include "features/cloud/credit_purchase.h"

#include <QLoggingCategory>

namespace Tavrin::Cloud {

namespace {

Q_LOGGING_CATEGORY(lcPurchase, "tavrin.cloud.purchase")

} // namespace

const QList<CreditPack>& creditPacks()
{
    static const QList<CreditPack> packs = {
        {QStringLiteral("p20"), 20, QStringLiteral("Para experimentar"), false},
        {QStringLiteral("p50"), 50, QStringLiteral("Recomendado"), true},
        {QStringLiteral("p100"), 100, QStringLiteral("Para projetos grandes"), false},
    };
    return packs;
}

// Whole uses that a pack pays for at four prices in cents, rounded down: 20 reais are 2000 cents,
// which give 400, 50, 10 and 2.
PackUses packUses(int reais)
{
    const qint64 cents = qint64(reais) * 100;
    return {cents / 5, cents / 40, cents / 200, cents / 800};
}

QCoro::Task<CheckoutService::Checkout> CheckoutService::create(QString packId)
{
    const Json body = {{"pacote", packId.toStdString()}};
    auto call = _client.invoke(QStringLiteral("checkout-criar"), body);
    const Json answer = co_await std::move(call);
    Checkout checkout;
    if (answer.is_object()) {
        checkout.id = jsonText(answer, "id");
        checkout.url = QUrl(jsonText(answer, "url"), QUrl::StrictMode);
    }
    // The call itself succeeded, so the exception carries 200 although the answer cannot be used.
    if (checkout.id.isEmpty() || !checkout.url.isValid() || checkout.url.isEmpty())
        throw CloudHttpException(200, "the checkout has no id or page");
    co_return checkout;
}

QCoro::Task<std::optional<QString>> CheckoutService::status(QString paymentId)
{
    auto select = _client.selectOne(QStringLiteral("pagamentos"), QStringLiteral("status"),
                                    paymentId);
    const std::optional<Json> value = co_await std::move(select);
    // A missing row and a status that is not text look the same to the caller, and _check keeps
    // polling on either.
    if (!value || !value->is_string())
        co_return std::nullopt;
    co_return QString::fromStdString(value->get<std::string>());
}

CreditPurchase::CreditPurchase(Environment environment, QObject* parent)
    : QObject(parent), _environment(std::move(environment))
{
    _poll.setInterval(_environment.pollInterval);
}

CreditPurchase::~CreditPurchase() = default;

QDateTime CreditPurchase::_now() const
{
    return _environment.now ? _environment.now() : QDateTime::currentDateTimeUtc();
}

void CreditPurchase::_setPhase(PurchasePhase phase)
{
    // Listeners hear of real changes only; setting the current phase again emits nothing.
    if (_phase == phase)
        return;
    _phase = phase;
    emit phaseChanged();
}

// Calls already under way are not cancelled; they find _stopped set when they resume and leave the
// phase alone. A later buy returns at once.
void CreditPurchase::stop()
{
    _stopped = true;
    _poll.stop();
}

QCoro::Task<> CreditPurchase::buy(QString packId)
{
    // Started from a button and not awaited: every failure ends here as the error phase.
    CloudClient* const client = _environment.client;
    if (!client || _stopped)
        co_return;
    // Becomes null if the object is destroyed while a call is awaited, so it must be tested before
    // _stopped or another member is read.
    QPointer<CreditPurchase> self(this);
    _setPhase(PurchasePhase::opening);
    try {
        CheckoutService checkout(*client);
        auto create = checkout.create(packId);
        const CheckoutService::Checkout opened = co_await std::move(create);
        // Only a web page: the address comes from the network and is handed to the system.
        if (opened.url.scheme() != QLatin1String("https"))
            throw CloudHttpException(200, "the payment page is not an https address");
        // Tested before the browser opens, so a purchase stopped during the checkout call shows no
        // page.
        if (!self || _stopped)
            co_return;
        if (!_environment.openBrowser || !_environment.openBrowser(opened.url))
            throw std::runtime_error("the browser did not open");
        // The wait limit counts from here, after the page has opened, so a slow checkout call does
        // not shorten it.
        _waitingSince = _now();
        _setPhase(PurchasePhase::waiting);
        const QString id = opened.id;
        QObject::connect(&_poll, &QTimer::timeout, this, [this, id] { _check(id); });
        _poll.start();
    } catch (const std::exception& error) {
        qCInfo(lcPurchase) << "checkout not opened:" << error.what();
        if (self && !_stopped)
            _setPhase(PurchasePhase::error);
    }
}

QCoro::Task<> CreditPurchase::_check(QString paymentId)
{
    // Ticks do not wait for one another; each one looks at the state it finds.
    if (_stopped || !_environment.client)
        co_return;
    QPointer<CreditPurchase> self(this);
    // The limit is tested on each tick before the backend is asked, so a payment is given up at
    // the first tick past it.
    if (_waitingSince.msecsTo(_now()) > std::chrono::milliseconds(waitLimit).count()) {
        _poll.stop();
        _setPhase(PurchasePhase::failed);
        co_return;
    }
    std::optional<QString> status;
    try {
        CheckoutService checkout(*_environment.client);
        auto read = checkout.status(paymentId);
        status = co_await std::move(read);
    } catch (const std::exception& error) {
        // The next tick asks again.
        qCInfo(lcPurchase) << "payment status not read:" << error.what();
        co_return;
    }
    // Another tick may have settled the purchase while this one was waiting; its late answer must
    // not change the phase again.
    if (!self || _stopped || _phase != PurchasePhase::waiting)
        co_return;
    if (status == QLatin1String("pago")) {
        // Stopped before the balance is awaited, so no new ticks start during the refresh.
        _poll.stop();
        if (_environment.refreshBalance) {
            try {
                auto refresh = _environment.refreshBalance();
                co_await std::move(refresh);
            } catch (const std::exception& error) {
                // The payment stands whether or not the balance could be read, so the phase still
                // moves on to paid.
                qCInfo(lcPurchase) << "balance not refreshed:" << error.what();
            }
        }
        // The refresh was another suspension, so the object has to be tested once more.
        if (self && !_stopped)
            _setPhase(PurchasePhase::paid);
    } else if (status == QLatin1String("falhou") || status == QLatin1String("expirado")) {
        // Any other status, or none, leaves the timer running and the next tick asks again.
        _poll.stop();
        _setPhase(PurchasePhase::failed);
    }
}

} // namespace Tavrin::Cloud

#pragma once

// Buying credits for the cloud account: the three packs, the checkout the backend opens for
// one, and the purchase's course from the payment page in the browser to the payment's status
// in the backend (paid, failed, expired, or too long without an answer).

#include "features/cloud/cloud_client.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace Tavrin::Cloud {

struct CreditPack
{
    QString id;
    int reais = 0;
    QString label;
    bool highlighted = false;
};

// In the order they are shown.
const QList<CreditPack>& creditPacks();

// What a pack pays for, by the average cost of each kind of request.
struct PackUses
{
    qint64 tweaks = 0;
    qint64 landingPages = 0;
    qint64 portfolios = 0;
    qint64 systems = 0;
};
PackUses packUses(int reais);

class CheckoutService
{
public:
    struct Checkout
    {
        QString id;
        QUrl url;
    };

    explicit CheckoutService(CloudClient& client) : _client(client) {}

    // Opens a checkout for the pack. Throws CloudHttpException when the answer has no id and
    // url, and what the client throws.
    QCoro::Task<Checkout> create(QString packId);
    // The payment's status; nothing when there is no row for it.
    QCoro::Task<std::optional<QString>> status(QString paymentId);

private:
    CloudClient& _client;
};

enum class PurchasePhase { choose, opening, waiting, paid, failed, error };

class CreditPurchase : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pollInterval{3000};
    static constexpr std::chrono::minutes waitLimit{65};

    struct Environment
    {
        CloudClient* client = nullptr;
        // Opens the payment page in the system browser; false when it could not.
        std::function<bool(const QUrl&)> openBrowser;
        std::function<QCoro::Task<>()> refreshBalance;
        std::function<QDateTime()> now; // the system clock when not given
        std::chrono::milliseconds pollInterval = CreditPurchase::pollInterval;
    };

    explicit CreditPurchase(Environment environment, QObject* parent = nullptr);
    ~CreditPurchase() override;

    PurchasePhase phase() const { return _phase; }
    // Nothing without a cloud client. Opens the checkout and the payment page, then watches
    // the payment until it is paid, failed or expired, or the wait limit passes.
    QCoro::Task<> buy(QString packId);
    // The dialog closed: nothing is watched any more.
    void stop();

signals:
    void phaseChanged();

private:
    QCoro::Task<> _check(QString paymentId);
    void _setPhase(PurchasePhase phase);
    QDateTime _now() const;

    Environment _environment;
    PurchasePhase _phase = PurchasePhase::choose;
    QTimer _poll;
    QDateTime _waitingSince;
    bool _stopped = false;
};

} // namespace Tavrin::Cloud

#include "features/cloud/ui/buy_credits_dialog.h"

#include "core/money.h"
#include "core/ui/icons.h"
#include "core/ui/spinner.h"
#include "core/ui/text_label.h"
#include "core/ui/tinted_icon.h"
#include "core/ui/themed_button.h"
#include "features/ai/ai_account_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace Tavrin::Cloud {


namespace {

constexpr int chooseWidth = 760;
constexpr int narrowWidth = 380;

QString wholeNumber(qint64 value)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(value);
}

// The card's frame: the highlighted pack stands out on the hover colour with an accent border.
class PackCard : public QWidget
{
public:
    PackCard(bool highlighted, QWidget* parent) : QWidget(parent), _highlighted(highlighted) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TavrinColors& colors = Theme::tavrin();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal line = _highlighted ? 1.5 : 1.0;
        const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        painter.setPen(QPen(_highlighted ? colors.accent : colors.border, line));
        painter.setBrush(_highlighted ? colors.hover : colors.surfaceRaised);
        painter.drawRoundedRect(box, 14, 14);
    }

private:
    bool _highlighted;
};

} // namespace

BuyCreditsDialog::BuyCreditsDialog(QWidget* host, Ai::AiAccountController& account,
                                   CloudClient* client, Ai::BrowserOpener openBrowser)
    : AppDialog(host, QString(), chooseWidth), _account(account)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("buyCreditsDialog"));
    setAccessibleName(texts.buyCredits());

    CreditPurchase::Environment environment;
    environment.client = client;
    environment.openBrowser = std::move(openBrowser);
    environment.refreshBalance = [&account] {
        return account.refreshBalance();
    };
    environment.pollInterval = pollInterval;
    _purchase = new CreditPurchase(std::move(environment), this);

    // The title line carries the balance at its right end, so it is built here.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto* title = new QLabel(texts.buyCredits(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    setStyleRole(title, "role", QStringLiteral("dialogTitle"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    _balance = new QLabel(this);
    _balance->setObjectName(QStringLiteral("currentBalance"));
    setStyleRole(_balance, "role", QStringLiteral("detail"));
    titleRow->addWidget(_balance, 0, Qt::AlignVCenter);
    content()->addLayout(titleRow);
    content()->addSpacing(4);

    _choose = new QWidget(this);
    _choose->setObjectName(QStringLiteral("choosePhase"));
    auto* choose = new QVBoxLayout(_choose);
    choose->setContentsMargins(0, 0, 0, 0);
    choose->setSpacing(16);
    choose->addWidget(
        textLabel(texts.buyIntro(), QStringLiteral("buyIntro"), QStringLiteral("muted"), _choose));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    for (const CreditPack& pack : creditPacks())
        cards->addWidget(_packCard(pack), 1);
    choose->addLayout(cards);
    auto* note = new QHBoxLayout;
    note->setSpacing(8);
    note->addWidget(new TintedIcon(QStringLiteral("lock"), &TavrinColors::textFaint, 14, _choose), 0,
                    Qt::AlignTop);
    QLabel* secure = textLabel(texts.buySecureNote(), QStringLiteral("buySecureNote"),
                               QStringLiteral("finePrint"), _choose, 140);
    note->addWidget(secure, 1);
    choose->addLayout(note);
    content()->addWidget(_choose);

    _opening = new QWidget(this);
    _opening->setObjectName(QStringLiteral("openingPhase"));
    auto* opening = new QHBoxLayout(_opening);
    opening->setContentsMargins(0, 12, 0, 12);
    opening->addStretch(1);
    opening->addWidget(new Spinner(20, _opening));
    opening->addStretch(1);
    content()->addWidget(_opening);

    _waiting = new QWidget(this);
    _waiting->setObjectName(QStringLiteral("waitingPhase"));
    auto* waiting = new QVBoxLayout(_waiting);
    waiting->setContentsMargins(0, 8, 0, 4);
    waiting->setSpacing(12);
    waiting->addWidget(new Spinner(22, _waiting), 0, Qt::AlignHCenter);
    QLabel* finish = textLabel(texts.buyWaiting(), QStringLiteral("buyWaiting"),
                               QStringLiteral("muted"), _waiting);
    finish->setAlignment(Qt::AlignHCenter);
    waiting->addWidget(finish);
    QLabel* pix = textLabel(texts.buyPixNote(), QStringLiteral("buyPixNote"),
                            QStringLiteral("note"), _waiting);
    pix->setAlignment(Qt::AlignHCenter);
    waiting->addWidget(pix);
    content()->addWidget(_waiting);

    _paid = textLabel({}, QStringLiteral("buyPaid"), QStringLiteral("success"), this);
    content()->addWidget(_paid);
    _failed =
        textLabel(texts.buyFailed(), QStringLiteral("buyFailed"), QStringLiteral("muted"), this);
    content()->addWidget(_failed);
    _error =
        textLabel(texts.buyError(), QStringLiteral("buyError"), QStringLiteral("danger"), this);
    content()->addWidget(_error);

    _close = addAction(texts.cancel(), ActionKind::text, QStringLiteral("closeButton"));
    connect(_close, &QPushButton::clicked, this, &AppDialog::reject);
    // Closing at any phase ends the watch of the payment.
    connect(this, &AppDialog::finished, _purchase, [this] { _purchase->stop(); });
    connect(_purchase, &CreditPurchase::phaseChanged, this, [this] { _render(); });
    connect(&account, &Ai::AiAccountController::changed, this, [this] { _render(); });
    _render();
}

BuyCreditsDialog::~BuyCreditsDialog()
{
    _purchase->stop();
}

QSize BuyCreditsDialog::sizeHint() const
{
    QSize size = AppDialog::sizeHint();
    if (layout() && layout()->hasHeightForWidth())
        size.setHeight(layout()->totalHeightForWidth(width()));
    return size;
}

QWidget* BuyCreditsDialog::_packCard(const CreditPack& pack)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* card = new PackCard(pack.highlighted, _choose);
    card->setObjectName(QStringLiteral("pack_") + pack.id);
    card->setAccessibleName(pack.label);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(0);

    QLabel* label = textLabel(pack.label.toUpper(), QStringLiteral("packLabel"), {}, card);
    label->setProperty("highlighted", pack.highlighted ? "true" : "false");
    setStyleRole(label, "role", QStringLiteral("packLabel"));
    QFont labelFont = label->font();
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(labelFont);
    column->addWidget(label);
    column->addSpacing(6);

    QLabel* price = textLabel(texts.buyPack(pack.reais), QStringLiteral("packPrice"),
                              QStringLiteral("price"), card);
    column->addWidget(price);
    column->addSpacing(10);

    QLabel* examples = textLabel(texts.buyExamples(), QStringLiteral("packExamples"),
                                 QStringLiteral("note"), card);
    column->addWidget(examples);
    column->addSpacing(10);

    const PackUses uses = packUses(pack.reais);
    const struct
    {
        const char* icon;
        QString text;
    } rows[] = {
        {"pencil", texts.buyUseTweak(wholeNumber(uses.tweaks))},
        {"document", texts.buyUseLanding(wholeNumber(uses.landingPages))},
        {"globe", texts.buyUsePortfolio(wholeNumber(uses.portfolios))},
        {"settings", texts.buyUseSystem(wholeNumber(uses.systems))},
    };
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new TintedIcon(QString::fromLatin1(row.icon), &TavrinColors::accent, 16, card),
                        0, Qt::AlignTop);
        QLabel* text =
            textLabel(row.text, QStringLiteral("packUse"), QStringLiteral("detail"), card, 130);
        line->addWidget(text, 1);
        column->addLayout(line);
        column->addSpacing(8);
    }
    column->addStretch(1);
    column->addSpacing(10);

    QPushButton* buy = themedButton(
        texts.buy(), pack.highlighted ? QStringLiteral("filled") : QStringLiteral("outlined"),
        QStringLiteral("buyButton_") + pack.id, card);
    buy->setAccessibleName(texts.buy() + QLatin1Char(' ') + texts.buyPack(pack.reais));
    column->addWidget(buy);
    connect(buy, &QPushButton::clicked, this, [this, id = pack.id] { _purchase->buy(id); });
    return card;
}

void BuyCreditsDialog::_render()
{
    const AppLocalizations& texts = AppLocalizations::of();
    const PurchasePhase phase = _purchase->phase();
    const std::optional<Ai::AiBalance>& balance = _account.state().balance;
    const std::optional<double> remaining = balance ? balance->remaining : std::optional<double>();

    const bool choosing = phase == PurchasePhase::choose;
    _balance->setVisible(choosing && remaining.has_value());
    if (remaining) {
        _balance->setText(texts.buyCurrentBalance(formatMoney(QStringLiteral("BRL"), *remaining)));
        _balance->setAccessibleName(_balance->text());
    }
    _choose->setVisible(choosing);
    _opening->setVisible(phase == PurchasePhase::opening);
    _waiting->setVisible(phase == PurchasePhase::waiting);
    _paid->setVisible(phase == PurchasePhase::paid);
    _failed->setVisible(phase == PurchasePhase::failed);
    _error->setVisible(phase == PurchasePhase::error);
    if (phase == PurchasePhase::paid) {
        const QString text =
            texts.buyPaid(formatMoney(QStringLiteral("BRL"), remaining.value_or(0)));
        _paid->setText(text);
        _paid->setAccessibleName(text);
    }
    const QString closeLabel = phase == PurchasePhase::paid ? texts.close() : texts.cancel();
    _close->setText(closeLabel);
    _close->setAccessibleName(closeLabel);

    setFixedWidth((choosing ? chooseWidth : narrowWidth) + 48);
    layout()->activate();
    setMinimumHeight(0);
    adjustSize();
    place();
    // The pack's button went away with the cards: the keyboard moves to the one action left.
    if (!choosing && isVisible())
        _close->setFocus(Qt::OtherFocusReason);
}

BuyCreditsDialog* showBuyCredits(QWidget* from, Ai::AiAccountController& account,
                                 CloudClient* client, Ai::BrowserOpener openBrowser)
{
    auto* dialog = new BuyCreditsDialog(dialogHost(from), account, client, std::move(openBrowser));
    dialog->open();
    // The recommended pack is where most people start.
    if (QPushButton* recommended = dialog->findChild<QPushButton*>(QStringLiteral("buyButton_p50")))
        recommended->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace Tavrin::Cloud

// The approval cards alone, against a chat controller with no prompt running.

#include "features/agent/chat_controller.h"
#include "features/agent/ui/approval_cards.h"
#include "features/agent/ui/chat_widgets.h"
#include "support/shell_harness.h"

#include "support/qt_printers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

using Testing::findIn;

// Builds diff and command cards from hand-made entries, puts them in a plain window and checks the
// buttons, tags, rows and focus that result. CardBench holds the controller, the item context and
// the window, and its show() fills, sizes and displays a card before a test looks up child widgets
// by object name. Whether a diff is unfolded is kept in the context under the entry's id, so a
// test can set it before show() or read it after a click. Diffs come from lines(), which fills the
// old and new line numbers according to the operation.
QList<DiffLine> lines(int count, DiffOp op = DiffOp::added)
{
    QList<DiffLine> diff;
    // Counts from 1 so the text matches the line number: lines(3) gives "linha 1" to "linha 3"
    // with new numbers 1 to 3 and no old ones, while DiffOp::same carries i on both sides.
    for (int i = 1; i <= count; ++i)
        diff.append(DiffLine{op, QStringLiteral("linha %1").arg(i),
                             op == DiffOp::added ? std::nullopt : std::optional<qint64>(i),
                             op == DiffOp::removed ? std::nullopt : std::optional<qint64>(i)});
    return diff;
}

// A card in one status: whether its decision buttons show, and its tag.
struct StatusCase
{
    ApprovalStatus status;
    bool buttons;
    // Empty when no tag is expected, as for a pending card.
    QString tag;
};

// Member order matters: the context is built from the chat, and the window is destroyed first,
// taking its child cards with it while the context and chat still exist.
struct CardBench
{
    ChatController chat{ChatEnvironment{}};
    ItemContext context{chat, {}, {}};
    QWidget window;

    CardBench() { window.resize(700, 900); }

    // The window owns the returned card. The entry is set before the geometry because the height
    // for a width of 660 depends on the content, and the window is made active because
    // focusWidget() reports focus within the active window.
    template<typename Card> Card* show(const ChatEntry& entry)
    {
        auto* card = new Card(context, &window);
        card->setEntry(entry);
        card->setGeometry(0, 0, 660, card->heightForWidth(660));
        window.show();
        QApplication::setActiveWindow(&window);
        Testing::settle();
        return card;
    }

    // A missing widget counts as hidden. isVisibleTo() asks about visibility relative to the card,
    // so the answer does not depend on the window being on screen.
    static bool shown(QWidget* card, const char* name)
    {
        auto* widget = findIn(card, name);
        return widget && widget->isVisibleTo(card);
    }
};

TEST(DiffCard, ButtonsOnlyWhilePendingAndTheStatusTagAfter)
{
    const StatusCase cases[] = {
        {ApprovalStatus::pending, true, ""},
        {ApprovalStatus::accepted, false, "Aceito"},
        {ApprovalStatus::rejected, false, "Rejeitado"},
        {ApprovalStatus::undone, false, "Desfeito"},
    };
    for (const StatusCase& c : cases) {
        // A new bench for each status keeps focus and unfolded entries from carrying over.
        CardBench bench;
        auto* card = bench.show<DiffCard>(EditEntry{"e1", "src/app.ts", false, lines(3), c.status});
        SCOPED_TRACE(toString(c.status).toStdString());
        for (const char* name : {"rejectEdit", "acceptAllEdits", "acceptEdit"})
            EXPECT_EQ(CardBench::shown(card, name), c.buttons) << name;
        // Nothing was applied in this run, so there is nothing to undo.
        EXPECT_FALSE(CardBench::shown(card, "undoEdit"));
        auto* tag = findIn<StatusTag>(card, "statusTag");
        EXPECT_EQ(tag->isVisibleTo(card), !c.tag.isEmpty());
        if (!c.tag.isEmpty()) {
            EXPECT_EQ(tag->label(), c.tag);
        }
        if (c.buttons) {
            EXPECT_EQ(findIn<QPushButton>(card, "rejectEdit")->text(), "Rejeitar");
            EXPECT_EQ(findIn<QPushButton>(card, "acceptAllEdits")->text(), "Aceitar todos");
            // A pending card offers its accept button to the keyboard without a click.
            EXPECT_EQ(QApplication::focusWidget(), findIn(card, "acceptEdit"));
        }
    }
}

TEST(DiffCard, TakesTheFocusOnlyFromSomeoneNotTyping)
{
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "typing" : "not typing");
        CardBench bench;
        QLineEdit* field = nullptr;
        if (typing) {
            field = new QLineEdit(&bench.window);
            field->setGeometry(0, 880, 200, 20);
            // The window has to be up and active before setFocus(), so the field already holds the
            // focus when the card is created.
            bench.window.show();
            QApplication::setActiveWindow(&bench.window);
            field->setFocus(Qt::OtherFocusReason);
        }
        // In the typing run the window is already visible, so the new child stays hidden until its
        // own show() below; otherwise the window's first show() has displayed it and the second
        // call changes nothing.
        auto* card = bench.show<DiffCard>(
            EditEntry{"e1", "src/app.ts", false, lines(3), ApprovalStatus::pending});
        // A card that arrives while the window is up, as one does while the agent works.
        card->show();
        Testing::settle();
        EXPECT_EQ(QApplication::focusWidget(),
                  typing ? static_cast<QWidget*>(field) : findIn(card, "acceptEdit"));
    }
}

TEST(DiffCard, ThirtyLinesShowWholeAndThirtyOneFold)
{
    // The two sides of the fold limit: 30 rows are the whole diff in the first run, while in the
    // second they leave one of 31 behind the toggle.
    for (const int count : {30, 31}) {
        CardBench bench;
        auto* card = bench.show<DiffCard>(
            EditEntry{"e1", "a.txt", false, lines(count), ApprovalStatus::accepted});
        auto* rows = findIn<DiffRows>(card, "diffRows");
        auto* toggle = findIn<QPushButton>(card, "diffToggle");
        EXPECT_EQ(rows->shown(), 30);
        EXPECT_EQ(toggle->isVisibleTo(card), count == 31);
        if (count == 31) {
            EXPECT_EQ(toggle->text(), "Mostrar tudo (31 linhas)");
            toggle->click();
            EXPECT_EQ(findIn<DiffRows>(card, "diffRows")->shown(), 31);
            EXPECT_EQ(toggle->text(), "Mostrar menos");
            // The choice belongs to the entry, so a card made again for it keeps it.
            EXPECT_TRUE(bench.context.expanded.value("e1"));
        }
    }
}

TEST(DiffCard, NewFileShowsItsTagAndCounts)
{
    CardBench bench;
    auto* card =
        bench.show<DiffCard>(EditEntry{"e1", "novo.js", true, lines(3), ApprovalStatus::accepted});
    EXPECT_TRUE(CardBench::shown(card, "newFileTag"));
    EXPECT_EQ(findIn<ElidedLabel>(card, "addedCount")->text(), "+3");
    EXPECT_EQ(findIn<ElidedLabel>(card, "removedCount")->text(), QChar(0x2212) + QString("0"));
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Criar novo.js, Arquivo novo, +3, ") +
                                          QChar(0x2212) + QStringLiteral("0, Aceito"));
}

TEST(DiffCard, FiftyThousandLinesArePaintedNotBuilt)
{
    CardBench bench;
    // Set before the card is made, so it opens unfolded instead of stopping at 30 rows.
    bench.context.expanded.insert("e1", true);
    QList<DiffLine> diff = lines(50000, DiffOp::same);
    // One row of 200,000 characters is far wider than the 660 pixel card, which forces sideways
    // scrolling.
    diff[7].text = QString(200000, QLatin1Char('x'));
    auto* card =
        bench.show<DiffCard>(EditEntry{"e1", "grande.txt", false, diff, ApprovalStatus::accepted});
    EXPECT_EQ(findIn<DiffRows>(card, "diffRows")->shown(), 50000);
    // A ceiling of 40 child widgets against 50,000 rows fails as soon as rows become widgets of
    // their own.
    EXPECT_LT(card->findChildren<QWidget*>().size(), 40);
    // The long line can be reached sideways.
    EXPECT_TRUE(findIn(card, "diffSideways")->isVisibleTo(card));
}

TEST(CommandCard, ButtonsWhilePendingThenExecutedOrRefused)
{
    const StatusCase cases[] = {
        {ApprovalStatus::pending, true, ""},
        {ApprovalStatus::accepted, false, "Executado"},
        {ApprovalStatus::rejected, false, "Recusado"},
    };
    for (const StatusCase& c : cases) {
        CardBench bench;
        auto* card = bench.show<CommandCard>(CommandEntry{"c1", "npm test", c.status});
        EXPECT_EQ(CardBench::shown(card, "refuseCommand"), c.buttons);
        EXPECT_EQ(CardBench::shown(card, "runCommand"), c.buttons);
        // The pending case has no tag text to compare, so it checks the buttons and the focus
        // alone.
        if (!c.tag.isEmpty()) {
            EXPECT_EQ(findIn<StatusTag>(card, "statusTag")->label(), c.tag);
        }
        // Commands never take the focus by themselves.
        EXPECT_NE(QApplication::focusWidget(), findIn(card, "runCommand"));
    }
}

} // namespace
} // namespace Tavrin::Agent

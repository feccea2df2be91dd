// The code boxes of a reply: coloured in the fence's language with the editor's lexers, plain
// for tags no lexer knows, recoloured as a reply streams and when the theme changes.

#include "features/agent/chat_controller.h"
#include "features/agent/ui/chat_widgets.h"
#include "features/agent/ui/transcript_items.h"
#include "theme/ui/app_theme.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <optional>

namespace Tavrin::Agent {
namespace {

struct Reply
{
    ChatController chat{ChatEnvironment{}};
    ItemContext context{chat, {}, {}};
    QWidget host;
    AssistantText item{context, &host};

    QList<CodeBox*> show(const QString& reply)
    {
        item.setEntry(AssistantEntry{reply});
        item.setGeometry(0, 0, 560, item.heightForWidth(560));
        QList<CodeBox*> boxes;
        for (QWidget* piece : item.pieceWidgets()) {
            if (auto* box = qobject_cast<CodeBox*>(piece))
                boxes.append(box);
        }
        return boxes;
    }
};

QTextDocument* documentOf(CodeBox* box)
{
    auto* text = box->findChild<TextBlock*>(QStringLiteral("codeText"));
    return text ? text->document() : nullptr;
}

// The colour shown for the first occurrence of `token`, when one format covers all of it; none
// when a part of it is plain.
std::optional<QColor> colourOf(CodeBox* box, const QString& token)
{
    QTextDocument* document = documentOf(box);
    const int start = int(document->toPlainText().indexOf(token));
    if (start < 0)
        return std::nullopt;
    const QTextBlock block = document->findBlock(start);
    const int inBlock = start - block.position();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (range.start <= inBlock && inBlock + token.size() <= range.start + range.length)
            return range.format.foreground().color();
    }
    return std::nullopt;
}

bool plain(CodeBox* box)
{
    for (QTextBlock block = documentOf(box)->begin(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty())
            return false;
    }
    return true;
}

TEST(CodeBox, ColoursKnownLanguagesAndLeavesUnknownTagsPlain)
{
    Reply reply;
    const TavrinColors& colors = Theme::tavrin();
    const QList<CodeBox*> boxes = reply.show(QStringLiteral(
        "Veja:\n```python\ndef f():\n    return 'a'\n```\n\n```foo\ndef g(): pass\n```\n\n"
        "```\ndef h(): pass\n```\n\n```Dockerfile\nRUN echo 'x'\n```\n"));
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("def")), colors.syntaxKeyword);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("'a'")), colors.syntaxString);
    EXPECT_TRUE(plain(boxes[1]));
    EXPECT_TRUE(plain(boxes[2]));
    EXPECT_EQ(colourOf(boxes[3], QStringLiteral("'x'")), colors.syntaxString);
    // Copying takes the code as written, without the fence's tag.
    EXPECT_EQ(boxes[0]->code(), QStringLiteral("def f():\n    return 'a'"));
}

TEST(CodeBox, AStreamingBoxColoursWhatArrives)
{
    Reply reply;
    const TavrinColors& colors = Theme::tavrin();
    // The tag arrives first, alone; the box shows it as code until its line ends.
    QList<CodeBox*> boxes = reply.show(QStringLiteral("Código:\n```py"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(plain(boxes[0]));

    const QString steps[] = {
        QStringLiteral("Código:\n```py\nx = 1\nre"),
        QStringLiteral("Código:\n```py\nx = 1\nreturn 'ab"),
        QStringLiteral("Código:\n```py\nx = 1\nreturn 'abc' # fim"),
    };
    for (const QString& step : steps)
        boxes = reply.show(step);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("return")), colors.syntaxKeyword);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("'abc'")), colors.syntaxString);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("# fim")), colors.syntaxComment);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("1")), colors.syntaxNumber);
    EXPECT_EQ(documentOf(boxes[0])->toPlainText(), QStringLiteral("x = 1\nreturn 'abc' # fim"));
}

TEST(CodeBox, ColoursFollowTheTheme)
{
    Reply reply;
    const QList<CodeBox*> boxes = reply.show(QStringLiteral("```ts\nconst n: number = 1;\n```"));
    ASSERT_EQ(boxes.size(), 1);
    Theme::AppTheme& theme = Theme::AppTheme::instance();
    theme.apply(Theme::ThemeMode::light);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("const")), TavrinColors::light().syntaxKeyword);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("number")), TavrinColors::light().syntaxType);
    theme.apply(Theme::ThemeMode::dark);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("const")), TavrinColors::dark().syntaxKeyword);
}

TEST(CodeBox, ALineCutForDisplayKeepsItsColours)
{
    Reply reply;
    const TavrinColors& colors = Theme::tavrin();
    // One line longer than a shown block: the colours after the cut stay on their characters.
    const QString longLine =
        QStringLiteral("x = ") + QString(2500, QLatin1Char('1')) + QStringLiteral(" + len('fim')");
    const QList<CodeBox*> boxes =
        reply.show(QStringLiteral("```python\n") + longLine + QStringLiteral("\n```"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->code(), longLine);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("'fim'")), colors.syntaxString);
    EXPECT_EQ(colourOf(boxes[0], QStringLiteral("len")), colors.syntaxType);
}

} // namespace
} // namespace Tavrin::Agent

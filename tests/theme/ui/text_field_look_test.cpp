/*
 * Checks the colours that single-line fields and prompt boxes really paint, by grabbing the widget
 * and counting pixels close to a palette colour. One test compares an empty field without and with
 * focus in both themes; the other switches theme under a field that already holds text. Each case
 * supplies functions that build its field and return the widget that does the painting, so the
 * same steps serve both kinds.
 */
#include "theme/ui/text_field_look.h"

#include "core/ui/prompt_box.h"
#include "support/shell_harness.h"
#include "theme/ui/app_theme.h"

#include "support/qt_printers.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace Tavrin::Theme {
namespace {

using namespace Testing;

// Sum of the channel differences, from 0 for equal colours to 765 for black against white. Alpha
// is ignored.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// Counts device pixels, so the same drawing gives larger counts on a high-density screen. The
// tolerance is inclusive: at 12, a pixel 4 off in each channel counts and one 5 off in each does
// not.
int countNear(const QImage& image, QColor color, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (distance(image.pixelColor(x, y), color) <= tolerance)
                ++count;
        }
    }
    return count;
}

// An empty field shows its hint in textFaint, never the main text colour; with the keyboard
// it also shows an accent caret at least a line tall.
TEST(TextFields, HintInTextFaintAndCaretInAccent)
{
    struct Case
    {
        const char* name;
        std::function<QWidget*(QWidget*)> make; // yields the widget that paints the text
    } const cases[] = {
        {"line edit",
         [](QWidget* parent) {
             auto* line = new QLineEdit(parent);
             line->setPlaceholderText(QStringLiteral("Cole sua chave aqui"));
             parent->layout()->addWidget(line);
             return static_cast<QWidget*>(line);
         }},
        {"prompt box",
         [](QWidget* parent) {
             auto* box = new PromptBox(QStringLiteral("Peça algo ao agente"),
                                       QStringLiteral("Enviar"), 14, 6, 18, parent);
             parent->layout()->addWidget(box);
             // A QPlainTextEdit draws its text on its viewport, so that is the widget to grab.
             return box->editor()->viewport();
         }},
    };
    for (const Theme::ThemeMode mode : {Theme::ThemeMode::dark, Theme::ThemeMode::light}) {
        AppTheme::instance().apply(mode);
        // Taken after apply() so that the expected colours belong to the theme being tested.
        const TavrinColors& colors = tavrin();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (mode == Theme::ThemeMode::dark ? " dark" : " light"));
            QWidget window;
            // The make functions add to parent->layout(), so the layout has to exist before they
            // are called.
            new QVBoxLayout(&window);
            window.resize(400, 120);
            QWidget* painted = c.make(&window);
            window.show();
            QApplication::setActiveWindow(&window);
            // Focus belongs to the editor, not to the viewport that paints for it, so a painted
            // viewport leads to its parent. A line edit is both at once.
            QWidget* field = qobject_cast<QLineEdit*>(painted) ? painted : painted->parentWidget();
            // Activating a window can hand focus to its first field. Dropping it keeps the caret
            // out of the first grab, where not one accent pixel is allowed.
            field->clearFocus();
            settle();
            const QImage hint = painted->grab().toImage();
            EXPECT_GT(countNear(hint, colors.textFaint, 12), 10);
            EXPECT_EQ(countNear(hint, colors.text, 12), 0);
            EXPECT_EQ(countNear(hint, colors.accent, 12), 0);
            field->setFocus();
            settle();
            const QImage shot = painted->grab().toImage();
            // Two pixels of slack, so a caret slightly shorter than the font's height still
            // passes.
            const int lineHeight = painted->fontMetrics().height() - 2;
            // A lower bound on the caret's area. If width were 2 and the font height 18, it would
            // ask for 32 pixels at ratio 1 and 64 at ratio 2, where a caret scaled both ways
            // covers about 128.
            EXPECT_GE(countNear(shot, colors.accent, 12),
                      TextFieldLook::width * lineHeight * int(shot.devicePixelRatio()));
        }
    }
    AppTheme::instance().apply(Theme::ThemeMode::dark);
}

// A field made in one theme takes the next theme's colours for its text and its hint.
TEST(TextFields, FollowAThemeChange)
{
    struct Case
    {
        const char* name;
        std::function<QWidget*(QWidget*)> make; // yields the widget that paints the text
        std::function<void(QWidget*, const QString&)> setText;
    } const cases[] = {
        {"line edit",
         [](QWidget* parent) {
             auto* line = new QLineEdit(parent);
             line->setPlaceholderText(QStringLiteral("Cole sua chave aqui"));
             return static_cast<QWidget*>(line);
         },
         [](QWidget* painted, const QString& text) {
             static_cast<QLineEdit*>(painted)->setText(text);
         }},
        {"prompt box",
         [](QWidget* parent) {
             auto* box = new PromptBox(QStringLiteral("Peça algo ao agente"),
                                       QStringLiteral("Enviar"), 14, 6, 18, parent);
             return box->editor()->viewport();
         },
         [](QWidget* painted, const QString& text) {
             static_cast<QPlainTextEdit*>(painted->parentWidget())->setPlainText(text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTheme::instance().apply(Theme::ThemeMode::dark);
        // Both palettes are fetched by name, so the expected values do not depend on which theme
        // is active.
        const TavrinColors& dark = TavrinColors::dark();
        const TavrinColors& light = TavrinColors::light();
        QWidget window;
        new QVBoxLayout(&window);
        window.resize(400, 120);
        QWidget* painted = c.make(&window);
        // The layout takes the outermost widget: the line edit itself, or two steps up from the
        // viewport, through the editor to the prompt box.
        window.layout()->addWidget(
            qobject_cast<QLineEdit*>(painted) ? painted : painted->parentWidget()->parentWidget());
        window.show();
        settle();
        // The text is set once, before the switch, and not set again until the light check is
        // done. That check therefore covers text already in the field, not text entered under the
        // new theme.
        c.setText(painted, QStringLiteral("Um site para a loja"));
        settle();
        EXPECT_GT(countNear(painted->grab().toImage(), dark.text, 12), 10);

        AppTheme::instance().apply(Theme::ThemeMode::light);
        settle();
        QImage shot = painted->grab().toImage();
        EXPECT_GT(countNear(shot, light.text, 12), 10);
        // Emptying the field brings the hint back, which is hidden while there is text, so its new
        // colour can be counted.
        c.setText(painted, QString());
        settle();
        shot = painted->grab().toImage();
        EXPECT_GT(countNear(shot, light.textFaint, 12), 10);
    }
    // Leaves the shared theme as dark for later tests.
    AppTheme::instance().apply(Theme::ThemeMode::dark);
}

} // namespace
} // namespace Tavrin::Theme

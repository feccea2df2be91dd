// Entry of the widget tests: a widget application on the offscreen platform, with the theme
// and the fonts the program uses.

#include "theme/ui/app_theme.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time happens without a display too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Tavrin::Theme::loadFonts();
    Tavrin::Theme::AppTheme::instance().apply(Tavrin::Theme::ThemeMode::dark);
    return RUN_ALL_TESTS();
}

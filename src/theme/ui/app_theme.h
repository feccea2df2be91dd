#pragma once

// The theme in force: builds the palette and the one style sheet from the colour tokens,
// applies them to the whole application and cross-fades from the old look to the new one.

#include "theme/tavrin_colors.h"
#include "theme/theme_mode.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Tavrin::Theme {

class AppTheme : public QObject
{
    Q_OBJECT
public:
    static constexpr int fadeMilliseconds = 200;

    static AppTheme& instance();

    const TavrinColors& colors() const { return *_colors; }
    ThemeMode mode() const { return _mode; }

    // Applies mode at once; with a visible window given, the old look fades out over it.
    void apply(ThemeMode mode, QWidget* fadeOver = nullptr);

signals:
    void changed();

private:
    AppTheme() = default;

    ThemeMode _mode = ThemeMode::dark;
    const TavrinColors* _colors = &TavrinColors::dark();
    bool _applied = false;
};

// The colours of the current theme.
inline const TavrinColors& tavrin()
{
    return AppTheme::instance().colors();
}

// Registers the embedded Inter and JetBrains Mono faces and makes Inter the default font.
void loadFonts();
// The same in two steps: the faces the welcome page uses (and the default font), then the
// rest (italic, bold, the code font). Each step runs once.
void loadInterfaceFonts();
void loadOtherFonts();

QString styleSheetFor(const TavrinColors& colors);

} // namespace Tavrin::Theme

/*
 * Applies a theme to the whole application and registers the embedded fonts. A change goes through
 * AppTheme::apply, which takes a picture of the old look, switches the colour set, palette and
 * style sheet at once, then emits changed(). The picture fades out on top, so the switch looks
 * gradual although the widgets below already have their new colours. Fonts are loaded apart from
 * this, in two steps that each run once.
 */
#include "theme/ui/app_theme.h"

#include "theme/tavrin_theme.h"
#include "theme/ui/focus_ring.h"
#include "theme/ui/text_field_look.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QVariantAnimation>

#include <utility>

namespace Tavrin::Theme {

namespace {

// Maps the colour set to Qt's palette roles. setColor without a group sets the active, inactive
// and disabled groups together.
QPalette paletteFor(const TavrinColors& c)
{
    QPalette palette;
    palette.setColor(QPalette::Window, c.background);
    palette.setColor(QPalette::WindowText, c.text);
    palette.setColor(QPalette::Base, c.surfaceRaised);
    palette.setColor(QPalette::AlternateBase, c.surface);
    palette.setColor(QPalette::ToolTipBase, c.hover);
    palette.setColor(QPalette::ToolTipText, c.text);
    palette.setColor(QPalette::PlaceholderText, c.textFaint);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Button, c.surfaceRaised);
    palette.setColor(QPalette::ButtonText, c.text);
    palette.setColor(QPalette::BrightText, c.onAccent);
    palette.setColor(QPalette::Light, c.hover);
    palette.setColor(QPalette::Midlight, c.hover);
    palette.setColor(QPalette::Mid, c.border);
    palette.setColor(QPalette::Dark, c.border);
    palette.setColor(QPalette::Shadow, c.background);
    // The selection is the accent at 28 percent opacity, so what lies behind shows through and the
    // selected text can keep the normal text colour.
    QColor selection = c.accent;
    selection.setAlphaF(0.28f);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, c.text);
    palette.setColor(QPalette::Link, c.accent);
    palette.setColor(QPalette::LinkVisited, c.accent);
    // These must come after the general calls above, which would otherwise overwrite the disabled
    // colours.
    palette.setColor(QPalette::Disabled, QPalette::Text, c.textFaint);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, c.textFaint);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, c.textFaint);
    return palette;
}

// The old look, painted over the window and faded out: for every flat area this is the same
// as moving each colour linearly from the old set to the new one.
class Fade : public QWidget
{
public:
    // Starts its own animation and deletes itself when that finishes. The parent owns it
    // meanwhile, so closing the window halfway through a fade is covered too.
    Fade(QWidget* over, QPixmap picture) : QWidget(over), _picture(std::move(picture))
    {
        // Lets clicks reach the window below while the picture still covers it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(over->rect());
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        animation->setDuration(AppTheme::fadeMilliseconds);
        // The animation is linear: after 100 of the 200 milliseconds the opacity is 0.5, and a
        // channel going from 10 to 250 shows as 130.
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            _opacity = value.toDouble();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        raise();
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(_opacity);
        painter.drawPixmap(0, 0, _picture);
    }

private:
    QPixmap _picture;
    double _opacity = 1.0;
};

} // namespace

// Created on first use with the dark set in place, so colors() has a set to return even before
// apply() is called.
AppTheme& AppTheme::instance()
{
    static AppTheme theme;
    return theme;
}

void AppTheme::apply(ThemeMode mode, QWidget* fadeOver)
{
    // _mode starts as dark, so comparing modes alone would make a first apply(dark) return without
    // setting a palette or style sheet.
    if (_applied && mode == _mode)
        return;
    // The picture has to be taken before the palette and style sheet change, or it would show the
    // new look. The first apply has no old look to fade from.
    if (_applied && fadeOver && fadeOver->isVisible())
        new Fade(fadeOver, fadeOver->grab());
    // Installed once, on the first apply; later theme changes skip this.
    if (!_applied) {
        TextFieldLook::instance().install();
        FocusRing::instance().install();
    }
    _applied = true;
    _mode = mode;
    // The pointer is switched before changed() is emitted, so slots that read tavrin() already get
    // the new colours.
    _colors = mode == ThemeMode::light ? &TavrinColors::light() : &TavrinColors::dark();
    QApplication::setPalette(paletteFor(*_colors));
    qApp->setStyleSheet(styleSheetFor(*_colors));
    emit changed();
}

namespace {

// The faces the welcome page draws with come first; the rest are registered in one go when
// the page is up, since each registration parses a whole font file.
const char* const interfaceFaces[] = {
    ":/assets/fonts/inter/Inter-Regular.otf",
    ":/assets/fonts/inter/Inter-Medium.otf",
    ":/assets/fonts/inter/Inter-SemiBold.otf",
};
const char* const otherFaces[] = {
    ":/assets/fonts/inter/Inter-Italic.otf",
    ":/assets/fonts/inter/Inter-Bold.otf",
    ":/assets/fonts/jetbrains_mono/JetBrainsMono-Regular.ttf",
    ":/assets/fonts/jetbrains_mono/JetBrainsMono-Italic.ttf",
    ":/assets/fonts/jetbrains_mono/JetBrainsMono-SemiBold.ttf",
};

// Takes the array by reference so that its length is deduced and lists of different sizes fit. The
// returned font id is not looked at: a face that fails to load is passed over.
template <std::size_t count>
void addFaces(const char* const (&faces)[count])
{
    for (const char* face : faces)
        QFontDatabase::addApplicationFont(QString::fromLatin1(face));
}

} // namespace

// Needs the application object to exist. exchange returns the old flag, so the first call goes on
// and later ones return.
void loadInterfaceFonts()
{
    static bool added = false;
    if (std::exchange(added, true))
        return;
    addFaces(interfaceFaces);
    // The code family is asked for as "JetBrainsMono"; when no font has that name, Qt tries
    // "JetBrains Mono" instead. This just records the name, so it can precede the loading of those
    // faces.
    QFont::insertSubstitution(QString::fromLatin1(TavrinTheme::codeFamily),
                              QStringLiteral("JetBrains Mono"));
    QFont font(QString::fromLatin1(TavrinTheme::bodyFamily));
    font.setPixelSize(14);
    QApplication::setFont(font);
}

void loadOtherFonts()
{
    static bool added = false;
    if (!std::exchange(added, true))
        addFaces(otherFaces);
}

// Can also be called after one of the two steps: each has its own flag, so just the missing one
// does any work.
void loadFonts()
{
    loadInterfaceFonts();
    loadOtherFonts();
}

} // namespace Tavrin::Theme

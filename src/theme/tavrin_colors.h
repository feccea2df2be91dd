#pragma once

// The application's 24 named colours in a dark and a light set. Every screen takes its colours
// from here; nothing else in the code names a colour.

#include <QColor>

namespace Tavrin {

struct TavrinColors
{
    QColor background;    // window and page background, window bar
    QColor surface;       // panels, side and top bars
    QColor surfaceRaised; // cards, input fields, code areas, tab chips
    QColor hover;         // hovered items, tooltips, user chat bubbles
    QColor border;        // borders, dividers, outlines, scrollbar thumb
    QColor text;          // main text
    QColor textMuted;     // secondary text, icons
    QColor textFaint;     // hints, small labels, the window title
    QColor accent;        // primary actions, focus, selection, the product mark
    QColor onAccent;      // text and icons on the accent colour
    QColor success;
    QColor warning;
    QColor danger; // errors, destructive actions, close button hover
    QColor info;
    QColor addedBackground; // diff lines
    QColor addedText;
    QColor removedBackground;
    QColor removedText;
    QColor syntaxKeyword;
    QColor syntaxString;
    QColor syntaxNumber; // numbers and literals
    QColor syntaxComment;
    QColor syntaxType;     // types, built-ins, attributes
    QColor syntaxFunction; // functions and titles

    static const TavrinColors& dark();
    static const TavrinColors& light();

    // Each colour moved linearly towards other's at fraction t (0 gives this set, 1 other's).
    // Without another set this set comes back unchanged; the theme change animates through it.
    TavrinColors lerp(const TavrinColors* other, double t) const;

    bool operator==(const TavrinColors&) const = default;
};

} // namespace Tavrin

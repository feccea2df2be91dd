#include "theme/ui/app_theme.h"

#include <QStringList>

namespace Tavrin::Theme {

namespace {

QString hex(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QString rgba(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return hex(color);
}

} // namespace

// Widgets choose their look with two dynamic properties: "kind" on buttons (filled, outlined,
// text) and "role" on labels and frames; everything else follows the widget type.
// Keyboard focus on buttons is the focus ring's (focus_ring.h), not the sheet's.
QString styleSheetFor(const TavrinColors& c)
{
    QString sheet = QStringLiteral(R"(
* { outline: none; }
QWidget { color: @text; }
QFrame[role="dialog"] { background: @surface; border: 1px solid @border; border-radius: 16px; }
QToolTip { background: @hover; color: @text; border: 1px solid @border; border-radius: 6px;
    padding: 4px 8px; font-family: "Inter"; font-size: 12px; }

QLabel { background: transparent; }
QLabel[role="muted"] { color: @textMuted; }
QLabel[role="faint"] { color: @textFaint; }
QLabel[role="smallBody"] { color: @textMuted; font-size: 12px; }
QLabel[role="smallLabel"] { color: @textFaint; font-size: 11px; font-weight: 500; }
QLabel[role="titleMedium"] { color: @textMuted; font-size: 16px; font-weight: 500; }
QLabel[role="dialogTitle"] { color: @text; font-size: 22px; }
QLabel[role="heading"] { color: @text; font-size: 14px; font-weight: 600; }
QLabel[role="windowTitle"] { color: @textFaint; font-size: 12px; }
QLabel[role="note"] { color: @textFaint; font-size: 12px; }
QLabel[role="folderName"] { color: @text; font-weight: 600; }
QLabel[role="tileName"] { color: @text; font-weight: 500; }
QLabel[role="pageTitle"] { color: @text; font-size: 20px; font-weight: 600; }
QLabel[role="updateTitle"] { color: @text; font-size: 24px; font-weight: 600; }
QLabel[role="danger"] { color: @danger; font-size: 13px; }
QLabel[role="warning"] { color: @warning; font-size: 13px; }
QLabel[role="success"] { color: @success; font-size: 13px; }
QLabel[role="detail"] { color: @textMuted; font-size: 13px; }
QLabel[role="finePrint"] { color: @textFaint; font-size: 8.625pt; }
QLabel[role="price"] { color: @text; font-size: 30px; font-weight: 700; }
QLabel[role="packLabel"] { color: @textFaint; font-size: 7.875pt; font-weight: 600; }
QLabel[role="packLabel"][highlighted="true"] { color: @accent; }
QLabel[role="browserTrouble"] { background: @hover; color: @danger; font-size: 13px;
    padding: 10px 14px; }
QLabel[role="codePath"] { color: @textFaint; font-family: "JetBrainsMono"; font-size: 11px; }

QPushButton { border-radius: 10px; font-family: "Inter"; font-size: 14px; }
QPushButton[kind="filled"] { background: @accent; color: @onAccent; border: none;
    padding: 14px 18px; font-weight: 600; }
QPushButton[kind="filled"]:hover { background: @accentHover; }
QPushButton[kind="filled"]:disabled { background: @hover; color: @textFaint; }
QPushButton[kind="outlined"] { background: transparent; color: @text; border: 1px solid @border;
    padding: 13px 17px; }
QPushButton[kind="outlined"]:hover { background: @hover; }
QPushButton[kind="text"] { background: transparent; color: @textMuted; border: none;
    padding: 10px 12px; font-weight: 500; }
QPushButton[kind="text"]:hover { background: @hover; }
QPushButton[kind="text"]:disabled { color: @textFaint; }
QPushButton[kind="danger"] { background: @danger; color: @background; border: none;
    padding: 14px 18px; font-weight: 600; }
QPushButton[kind="danger"]:disabled { background: @hover; color: @textFaint; }
QPushButton[compact="true"] { padding: 5px 12px; font-size: 12px; border-radius: 8px; }
QPushButton[kind="outlined"][compact="true"] { padding: 4px 11px; }
QPushButton[kind="text"][compact="true"] { padding: 5px 8px; }
QPushButton[kind="balance"] { background: transparent; color: @textFaint; border: none;
    padding: 5px 8px; font-size: 12px; border-radius: 8px; }
QPushButton[kind="balance"][low="true"] { color: @warning; }
QPushButton[kind="balance"]:hover { background: @hover; }

QFrame[role="card"] { background: @surfaceRaised; border: 1px solid @border; border-radius: 14px; }
QFrame[role="field"] { background: @surfaceRaised; border: 1px solid @border; border-radius: 10px; }
QFrame[role="field"][focused="true"] { border: 2px solid @accent; }
QFrame[role="divider"] { background: @border; border: none; }
QFrame[role="codeBox"] { background: @surfaceRaised; border: 1px solid @border; border-radius: 6px; }
QFrame[role="bubble"] { background: @hover; border: none; border-radius: 12px; }
QFrame[role="codeBody"] { background: @surfaceRaised; border: none; }
QWidget[role="topBar"] { background: @surface; border-bottom: 1px solid @border; }
QWidget[role="tabStrip"] { border-bottom: 1px solid @border; }
QWidget[role="background"] { background: @background; }
QWidget[role="surface"] { background: @surface; }
QWidget[role="surfaceRaised"] { background: @surfaceRaised; }
QWidget[role="updateBanner"] { background: @surfaceRaised; border-bottom: 1px solid @border; }
QLabel[role="warningBar"] { background: @surface; color: @warning; border-bottom: 1px solid @border;
    font-size: 12px; }

QLineEdit, QPlainTextEdit[role="input"] { background: @surfaceRaised; color: @text;
    border: 1px solid @border; border-radius: 10px; padding: 12px;
    selection-background-color: @selection; selection-color: @text;
    lineedit-password-character: 8226; }
QLineEdit:focus, QPlainTextEdit[role="input"]:focus { border: 2px solid @accent; padding: 11px; }
QLineEdit[dense="true"] { padding: 0px 10px; border-radius: 8px; font-size: 13px; }
QLineEdit[dense="true"]:focus { padding: 0px 9px; }
QPlainTextEdit, QTextEdit { background: transparent; color: @text; border: none;
    selection-background-color: @selection; selection-color: @text; }
QPlainTextEdit[role="code"] { background: @surfaceRaised; font-family: "JetBrainsMono";
    font-size: 12px; padding: 8px; }

QListWidget { background: @surface; color: @text; border: none; padding: 4px; }
QListWidget::item { padding: 8px 10px; border-radius: 8px; }
QListWidget::item:hover { background: @hover; }
QListWidget::item:selected { background: @hover; color: @text; }

QMenu { background: @surfaceRaised; color: @text; border: 1px solid @border; border-radius: 10px;
    padding: 6px; }
QMenu::item { padding: 8px 18px; border-radius: 6px; }
QMenu::item:selected { background: @hover; }
QMenu::item:disabled { color: @textFaint; }
QMenu::separator { height: 1px; background: @border; margin: 6px 4px; }

QWidget[role="snackBar"] { background: @text; border-radius: 8px; }
QWidget[role="snackBar"] QLabel { color: @background; }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background: @border; border-radius: 3px; min-height: 24px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)");
    const QStringList names = {
        QStringLiteral("surfaceRaised"), QStringLiteral("background"),
        QStringLiteral("surface"),       QStringLiteral("hover"),
        QStringLiteral("border"),        QStringLiteral("textMuted"),
        QStringLiteral("textFaint"),     QStringLiteral("text"),
        QStringLiteral("accentHover"),   QStringLiteral("accent"),
        QStringLiteral("onAccent"),      QStringLiteral("danger"),
        QStringLiteral("selection"),     QStringLiteral("warning"),
        QStringLiteral("success"),
    };
    const QString values[] = {
        hex(c.surfaceRaised), hex(c.background), hex(c.surface),
        hex(c.hover),         hex(c.border),     hex(c.textMuted),
        hex(c.textFaint),     hex(c.text),       hex(c.accent.lighter(110)),
        hex(c.accent),        hex(c.onAccent),   hex(c.danger),
        rgba(c.accent, 0.28), hex(c.warning),
        hex(c.success),
    };
    // Longer names first, so "@text" does not eat the start of "@textMuted".
    for (int i = 0; i < names.size(); ++i)
        sheet.replace(QLatin1Char('@') + names[i], values[i]);
    return sheet;
}

} // namespace Tavrin::Theme

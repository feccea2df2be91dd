/*
 * Builds a dialog whose two switches are tied to the settings controller in both directions: a
 * click calls a setter, and changed() brings the controller's state back through render. The
 * connections use the dialog as their context, so they end with it, but the controller must
 * outlive the dialog.
 */
#include "features/settings/ui/settings_dialog.h"

#include "core/ui/app_dialog.h"
#include "core/ui/switch_button.h"
#include "features/settings/app_settings_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace Tavrin::Settings {


namespace {

SwitchButton* addSwitchRow(AppDialog* dialog, const QString& title, const QString& subtitle,
                           const QString& name)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* heading = new QLabel(title, dialog);
    heading->setObjectName(name + QStringLiteral("Title"));
    auto* detail = new QLabel(dialog);
    // The line height needs markup, so the subtitle is escaped below: a "<" or "&" in a
    // translation shows as text.
    detail->setTextFormat(Qt::RichText);
    detail->setText(
        QStringLiteral("<p style=\"line-height:140%\">%1</p>").arg(subtitle.toHtmlEscaped()));
    // Gives assistive tools the plain subtitle in place of the marked-up text.
    detail->setAccessibleName(subtitle);
    detail->setObjectName(name + QStringLiteral("Subtitle"));
    detail->setWordWrap(true);
    // A wrapped label can be given more height than its lines take; its text then keeps to the
    // top instead of floating down, so every row reads the same.
    detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setStyleRole(detail, "role", QStringLiteral("note"));
    texts->addWidget(heading);
    texts->addWidget(detail);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    auto* toggle = new SwitchButton(dialog);
    toggle->setObjectName(name + QStringLiteral("Switch"));
    toggle->setAccessibleName(title);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    dialog->content()->addLayout(row);
    return toggle;
}

} // namespace

AppDialog* showSettings(QWidget* from, AppSettingsController& settings)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* dialog = new AppDialog(dialogHost(from), texts.settings(), 440);
    dialog->setObjectName(QStringLiteral("settingsDialog"));
    SwitchButton* keepAwake = addSwitchRow(dialog, texts.keepAwakeTitle(),
                                           texts.keepAwakeSubtitle(), QStringLiteral("keepAwake"));
    SwitchButton* autoAccept = addSwitchRow(
        dialog, texts.autoAcceptTitle(), texts.autoAcceptSubtitle(), QStringLiteral("autoAccept"));
    const auto render = [keepAwake, autoAccept, &settings] {
        keepAwake->setChecked(settings.state().keepAwake);
        autoAccept->setChecked(settings.state().autoAcceptEdits);
    };
    // Sets the first values by hand, since changed() reports only later changes.
    render();
    QObject::connect(&settings, &AppSettingsController::changed, dialog, render);
    // clicked fires for the user's action but not for setChecked(), so render can move a switch
    // without calling the setter again. With toggled, each refresh would feed back into the
    // controller.
    QObject::connect(keepAwake, &QAbstractButton::clicked, dialog,
                     [&settings](bool on) { settings.setKeepAwake(on); });
    QObject::connect(autoAccept, &QAbstractButton::clicked, dialog,
                     [&settings](bool on) { settings.setAutoAcceptEdits(on); });
    QPushButton* close = dialog->addAction(texts.close(), AppDialog::ActionKind::text,
                                           QStringLiteral("closeButton"));
    QObject::connect(close, &QPushButton::clicked, dialog, &AppDialog::accept);
    dialog->open();
    return dialog;
}

} // namespace Tavrin::Settings

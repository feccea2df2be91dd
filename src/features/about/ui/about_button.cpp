#include "features/about/ui/about_button.h"

#include "core/assets.h"
#include "core/build_settings.h"
#include "core/ui/app_dialog.h"
#include "core/ui/brand.h"
#include "features/about/license_registry.h"
#include "l10n/app_localizations.h"
#include "theme/tavrin_theme.h"
#include "theme/ui/app_theme.h"
#include "theme/ui/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace Tavrin::About {


namespace {

// Plain text in the code style: the monospaced family at 12 pixels, line height 1.5.
void showCode(QTextEdit* view, const QString& text)
{
    const TextStyle style = TavrinTheme::code(Theme::tavrin(), 12);
    view->setPlainText(text);
    QTextCursor all(view->document());
    all.select(QTextCursor::Document);
    QTextCharFormat characters;
    QFont font(style.family);
    font.setPixelSize(int(style.size));
    characters.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    all.mergeCharFormat(characters);
    QTextBlockFormat lines;
    // The style's line height is a multiple of the font size, not of the font's own spacing.
    lines.setLineHeight(style.size * style.lineHeight, QTextBlockFormat::FixedHeight);
    all.mergeBlockFormat(lines);
}

} // namespace

AboutButton::AboutButton(QString appVersion, QWidget* parent)
    : IconButton(QStringLiteral("info"), AppLocalizations::of().about(), parent)
{
    setObjectName(QStringLiteral("aboutButton"));
    connect(this, &QAbstractButton::clicked, this,
            [this, appVersion] { showAbout(this, aboutVersionText(appVersion, buildNumber())); });
}

AppDialog* showAbout(QWidget* from, const QString& versionText)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* dialog = new AppDialog(dialogHost(from), QString());
    dialog->setObjectName(QStringLiteral("aboutDialog"));
    dialog->setMaximumWidth(380 + 48);
    QVBoxLayout* content = dialog->content();
    content->addWidget(new TavrinLogo(32, dialog), 0, Qt::AlignLeft);
    const auto add = [dialog, content](const QString& text, const char* name, const char* role) {
        auto* label = new QLabel(text, dialog);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        label->setFixedWidth(380);
        setStyleRole(label, "role", QString::fromLatin1(role));
        content->addWidget(label);
    };
    add(texts.aboutVersion(versionText), "aboutVersion", "smallLabel");
    add(texts.aboutDescription(), "aboutDescription", "muted");
    add(texts.aboutCredit(), "aboutCredit", "smallBody");
    QPushButton* licenses = dialog->addAction(texts.licenses(), AppDialog::ActionKind::text,
                                              QStringLiteral("licensesButton"));
    QPushButton* close = dialog->addAction(texts.close(), AppDialog::ActionKind::filled,
                                           QStringLiteral("closeButton"));
    QObject::connect(close, &QPushButton::clicked, dialog, &AppDialog::accept);
    // The about dialog goes first, so its backdrop never lies under the licence page's.
    QObject::connect(licenses, &QPushButton::clicked, dialog, [dialog, versionText] {
        QWidget* window = dialog->window();
        dialog->accept();
        showLicenses(window, versionText);
    });
    dialog->open();
    close->setFocus();
    return dialog;
}

AppDialog* showLicenses(QWidget* from, const QString& versionText)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* dialog = new AppDialog(dialogHost(from), texts.licenses());
    dialog->setObjectName(QStringLiteral("licensePage"));
    dialog->setPreferredSize(QSize(900, 600));
    auto* caption = new QLabel(
        texts.appTitle() + QStringLiteral(" · ") + texts.aboutVersion(versionText), dialog);
    caption->setObjectName(QStringLiteral("licenseCaption"));
    setStyleRole(caption, "role", QStringLiteral("muted"));
    dialog->content()->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* packages = new QListWidget(dialog);
    packages->setObjectName(QStringLiteral("licensePackages"));
    packages->setAccessibleName(texts.licensesPackages());
    packages->setFixedWidth(260);
    // Licence texts are laid out in lines of their own: they scroll sideways rather than wrap.
    auto* text = new QTextEdit(dialog);
    text->setObjectName(QStringLiteral("licenseText"));
    text->setAccessibleName(texts.licenses());
    text->setReadOnly(true);
    text->setAcceptRichText(false);
    text->setLineWrapMode(QTextEdit::NoWrap);
    text->document()->setDocumentMargin(10);
    setStyleRole(text, "role", QStringLiteral("codeBody"));
    // Where the two scroll bars meet, the text's background goes on.
    auto* corner = new QFrame(text);
    setStyleRole(corner, "role", QStringLiteral("codeBody"));
    text->setCornerWidget(corner);
    row->addWidget(packages);
    row->addWidget(text, 1);
    dialog->content()->addLayout(row, 1);

    QList<LicenseEntry> entries = libraryLicenses();
    entries += LicenseRegistry::entries();
    for (const LicenseEntry& entry : std::as_const(entries))
        packages->addItem(entry.packageName);
    QObject::connect(packages, &QListWidget::currentRowChanged, text, [text, entries](int row) {
        if (row < 0 || row >= entries.size())
            return text->clear();
        try {
            showCode(text, entries[row].text());
        } catch (const AssetException& error) {
            // A text missing from the build shows why instead of ending the application.
            showCode(text, QString::fromUtf8(error.what()));
        }
    });
    packages->setCurrentRow(0);
    QPushButton* close = dialog->addAction(texts.close(), AppDialog::ActionKind::filled,
                                           QStringLiteral("closeButton"));
    QObject::connect(close, &QPushButton::clicked, dialog, &AppDialog::accept);
    dialog->open();
    return dialog;
}

} // namespace Tavrin::About

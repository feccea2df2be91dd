/*
 * Carries out the file commands as coroutines that wait for the controller or for the user's
 * answer. During a wait the screen or the tab can disappear, so both are passed as QPointer and
 * tested again before later use, while the controller is a plain reference and must outlive the
 * task. closeTab ties the parts together: it asks through askAboutUnsaved, saves through saveTab
 * and closes only if neither stopped it.
 */
#include "features/editor/ui/file_actions.h"

#include "core/completer.h"
#include "core/file_error.h"
#include "core/ui/app_dialog.h"
#include "core/ui/app_messenger.h"
#include "features/editor/editor_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/style_role.h"

#include <QLabel>
#include <QLoggingCategory>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcEditor)

namespace Tavrin::Editor {

namespace {

enum class UnsavedChoice { save, discard };

// The screen only decides whether to speak at all; the message itself goes to the application's
// messenger, and is dropped if there is none.
void toast(const QPointer<QWidget>& screen, const QString& message)
{
    if (!screen)
        return;
    if (SnackBarHost* messenger = appMessenger())
        messenger->showMessage(message);
}

// An empty result means the user cancelled. The name is taken by value because a coroutine can
// outlive its caller's string.
QCoro::Task<std::optional<UnsavedChoice>> askAboutUnsaved(QWidget* screen, QString name)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* dialog = new AppDialog(dialogHost(screen), texts.saveChangesTitle(), 400);
    dialog->setObjectName(QStringLiteral("unsavedDialog"));
    auto* body = new QLabel(texts.unsavedBody(name), dialog);
    body->setObjectName(QStringLiteral("unsavedBody"));
    body->setWordWrap(true);
    setStyleRole(body, "role", QStringLiteral("muted"));
    dialog->content()->addWidget(body);
    using Kind = AppDialog::ActionKind;
    QPushButton* cancel =
        dialog->addAction(texts.cancel(), Kind::text, QStringLiteral("cancelButton"));
    QPushButton* discard =
        dialog->addAction(texts.discard(), Kind::text, QStringLiteral("discardButton"));
    QPushButton* save = dialog->addAction(texts.save(), Kind::filled, QStringLiteral("saveButton"));
    // A result of its own beside those of accept and reject, so that the finished handler can tell
    // three outcomes apart.
    constexpr int discarded = 2;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &AppDialog::reject);
    QObject::connect(discard, &QPushButton::clicked, dialog, [dialog] { dialog->done(discarded); });
    QObject::connect(save, &QPushButton::clicked, dialog, &AppDialog::accept);

    Completer<std::optional<UnsavedChoice>> answer;
    QObject::connect(dialog, &AppDialog::finished, dialog, [answer](int result) mutable {
        answer.complete(result == AppDialog::Accepted ? std::optional(UnsavedChoice::save)
                        : result == discarded ? std::optional(UnsavedChoice::discard)
                                              : std::nullopt);
    });
    // A dialog destroyed without finishing, say along with its parent, counts as cancelled;
    // otherwise the coroutine would wait forever. The application is the context because it
    // outlives the dialog.
    QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(),
                     [answer]() mutable { answer.complete(std::nullopt); });
    dialog->open();
    // Not on an answer that loses or writes anything.
    cancel->setFocus();
    co_return co_await answer;
}

} // namespace

// An empty failure means the file opened. Anything thrown is treated as unreadable, so it ends in
// a message too.
QCoro::Task<> openFileInEditor(EditorController& editor, QPointer<QWidget> screen, QString path)
{
    const AppLocalizations& texts = AppLocalizations::of();
    std::optional<OpenFailure> failure;
    try {
        failure = co_await editor.open(path);
    } catch (...) {
        failure = OpenFailure::unreadable;
    }
    if (!screen)
        co_return;
    if (!failure) {
        // The file just opened is expected to be the current tab; if it is read-only, the user is
        // told why typing has no effect.
        const EditorTab* current = editor.state().current();
        if (current && current->readOnly())
            toast(screen, texts.readOnlyNotUtf8());
        co_return;
    }
    switch (*failure) {
    case OpenFailure::tooLarge:
        toast(screen, texts.fileTooLarge());
        break;
    case OpenFailure::binary:
        toast(screen, texts.fileNotText());
        break;
    case OpenFailure::unreadable:
        toast(screen, texts.fileUnreadable());
        break;
    }
}

QCoro::Task<bool> saveTab(EditorController& editor, QPointer<QWidget> screen,
                          QPointer<EditorTab> tab)
{
    QString error;
    try {
        co_await editor.save(tab);
        co_return true;
    } catch (const FileSystemException& failure) {
        // This handler stands before the general one so that the message shows reason() and not
        // what().
        error = failure.reason();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    // Logged even when the screen is gone and the toast stays silent.
    qCWarning(lcEditor) << "save failed:" << error;
    toast(screen, AppLocalizations::of().fileSaveError(error));
    co_return false;
}

QCoro::Task<> saveCurrent(EditorController& editor, QPointer<QWidget> screen)
{
    if (EditorTab* current = editor.state().current())
        co_await saveTab(editor, screen, current);
}

QCoro::Task<> closeTab(EditorController& editor, QPointer<QWidget> screen, int index)
{
    // value() gives null for an index outside the list, -1 included, so a stale index ends quietly
    // at the next test.
    QPointer<EditorTab> tab = editor.state().tabs.value(index);
    if (!tab || !screen)
        co_return;
    if (tab->dirty()) {
        // If asking fails, the choice stays empty and the tab stays open, just as after Cancel.
        std::optional<UnsavedChoice> choice;
        try {
            choice = co_await askAboutUnsaved(screen, tab->name());
        } catch (...) {
        }
        if (!choice || !screen || !tab)
            co_return;
        // A failed save keeps the tab open, so its changes are not lost. Discard skips the save
        // and goes on to close.
        if (*choice == UnsavedChoice::save && !co_await saveTab(editor, screen, tab))
            co_return;
        if (!tab)
            co_return;
    }
    // Other tabs may have closed meanwhile.
    const qsizetype now = editor.state().tabs.indexOf(tab.data());
    // If the tab stood at 2 and tab 0 closed during the question, it is now at 1, and the old
    // index would close its neighbour. A tab already closed gives -1.
    if (now >= 0)
        editor.close(int(now));
}

} // namespace Tavrin::Editor

/*
 * Fills the window during an update, showing either a progress row or a failure row under the
 * release's title and notes. Both rows are built once in the constructor, and _render switches
 * between them from the controller's state each time changed() fires. Retry and later go straight
 * to the controller, so the page keeps no update state of its own beyond the notes last shown. The
 * controller must outlive the page.
 */
#include "features/update/ui/update_page.h"

#include "core/ui/app_dialog.h"
#include "core/ui/brand.h"
#include "core/ui/centred_column.h"
#include "core/ui/icon_button.h"
#include "core/ui/progress_line.h"
#include "core/ui/text_label.h"
#include "core/ui/themed_button.h"
#include "features/update/update_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/style_role.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace Tavrin::Update {

UpdatePage::UpdatePage(UpdateController& updates, QWidget* parent)
    : QWidget(parent), _updates(updates)
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("updatePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleRole(this, "role", QStringLiteral("background"));

    QWidget* columnWidget = addCentredColumn(this, 420, QMargins(24, 24, 24, 48));
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TavrinLogo(44, columnWidget), 0, Qt::AlignLeft);
    column->addSpacing(28);
    _title =
        textLabel({}, QStringLiteral("updateTitle"), QStringLiteral("updateTitle"), columnWidget);
    column->addWidget(_title);
    column->addSpacing(12);
    column->addWidget(textLabel(texts.updateExplain(), QStringLiteral("updateExplain"),
                                QStringLiteral("titleMedium"), columnWidget, 145));
    _notes = textLabel({}, QStringLiteral("updateNotes"), QStringLiteral("faint"), columnWidget);
    // The gap goes with the notes when there are none.
    _notes->setContentsMargins(0, 16, 0, 0);
    column->addWidget(_notes);
    column->addSpacing(24);

    // A container of its own lets _render hide the line and its text together; the failure row is
    // built the same way.
    _progressRow = new QWidget(columnWidget);
    auto* progress = new QVBoxLayout(_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    _progress = new ProgressLine(4, texts.updateDownloading(), _progressRow);
    _progress->setObjectName(QStringLiteral("updateProgress"));
    _progress->setTrack(&TavrinColors::hover);
    _progress->setRunning(true);
    progress->addWidget(_progress);
    _progressText =
        textLabel({}, QStringLiteral("updateProgressText"), QStringLiteral("detail"), _progressRow);
    progress->addWidget(_progressText);
    column->addWidget(_progressRow);

    _failureRow = new QWidget(columnWidget);
    auto* failure = new QVBoxLayout(_failureRow);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(16);
    failure->addWidget(textLabel(texts.updateFailed(), QStringLiteral("updateFailed"),
                                 QStringLiteral("danger"), _failureRow));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    _retry = themedButton(texts.retry(), QStringLiteral("filled"),
                          QStringLiteral("updateRetryButton"), _failureRow);
    setThemedIcon(_retry, QStringLiteral("refresh"), 18, &TavrinColors::onAccent);
    _later = themedButton(texts.notNow(), QStringLiteral("text"),
                          QStringLiteral("updateLaterButton"), _failureRow);
    actions->addWidget(_retry);
    actions->addWidget(_later);
    actions->addStretch(1);
    failure->addLayout(actions);
    column->addWidget(_failureRow);

    connect(_retry, &QPushButton::clicked, this, [&updates] { updates.installInBackground(); });
    connect(_later, &QPushButton::clicked, this, [&updates] { updates.later(); });
    connect(&updates, &UpdateController::changed, this, [this] { _render(); });
    // Runs after all the widgets exist, because _render touches both rows, the notes and the
    // buttons.
    _render();
}

void UpdatePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Covers a failure that arrived while the page was hidden, when _render left the focus alone.
    // isVisibleTo() asks whether the row is shown within the page, whatever the state of the
    // page's own parents.
    if (_failureRow->isVisibleTo(this))
        _retry->setFocus(Qt::OtherFocusReason);
}

void UpdatePage::_render()
{
    const UpdateState& state = _updates.state();
    // In a state that does not cover the window the widgets keep their last content. The release
    // is tested because its version and notes are read below.
    if (!state.coversWindow() || !state.release)
        return;
    const AppLocalizations& texts = AppLocalizations::of();
    setLabelText(_title, texts.updateTitle(state.release->version));
    const QString notes = state.release->notes.trimmed();
    // Progress changes also lead here, so the label is set again only when the notes differ from
    // those on show.
    if (notes != _shownNotes) {
        _shownNotes = notes;
        setLabelText(_notes, notes, 150);
    }
    _notes->setVisible(!notes.isEmpty());

    const bool failed = state.status == UpdateStatus::failed;
    _failureRow->setVisible(failed);
    _progressRow->setVisible(!failed);
    // After a failure at start-up only retry is offered; the later button appears for failures
    // that happen afterwards.
    _later->setVisible(failed && !state.atStartup);
    if (failed) {
        // A hidden page must not pull the focus; showEvent sets it when the page appears.
        if (isVisible())
            _retry->setFocus(Qt::OtherFocusReason);
        return;
    }
    const bool installing = state.status == UpdateStatus::installing;
    // Installing has no measurable share, so the line gets no value then, even if the state still
    // holds the download's last fraction.
    _progress->setValue(installing ? std::nullopt : state.progress);
    QString line;
    if (installing)
        line = texts.updateInstalling();
    else if (state.progress)
        line = texts.updateDownloadingPercent(int(std::lround(*state.progress * 100)));
    else
        line = texts.updateDownloading();
    setLabelText(_progressText, line);
}

} // namespace Tavrin::Update

/*
 * Mirrors the chat controller's entry list into Qt's row signals and turns entries into speakable
 * text. The entries stay in the controller; the model holds only the row count that views have
 * been told about, which can lag behind the list until a signal is handled. data() fetches an
 * entry and passes it to spokenText(), which chooses the wording by the entry's type and adds a
 * status tag to edits and commands.
 */
#include "features/agent/ui/transcript_model.h"

#include "features/agent/chat_controller.h"
#include "features/agent/chat_texts.h"
#include "l10n/app_localizations.h"

#include <QTextDocument>

namespace Tavrin::Agent {

TranscriptModel::TranscriptModel(ChatController& chat, QObject* parent)
    : QAbstractListModel(parent), _chat(chat), _rows(chat.state().entries.size())
{
    // The signal's own argument is ignored and the list's size is compared instead. If two entries
    // are already there when the first signal arrives, that call announces both and the second
    // finds nothing left.
    connect(&chat, &ChatController::entriesAppended, this, [this](qsizetype) {
        const qsizetype size = _chat.state().entries.size();
        if (size <= _rows)
            return;
        beginInsertRows({}, int(_rows), int(size - 1));
        // Changes between begin and end, so that rowCount() still gives the old count when
        // beginInsertRows() tells the views.
        _rows = size;
        endInsertRows();
    });
    connect(&chat, &ChatController::entryReplaced, this, [this](qsizetype row) {
        // dataChanged may name only rows the views already know, so a row not yet announced is
        // skipped.
        if (row < _rows)
            emit dataChanged(index(int(row)), index(int(row)));
    });
    connect(&chat, &ChatController::entriesReset, this, [this] {
        beginResetModel();
        _rows = _chat.state().entries.size();
        endResetModel();
    });
}

int TranscriptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows);
}

const ChatEntry& TranscriptModel::entry(qsizetype row) const
{
    return _chat.state().entries[row];
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _rows ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return spokenText(entry(index.row()));
}

QString approvalLabel(ApprovalStatus status, const QString& accepted, const QString& rejected)
{
    switch (status) {
    case ApprovalStatus::pending:
        return {};
    case ApprovalStatus::accepted:
        return accepted;
    case ApprovalStatus::rejected:
        return rejected;
    // The last two outcomes read the same for edits and commands; only the words for a decision
    // come from the caller.
    case ApprovalStatus::undone:
        return AppLocalizations::of().undone();
    case ApprovalStatus::failed:
        return AppLocalizations::of().failedTag();
    }
    return {};
}

QString spokenText(const ChatEntry& entry)
{
    const AppLocalizations& texts = AppLocalizations::of();
    if (const auto* user = std::get_if<UserEntry>(&entry))
        return user->text;
    if (const auto* reply = std::get_if<AssistantEntry>(&entry)) {
        // Parsing the Markdown and reading it back as plain text keeps marks such as the asterisks
        // around bold words from being spoken.
        QTextDocument document;
        document.setMarkdown(reply->text);
        return document.toPlainText();
    }
    if (const auto* activity = std::get_if<ActivityEntry>(&entry))
        return activityText(*activity);
    if (const auto* notice = std::get_if<NoticeEntry>(&entry)) {
        switch (notice->kind) {
        case NoticeKind::retry:
            return texts.noticeRetry();
        case NoticeKind::retryFree:
            return texts.noticeRetryFree();
        case NoticeKind::switchedToFree:
            return {};
        }
    }
    if (const auto* edit = std::get_if<EditEntry>(&entry)) {
        // With added() 3 and removed() 1, an accepted edit gives four parts: title, plus 3, minus
        // 1 and the tag. A pending one has no tag and gives three.
        QStringList parts{edit->isNew ? texts.activityCreate(edit->path)
                                      : texts.activityEdit(edit->path),
                          QStringLiteral("+%1").arg(edit->added()),
                          QChar(0x2212) + QString::number(edit->removed())};
        if (const QString tag = approvalLabel(edit->status, texts.accepted(), texts.rejected());
            !tag.isEmpty())
            parts.append(tag);
        return parts.join(QStringLiteral(", "));
    }
    if (const auto* command = std::get_if<CommandEntry>(&entry)) {
        QStringList parts{texts.commandTitle(), command->command};
        if (const QString tag = approvalLabel(command->status, texts.executed(), texts.refused());
            !tag.isEmpty())
            parts.append(tag);
        return parts.join(QStringLiteral(", "));
    }
    return {};
}

} // namespace Tavrin::Agent

#include "features/agent/conversation_store.h"

#include "core/background.h"

#include "core/file_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace Tavrin::Agent {

using Ai::Json;
using Ai::OrderedJson;

namespace {

constexpr int renameAttempts = 10;
constexpr std::chrono::milliseconds renamePause{50};

QByteArray conversationText(const SavedConversation& conversation)
{
    OrderedJson entries = OrderedJson::array();
    for (const ChatEntry& entry : conversation.entries)
        entries.push_back(toJson(entry));
    OrderedJson messages = OrderedJson::array();
    for (const Ai::ChatMessage& message : conversation.messages)
        messages.push_back(Ai::toJson(message));
    OrderedJson json = OrderedJson::object();
    json["version"] = 1;
    json["entries"] = std::move(entries);
    json["messages"] = std::move(messages);
    return QByteArray::fromStdString(json.dump());
}

const Json& arrayOfObjects(const Json& root, const char* key)
{
    const auto it = root.find(key);
    if (it == root.end() || !it->is_array())
        throw Ai::FormatException(std::string("conversa: \"") + key + "\" deve ser uma lista");
    for (const Json& element : *it) {
        if (!element.is_object())
            throw Ai::FormatException(std::string("conversa: \"") + key + "\" deve conter objetos");
    }
    return *it;
}

SavedConversation readConversation(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return {};
        const Json root = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
        if (root.is_discarded() || !root.is_object())
            return {};
        const Json& entries = arrayOfObjects(root, "entries");
        const Json& messages = arrayOfObjects(root, "messages");
        SavedConversation conversation;
        conversation.entries.reserve(qsizetype(entries.size()));
        for (const Json& entry : entries)
            conversation.entries.append(chatEntryFromJson(entry));
        conversation.messages.reserve(qsizetype(messages.size()));
        for (const Json& message : messages)
            conversation.messages.append(Ai::chatMessageFromJson(message));
        return conversation;
    } catch (...) {
        // One unreadable element discards the whole file rather than showing half a chat.
        return {};
    }
}

// Lets the next call of the store go ahead however this one ends.
struct FinishTurn
{
    Completer<> done;
    ~FinishTurn() { done.complete(); }
};

// QSaveFile writes the temporary file itself in one step and syncs it to disk before it
// appears, so the later rename never moves a partly written file into place.
void writeTemporary(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemException(file.errorString(), path);
}

void writeDirectly(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw FileSystemException(file.errorString(), path);
}

} // namespace

ConversationStore::ConversationStore(DirectoryFunction directory, RenameFunction rename)
    : _directory(std::move(directory)), _rename(std::move(rename))
{
    _tail.complete();
}

QString ConversationStore::fileName(const QString& root, const PathRules& rules)
{
    QString text = rules.normalize(root);
    // Windows names fold every letter, not only ASCII ones, as they always have: a name that
    // changed would lose the conversation saved under it.
    if (rules.style() == PathStyle::windows)
        text = text.toLower();
    const QByteArray key = text.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

QString ConversationStore::filePath(const QString& root) const
{
    const QString directory = _directory ? _directory() : QString();
    if (directory.isEmpty())
        return {};
    return QDir(directory).filePath(QStringLiteral("conversations/") + fileName(root) +
                                    QStringLiteral(".json"));
}

bool ConversationStore::renameReplacing(const QString& from, const QString& to)
{
    // Unlike QFile::rename this replaces an existing target, in one step where the system can.
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemFilePath(),
                            QFileInfo(to).filesystemFilePath(), error);
    return !error;
}

ConversationStore::Turn ConversationStore::nextTurn()
{
    Turn turn{_tail, Completer<>()};
    _tail = turn.done;
    return turn;
}

QCoro::Task<> ConversationStore::save(QString root, SavedConversation conversation)
{
    // Everything the call needs from the store is taken before the first wait.
    const QString target = filePath(root);
    const RenameFunction rename = _rename;
    const std::shared_ptr<QHash<QString, quint64>> newest = _newestSave;
    const quint64 mine = ++_saves;
    newest->insert(target, mine);
    const Turn turn = nextTurn();
    const FinishTurn finish{turn.done};
    co_await turn.previous;

    if (newest->value(target) != mine)
        co_return;
    if (target.isEmpty()) {
        throw FileSystemException(QStringLiteral("pasta de dados do aplicativo desconhecida"),
                                  root);
    }
    const QString temporary = target + QStringLiteral(".tmp");
    // Built and synced on a worker: at tens of thousands of entries that takes long enough to
    // stall the window. The values are shared copies; the chat's own go on changing.
    auto writing = inBackground([target, temporary, conversation] {
        QDir().mkpath(QFileInfo(target).absolutePath());
        writeTemporary(temporary, conversationText(conversation));
    });
    co_await std::move(writing);

    for (int attempt = 1; attempt <= renameAttempts; ++attempt) {
        if (rename(temporary, target))
            co_return;
        if (attempt < renameAttempts)
            co_await QCoro::sleepFor(renamePause);
    }
    auto direct = inBackground(
        [target, conversation] { writeDirectly(target, conversationText(conversation)); });
    co_await std::move(direct);
    QFile::remove(temporary);
}

QCoro::Task<SavedConversation> ConversationStore::load(QString root)
{
    const QString path = filePath(root);
    const Turn turn = nextTurn();
    const FinishTurn finish{turn.done};
    co_await turn.previous;

    if (!path.isEmpty())
        QDir().mkpath(QFileInfo(path).absolutePath());
    co_return readConversation(path);
}

QCoro::Task<> ConversationStore::clear(QString root)
{
    const QString path = filePath(root);
    const Turn turn = nextTurn();
    const FinishTurn finish{turn.done};
    co_await turn.previous;

    if (path.isEmpty())
        co_return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path))
        co_return;
    QFile file(path);
    if (!file.remove())
        throw FileSystemException(file.errorString(), path);
}

} // namespace Tavrin::Agent

/*
 * Holds a list of edits and puts the earlier bytes back on request, provided the file still
 * matches the digest of what the edit wrote. record() adds an entry and watches its path; undo()
 * takes one out and checks the file before touching it. Change signals from the watcher lead to
 * _recheck(), which discards entries that no longer match. Removal goes through _drop(), which
 * keeps the watcher and the dropped() signal in step with the list.
 */
#include "features/agent/edit_undo.h"

#include "core/file_error.h"
#include "core/text_file.h"
#include "features/agent/tools/sandbox.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace Tavrin::Agent {

namespace {

Q_LOGGING_CATEGORY(lcUndo, "tavrin.agent.undo")

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

EditUndo::EditUndo(QObject* parent) : QObject(parent)
{
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { _recheck(path); });
}

void EditUndo::record(const QString& folder, const QString& id, const FileWrite& write)
{
    // Runs backwards because _drop() shifts the later elements down. It comes before the size
    // check, so an edit too big to keep still ends the older records of its file.
    for (qsizetype i = _records.size() - 1; i >= 0; --i) {
        if (_records[i].absolutePath == write.absolutePath)
            _drop(i);
    }
    const qint64 size = write.previous ? write.previous->size() : 0;
    if (size > maxBytesPerFolder)
        return;
    _records.append(Record{folder, id, write.path, write.absolutePath, write.previous,
                           digestOf(write.written)});
    // The oldest of this folder go until the folder fits again.
    while (bytesHeld(folder) > maxBytesPerFolder) {
        // With 12 and 6 MB held, a new 5 MB makes 23, so the 12 MB record goes and 11 remain. The
        // new record is last and fits alone, so it stays. Older records of created files hold 0
        // bytes but go in their turn too.
        for (qsizetype i = 0; i < _records.size(); ++i) {
            if (_records[i].folder == folder) {
                _drop(i);
                break;
            }
        }
    }
    _watch(write.absolutePath);
}

qint64 EditUndo::bytesHeld(const QString& folder) const
{
    qint64 total = 0;
    for (const Record& record : _records) {
        if (record.folder == folder && record.previous)
            total += record.previous->size();
    }
    return total;
}

qsizetype EditUndo::_find(const QString& folder, const QString& id) const
{
    for (qsizetype i = 0; i < _records.size(); ++i) {
        if (_records[i].folder == folder && _records[i].id == id)
            return i;
    }
    return -1;
}

bool EditUndo::canUndo(const QString& folder, const QString& id) const
{
    return _find(folder, id) >= 0;
}

std::optional<QString> EditUndo::pathOf(const QString& folder, const QString& id) const
{
    const qsizetype at = _find(folder, id);
    if (at < 0)
        return std::nullopt;
    return _records[at].path;
}

bool EditUndo::_holdsWritten(const Record& record) const
{
    const QFileInfo info(record.absolutePath);
    // isFile() follows links, so a link to a file with the same bytes would otherwise pass.
    if (!info.isFile() || info.isSymLink())
        return false;
    try {
        return digestOf(readFileBytes(record.absolutePath)) == record.digest;
    } catch (const FileSystemException&) {
        // A file that cannot be read counts as changed.
        return false;
    }
}

EditUndo::Outcome EditUndo::undo(const QString& folder, const QString& id)
{
    const qsizetype at = _find(folder, id);
    if (at < 0)
        return Outcome::unknown;
    // Copied because _drop() takes the element out of the list. Dropping before the write means a
    // second undo of this id returns unknown, even when this one is refused.
    const Record record = _records[at];
    _drop(at);
    try {
        // The folder may have changed around the file since (a directory swapped for a link).
        if (Sandbox(folder).resolve(record.path) != record.absolutePath || !_holdsWritten(record))
            return Outcome::changed;
        // No previous bytes means the edit created the file, so undoing it deletes the file; an
        // existing empty file has a value of size 0 and is written back empty.
        if (record.previous) {
            writeFileBytes(record.absolutePath, *record.previous);
        } else if (!QFile::remove(record.absolutePath)) {
            return Outcome::changed;
        }
    } catch (const std::exception& error) {
        qCWarning(lcUndo) << "undo refused:" << error.what();
        return Outcome::changed;
    }
    return Outcome::undone;
}

void EditUndo::_drop(qsizetype index)
{
    const Record record = _records.takeAt(index);
    const bool stillWatched =
        std::any_of(_records.cbegin(), _records.cend(), [&record](const Record& other) {
            return other.absolutePath == record.absolutePath;
        });
    if (!stillWatched)
        _watcher.removePath(record.absolutePath);
    // Emitted last, so a slot that calls canUndo() already finds the record gone.
    emit dropped(record.folder, record.id);
}

void EditUndo::_watch(const QString& absolutePath)
{
    if (!_watcher.files().contains(absolutePath) && QFileInfo::exists(absolutePath))
        _watcher.addPath(absolutePath);
}

void EditUndo::_recheck(const QString& absolutePath)
{
    // A change signal alone does not end a record: a file rewritten with the same bytes keeps its
    // undo.
    for (qsizetype i = _records.size() - 1; i >= 0; --i) {
        if (_records[i].absolutePath == absolutePath && !_holdsWritten(_records[i]))
            _drop(i);
    }
    // A file replaced by a rename is no longer watched under its name.
    const bool stillRecorded =
        std::any_of(_records.cbegin(), _records.cend(), [&absolutePath](const Record& record) {
            return record.absolutePath == absolutePath;
        });
    if (stillRecorded)
        _watch(absolutePath);
}

} // namespace Tavrin::Agent

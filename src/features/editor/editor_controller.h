#pragma once

// The open editor tabs of the project and their files. Each tab keeps its text as the UTF-8
// bytes the code area holds (line ends "\n"); the code area mirrors its edits into the tab,
// so saving, autosaving and reloading never need a widget. A file is written back exactly as
// it came: its byte-order mark and its line-end style are kept, and a file that is not valid
// UTF-8 opens read-only instead of being re-encoded.

#include "core/path_rules.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

namespace Tavrin::Workspace {
class WorkspaceController;
}

namespace Tavrin::Editor {

enum class OpenFailure { tooLarge, binary, unreadable };

// Files above this size are not opened.
inline constexpr qint64 maxOpenBytes = 5 * 1024 * 1024;
inline constexpr int autosaveDelayMs = 800;

class EditorTab : public QObject
{
    Q_OBJECT
public:
    const QString& path() const { return _path; }
    QString name() const;
    bool readOnly() const { return _readOnly; }
    bool bom() const { return _bom; }
    bool crlf() const { return _crlf; }
    bool dirty() const { return _dirty; }
    // UTF-8, line ends "\n".
    const QByteArray& text() const { return _text; }
    std::optional<QDateTime> modifiedAt() const { return _modifiedAt; }
    // An autosave found the file changed by someone else and left it alone; saving by hand
    // writes over it.
    bool changedOnDisk() const { return _changedOnDisk; }

    // An edit made in the code area: `removed` bytes at byte `position` become `inserted`.
    // Out-of-range edits are clamped, so a wrong caller cannot corrupt the buffer.
    void edit(qsizetype position, qsizetype removed, QByteArrayView inserted);
    // The current text is what the file holds.
    void markSaved();
    // A change is under way whose bytes come with a later edit(); the tab is modified now.
    void noteEditing();
    // Brings text() up to date with what the code area shows; called before the text is read.
    void settle() { emit settling(); }

signals:
    void dirtyChanged(bool dirty);
    void edited();
    // The text was replaced from disk; the code area takes it whole.
    void reloaded();
    void saveFinished();
    void changedOnDiskChanged();
    // Receivers hand over any change they hold back (directly, before this returns).
    void settling();

private:
    friend class EditorController;
    EditorTab(QString path, QByteArray text, bool bom, bool crlf, bool readOnly, QObject* parent);
    void _setDirty(bool dirty);
    void _setChangedOnDisk(bool changed);

    QString _path;
    QByteArray _text;
    bool _bom = false;
    bool _crlf = false;
    bool _readOnly = false;
    bool _dirty = false;
    quint64 _revision = 0; // counts edits and reloads
    bool _saving = false;
    bool _changedOnDisk = false;
    std::optional<QDateTime> _modifiedAt;
    QTimer _autosave;
};

struct EditorState
{
    QList<EditorTab*> tabs; // display order; the controller owns them
    int active = -1;

    EditorTab* current() const;
    bool hasUnsaved() const;
};

class EditorController : public QObject
{
    Q_OBJECT
public:
    // The workspace must outlive the controller. `style` decides when two paths name one file:
    // on Windows letter case does not count, elsewhere two such files are different files.
    explicit EditorController(Workspace::WorkspaceController& workspace,
                              PathStyle style = hostPathStyle(), QObject* parent = nullptr);
    ~EditorController() override;

    const EditorState& state() const { return _state; }

    // Opens the file in a new tab, or activates the tab that already shows it.
    QCoro::Task<std::optional<OpenFailure>> open(QString path);
    void activate(int index);
    // Removes the tab without saving.
    void close(int index);
    // Writes a modified, writable tab. Throws FileSystemException; the tab stays modified.
    QCoro::Task<> save(QPointer<EditorTab> tab);
    // Saves every modified, writable tab, as before the application closes for an update. A
    // tab that cannot be written stays modified; nothing is thrown.
    QCoro::Task<> saveAll();
    // The timer's save: never writes over a file changed on disk since the tab read or wrote
    // it, and swallows file-system errors.
    QCoro::Task<> autosave(QPointer<EditorTab> tab);
    // Someone else wrote the file: a tab without unsaved changes shows the new content.
    QCoro::Task<> reloadIfClean(QString path);

    // The tab showing `path`, if any.
    EditorTab* tabFor(const QString& path) const;
    // Whether an open tab holds unsaved changes to `path`; a write by someone else would be
    // lost under them.
    bool hasUnsavedChanges(const QString& path) const;

signals:
    void changed();

private:
    void _publish(EditorState state);
    void _scheduleAutosave(EditorTab* tab);
    void _disposeAfterFrame(const QList<EditorTab*>& tabs);
    void _onFolderChanged();
    static std::optional<QDateTime> _modified(const QString& path);

    Workspace::WorkspaceController& _workspace;
    PathRules _rules;
    std::optional<QString> _folder;
    EditorState _state;
    QSet<EditorTab*> _live;
    // Bumped when the folder changes; opens that started before it create no tab.
    quint64 _generation = 0;
};

} // namespace Tavrin::Editor

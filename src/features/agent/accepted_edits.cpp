#include "features/agent/accepted_edits.h"

namespace Tavrin::Agent {

AcceptedEdits::AcceptedEdits(QObject* parent) : QObject(parent)
{
    connect(&_undo, &EditUndo::dropped, this, &AcceptedEdits::dropped);
}

std::optional<QString> AcceptedEdits::written(const std::optional<QString>& folder,
                                              const FileWrite& write)
{
    const std::optional<QString> id = std::exchange(_unwritten, std::nullopt);
    if (!id || !folder)
        return std::nullopt;
    _undo.record(*folder, *id, write);
    return id;
}

bool AcceptedEdits::canUndo(const QString& folder, const QString& id) const
{
    return _undo.canUndo(folder, id);
}

std::optional<QString> AcceptedEdits::undo(const QString& folder, const QString& id, bool created)
{
    const std::optional<QString> path = _undo.pathOf(folder, id);
    if (!path || _undo.undo(folder, id) != EditUndo::Outcome::undone)
        return std::nullopt;
    _notes.append(created ? QStringLiteral("Obs.: o usuário desfez a criação de %1; o "
                                           "arquivo foi apagado.")
                                .arg(*path)
                          : QStringLiteral("Obs.: o usuário desfez a sua mudança em %1; o "
                                           "arquivo voltou a ser como era antes dela.")
                                .arg(*path));
    return path;
}

QString AcceptedEdits::takeNotes()
{
    const QString notes = _notes.join(QLatin1Char('\n'));
    _notes.clear();
    return notes;
}

} // namespace Tavrin::Agent

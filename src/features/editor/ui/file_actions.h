#pragma once

// What screens do with files: open one in the editor, save a tab or the current one, close a
// tab (asking first when it has unsaved changes). Each reports its outcome in a snack bar,
// unless the screen that asked has gone away meanwhile. None of them throws.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace Tavrin::Editor {

class EditorController;
class EditorTab;

QCoro::Task<> openFileInEditor(EditorController& editor, QPointer<QWidget> screen, QString path);
// True once written.
QCoro::Task<bool> saveTab(EditorController& editor, QPointer<QWidget> screen,
                          QPointer<EditorTab> tab);
QCoro::Task<> saveCurrent(EditorController& editor, QPointer<QWidget> screen);
QCoro::Task<> closeTab(EditorController& editor, QPointer<QWidget> screen, int index);

} // namespace Tavrin::Editor

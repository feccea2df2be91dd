#pragma once

// Covers the window while an update downloads, installs or has failed: the version, what is
// about to happen, the release notes, and the progress or the failure with its actions.

#include <QWidget>

class QLabel;
class QPushButton;

namespace Tavrin {
class ProgressLine;
} // namespace Tavrin

namespace Tavrin::Update {

class UpdateController;

class UpdatePage : public QWidget
{
    Q_OBJECT
public:
    explicit UpdatePage(UpdateController& updates, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _render();

    UpdateController& _updates;
    QLabel* _title = nullptr;
    QLabel* _notes = nullptr;
    QWidget* _progressRow = nullptr;
    ProgressLine* _progress = nullptr;
    QLabel* _progressText = nullptr;
    QWidget* _failureRow = nullptr;
    QPushButton* _retry = nullptr;
    QPushButton* _later = nullptr;
    QString _shownNotes;
};

} // namespace Tavrin::Update

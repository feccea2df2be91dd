#pragma once

// The cards of the proposed changes in the transcript. DiffCard shows an edit or a new file:
// the path, the size of the change, the line diff and, while the edit waits, the buttons that
// decide it (and "Desfazer" while an applied edit can still be taken back). CommandCard does
// the same for a command. Both share one frame (CardShell) and the small outlined labels (Tag,
// StatusTag). The diff's rows are painted, never one widget per line, so a diff of 50,000
// lines costs what the visible rows cost.

#include "features/agent/ui/transcript_item.h"
#include "theme/tavrin_colors.h"

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;
class QScrollBar;
class QVBoxLayout;

namespace Tavrin {
class ElidedLabel;
class TintedIcon;
} // namespace Tavrin

namespace Tavrin::Agent {

class TextBlock;

class CardShell : public QFrame
{
    Q_OBJECT
public:
    explicit CardShell(QWidget* parent);

    void setPending(bool pending);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QWidget* header() const { return _header; }
    QWidget* body() const { return _body; }
    QWidget* actions() const { return _actions; }
    // Shows the actions row and its divider only when it holds a visible button.
    void refreshActions();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* _header = nullptr;
    QWidget* _body = nullptr;
    QFrame* _actionsDivider = nullptr;
    QWidget* _actions = nullptr;
    bool _pending = false;
};

class Tag : public QWidget
{
    Q_OBJECT
public:
    Tag(const QString& label, QColor TavrinColors::*color, QWidget* parent);
    void set(const QString& label, QColor TavrinColors::*color);
    const QString& label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _label;
    QColor TavrinColors::*_color;
};

// Nothing while pending; the accepted, rejected or undone label otherwise.
class StatusTag : public Tag
{
    Q_OBJECT
public:
    StatusTag(QString acceptedLabel, QString rejectedLabel, QWidget* parent);
    void setStatus(ApprovalStatus status);

private:
    QString _acceptedLabel;
    QString _rejectedLabel;
};

struct DiffMetrics
{
    QFont font;
    int rowHeight = 18;
    int numberWidth = 40;
    int signWidth = 16;
    qreal advance = 7;
};

// One diff line painted across the row: number, sign and text, on the line's background.
struct DiffRow
{
    static void paint(QPainter& painter, const QRect& row, const DiffLine& line,
                      const DiffMetrics& metrics, int scrollX);
};

// The diff's first `shown` rows, scrolled sideways by `scrollX`.
class DiffRows : public QWidget
{
    Q_OBJECT
public:
    explicit DiffRows(QWidget* parent);
    void setDiff(const QList<DiffLine>& diff, qsizetype shown);
    void setScrollX(int x);
    // The width the rows' text needs; the rows' backgrounds span at least 2000 pixels.
    int contentWidth() const { return _contentWidth; }
    qsizetype shown() const { return _shown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

signals:
    void scrollRequested(int delta);

private:
    QList<DiffLine> _diff;
    qsizetype _shown = 0;
    DiffMetrics _metrics;
    int _contentWidth = 0;
    int _scrollX = 0;
};

class DiffCard : public TranscriptItem
{
    Q_OBJECT
public:
    static constexpr int collapsedLines = 30;

    DiffCard(ItemContext& context, QWidget* parent);
    void setEntry(const ChatEntry& entry) override;
    int heightForWidth(int width) const override;
    bool keepAlive() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _layoutBody();

    EditEntry _entry;
    CardShell* _shell = nullptr;
    TintedIcon* _icon = nullptr;
    ElidedLabel* _path = nullptr;
    Tag* _newTag = nullptr;
    ElidedLabel* _added = nullptr;
    ElidedLabel* _removed = nullptr;
    StatusTag* _status = nullptr;
    DiffRows* _rows = nullptr;
    QScrollBar* _sideways = nullptr;
    QPushButton* _toggle = nullptr;
    QPushButton* _reject = nullptr;
    QPushButton* _acceptAll = nullptr;
    QPushButton* _accept = nullptr;
    QPushButton* _undo = nullptr;
    bool _wantsFocus = false;
};

class CommandCard : public TranscriptItem
{
    Q_OBJECT
public:
    CommandCard(ItemContext& context, QWidget* parent);
    void setEntry(const ChatEntry& entry) override;
    int heightForWidth(int width) const override;
    bool keepAlive() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CommandEntry _entry;
    CardShell* _shell = nullptr;
    StatusTag* _status = nullptr;
    TextBlock* _command = nullptr;
    QPushButton* _refuse = nullptr;
    QPushButton* _execute = nullptr;
};

} // namespace Tavrin::Agent

#pragma once

// The scrolling transcript, virtualised: only the entries in sight (plus a margin) exist as
// widgets. Every entry has a cached height (estimated until its item has been laid out once at
// the current width) and positions come from running sums of those heights, so a change to
// the last entry, the usual case while a reply streams, costs the same whatever the length of
// the chat. Changes are laid out at most once per frame. While the view is at the end it
// follows what arrives; once the reader scrolls up it stays put and offers a round "↓" button
// that jumps back to the end. Screen readers see every row as a list item, whether or not it
// has a widget at the moment.

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QHash>
#include <QTimer>

#include <map>
#include <set>
#include <vector>

namespace Tavrin {
class IconButton;
}

namespace Tavrin::Agent {

class TranscriptItem;
class TranscriptModel;
struct ItemContext;

class TranscriptView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    ~TranscriptView() override;
    static constexpr int sidePadding = 16;
    static constexpr int endPadding = 12;
    // How far beyond the visible area items are kept.
    static constexpr int margin = 300;

    TranscriptView(TranscriptModel& model, ItemContext& context, QWidget* parent = nullptr);

    qsizetype liveItemCount() const { return qsizetype(_live.size()); }
    // The item of a row, when it exists.
    TranscriptItem* itemAt(qsizetype row) const;
    bool following() const { return _follow; }
    IconButton* jumpButton() const { return _jump; }
    void scrollToEnd();
    // Lays out what is waiting at once instead of on the next frame.
    void layoutNow();
    // The control that takes the focus after the transcript's last button.
    void setFocusAfter(QWidget* widget) { _focusAfter = widget; }
    TranscriptModel& model() const { return _model; }
    // Where a row stands in the viewport, and whether it is in sight.
    QRect rowRect(qsizetype row) const;
    // The accessible interface of a row without a widget, made once and kept until the
    // transcript is replaced.
    QAccessibleInterface* rowAccessible(qsizetype row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void _schedule();
    void _pass();
    void _reset();
    int _estimate(qsizetype row, int width) const;
    void _ensureTops();
    qsizetype _rowAt(qint64 y) const;
    void _setHeight(qsizetype row, int height);
    TranscriptItem* _create(qsizetype row);
    void _place();
    void _chainFocus();
    void _placeJump();

    TranscriptModel& _model;
    ItemContext& _context;
    std::vector<int> _heights;
    std::vector<qint64> _tops; // _tops[i]: the top of row i; one more for the end
    qsizetype _validTops = 0;  // _tops[0.._validTops] are up to date
    std::map<qsizetype, TranscriptItem*> _live;
    std::set<qsizetype> _dirty;     // their entry changed
    std::set<qsizetype> _remeasure; // their own state changed their height
    QTimer _frame;
    int _width = -1;
    bool _follow = true;
    bool _adjusting = false;
    IconButton* _jump = nullptr;
    QWidget* _focusAfter = nullptr;
    mutable QHash<qsizetype, QAccessible::Id> _rowAccessibles;
};

} // namespace Tavrin::Agent

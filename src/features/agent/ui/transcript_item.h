#pragma once

// One transcript entry on screen. The transcript view creates items only for the entries in
// sight, gives each its entry again whenever the entry changes, and asks its height for the
// list's width. What must outlive an item (a card's expanded diff, whether a card already took
// the focus) lives in the shared context, keyed by entry id.

#include "features/agent/chat_entry.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace Tavrin::Agent {

class ChatController;

struct ItemContext
{
    ChatController& chat;
    QHash<QString, bool> expanded;
    QSet<QString> focusGiven;
    std::function<void(const QUrl&)> openLink = [](const QUrl&) {
    };
    std::function<void(const QString&)> notify = [](const QString&) {
    };
};

class TranscriptItem : public QWidget
{
    Q_OBJECT
public:
    TranscriptItem(ItemContext& context, QWidget* parent) : QWidget(parent), _context(context) {}

    virtual void setEntry(const ChatEntry& entry) = 0;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override = 0;
    // Kept alive while off screen (a pending card keeps its focus and its buttons).
    virtual bool keepAlive() const { return false; }

signals:
    // The item's own state changed its height (a diff expanded).
    void heightChanged();

protected:
    ItemContext& _context;
};

// The item for an entry, by its kind.
TranscriptItem* createTranscriptItem(const ChatEntry& entry, ItemContext& context, QWidget* parent);

} // namespace Tavrin::Agent

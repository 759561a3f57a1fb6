// The host's undo steps: the adapter that puts the plug-ins' commands (and
// the host's own) on the window's undo stack, and the host's own commands
// that place, move and delete page items. A command holds what it acts on:
// the host (IPluginHost: the selection, the notice that items changed) and
// the page; the window only makes it, from a menu or the view, and hands it
// to IPluginHost::executeCommand.
//
// Ownership, the one rule of this file:
// - The undo stack owns its steps; a step (CommandAdapter) owns its
//   TCommands and deletes them newest first when it goes. The window drops
//   its steps newest first, before the page, so a command still finds the
//   items it refers to when it goes.
// - A command that is not done after its first run found nothing to do: it
//   is no step. The stack drops it, and its TCommand goes to the window's
//   list of spent commands (its caller may still read why it was refused),
//   emptied before the next command.
// - An item off the page belongs to the command that took it off, while
//   the command is in the state that has it off (a delete done, a
//   placement undone), and that command deletes it when it goes. In the
//   other state the page, or a later command, owns the items, and the
//   command never touches them again: the stack drops its commands newest
//   first, so a later owner may already have deleted them.
// - A move holds the plug-ins' geometry commands it is made of and deletes
//   them with itself; the items stay the page's.
#pragma once

#include "tcanvasitem.h"
#include "tcommand.h"

#include <QList>
#include <QPointF>
#include <QUndoCommand>

#include <functional>

class IPluginHost;

namespace lumatra {

class PageCanvas;

// One step of the undo stack: the first redo runs the command and records
// its history; later ones restore them, in order; undo takes them back
// out, newest first. The commands of one kind that one drag on the view
// gives (a pan shifts on every move) merge into one step. A command that
// is not done after its first run makes the step obsolete (above).
class CommandAdapter : public QUndoCommand {
public:
    // `drag`: the number of the drag on the view that gave the command, 0
    // outside a drag. `spent`: where an obsolete step's commands go.
    CommandAdapter(TCommand* command, THistoryContext* history, int drag, QList<TCommand*>* spent);
    ~CommandAdapter() override;

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand* other) override;
    // Deletes the commands now, newest first (an obsolete step's go to the
    // spent list).
    void release();

private:
    QList<TCommand*> m_commands;
    THistoryContext* m_history;
    int m_drag;
    QList<TCommand*>* m_spent;
    bool m_first = true;
};

// The base of the host's commands that take items on or off the page: it
// keeps the rule above for its items.
class PageItemsCommand : public TCommand {
public:
    ~PageItemsCommand() override;

protected:
    // `offWhenDone`: the items are off the page while the command is done
    // (a delete), else while it is undone (a placement).
    PageItemsCommand(const char* name, IPluginHost& host, PageCanvas& page, const TCanvasItemList& items,
                     bool offWhenDone);
    // Takes the items off the page (and so out of the selection).
    void takeOff();

    IPluginHost& m_host;
    PageCanvas& m_page;
    const TCanvasItemList m_items;

private:
    const bool m_offWhenDone;
};

// "Create Item": puts items of the host's peers on the page (a table's
// report made by the drawing tools): redo places them on top, undo takes
// them off the page again; the selection stays as the user left it, so
// the docks go on showing the item reported on.
class PlaceItemsCommand : public PageItemsCommand {
public:
    PlaceItemsCommand(IPluginHost& host, PageCanvas& page, const TCanvasItemList& items);
    void doRedo() override;
    void doUndo() override;
};

// "Delete Items": takes items off the page as one step; undo puts them back
// at their place in the stacking order, selected again.
class DeleteItemsCommand : public PageItemsCommand {
public:
    DeleteItemsCommand(IPluginHost& host, PageCanvas& page, const TCanvasItemList& items);
    void doRedo() override;
    void doUndo() override;
};

// "Move Items": moves page items by an offset, as one step: each item of a
// plug-in by the geometry command its own geometry bag gives (the
// plug-in's command, which knows how its item moves), the host's own items
// directly.
class MoveItemsCommand : public TCommand {
public:
    // The move of `items` by `offset`: the items for which `byItsPlugin`
    // answers true (the items of a loaded plug-in, not of the host's peers)
    // through their geometry bags, where the bag gives a command.
    static MoveItemsCommand* make(IPluginHost& host, const TCanvasItemList& items, const QPointF& offset,
                                  const std::function<bool(TCanvasItem*)>& byItsPlugin);
    ~MoveItemsCommand() override;
    void doRedo() override;
    void doUndo() override;

private:
    struct Move {
        TCanvasItem* item;
        TCommand* pluginCommand;  // null: moved by the host
    };
    MoveItemsCommand(IPluginHost& host, const QList<Move>& moves, const QPointF& by);

    IPluginHost& m_host;
    QList<Move> m_moves;
    QPointF m_by;
};

}  // namespace lumatra

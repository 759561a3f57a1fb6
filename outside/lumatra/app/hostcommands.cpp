/*
 * Implements the host's undo steps. CommandAdapter wraps TCommands for QUndoStack: the first redo
 * runs each command and records its history, later redos restore that history, undo reverses both
 * newest first, and consecutive steps of one drag merge into a single adapter. When a step goes,
 * its commands are deleted, or handed to the spent list if the step was obsolete. PageItemsCommand
 * and its two subclasses take items on and off the page, and own the items while they are off.
 * MoveItemsCommand shifts items either through a plug-in's geometry command or by moving them
 * directly, and tells the host after every redo and undo.
 */
#include "hostcommands.h"

#include "ipluginhost.h"
#include "pagecanvas.h"
#include "titemproperties.h"

namespace lumatra {

namespace {

// The id of the steps one drag on the view gives (QUndoStack merges steps
// of one id).
constexpr int kDragStep = 1;

}  // namespace

// ---- CommandAdapter ------------------------------------------------------------

CommandAdapter::CommandAdapter(TCommand* command, THistoryContext* history, int drag, QList<TCommand*>* spent)
    : QUndoCommand(QString::fromLatin1(command->name)),
      m_commands{command},
      m_history(history),
      m_drag(drag),
      m_spent(spent)
{
}

CommandAdapter::~CommandAdapter()
{
    // Runs when the stack drops the step, so an obsolete step's commands reach the spent list
    // instead of being deleted.
    release();
}

void CommandAdapter::redo()
{
    // Commands run in the order they were pushed or merged, so a merged drag replays its moves in
    // sequence.
    for (TCommand* c : m_commands) {
        c->redo();
        // Only the first pass decides: a command not done after its first run makes the step
        // obsolete, and QUndoStack then drops it on push.
        if (!m_first)
            c->restoreHistory(m_history);
        else if (c->isDone())
            c->recordHistory(m_history);
        else
            setObsolete(true);
    }
    // Later redos restore the history recorded here instead of recording it a second time.
    m_first = false;
}

void CommandAdapter::undo()
{
    // The mirror of redo: the newest command is undone first, each one removing the history it
    // added.
    for (auto it = m_commands.crbegin(); it != m_commands.crend(); ++it) {
        (*it)->undo();
        (*it)->removeHistory(m_history);
    }
}

int CommandAdapter::id() const
{
    // Every drag step shares one id, so QUndoStack offers adjacent drag steps to mergeWith, while
    // -1 never merges; mergeWith then tells drags apart by m_drag.
    return m_drag > 0 ? kDragStep : -1;
}

bool CommandAdapter::mergeWith(const QUndoCommand* other)
{
    // The cast relies on every step with this id being a CommandAdapter.
    auto* next = static_cast<CommandAdapter*>(const_cast<QUndoCommand*>(other));
    // For example, two steps of drag 3 named alike merge, but a step of drag 4 or one with another
    // name stays separate, as does a next step that found nothing to do.
    if (next->m_drag != m_drag || next->text() != text() || next->isObsolete())
        return false;
    // Done already: its first redo ran when it was pushed.
    m_commands += next->m_commands;
    // Clearing the list moves ownership here, so the merged step's destructor deletes nothing this
    // step now holds.
    next->m_commands.clear();
    return true;
}

void CommandAdapter::release()
{
    while (!m_commands.isEmpty()) {
        // takeLast removes and frees commands newest first, as the ownership rule requires.
        TCommand* c = m_commands.takeLast();
        if (isObsolete() && m_spent)
            m_spent->append(c);
        else
            delete c;
    }
}

// ---- page items ------------------------------------------------------------------

PageItemsCommand::PageItemsCommand(const char* name, IPluginHost& host, PageCanvas& page, const TCanvasItemList& items,
                                   bool offWhenDone)
    : TCommand(name), m_host(host), m_page(page), m_items(items), m_offWhenDone(offWhenDone)
{
}

PageItemsCommand::~PageItemsCommand()
{
    // Items are freed only in the state that has them off the page. A done delete (offWhenDone
    // true) or an undone placement owns them; the canvas check spares any item that is on a page
    // again.
    if (isDone() == m_offWhenDone)
        for (TCanvasItem* i : m_items)
            if (!i->canvas())
                delete i;
}

void PageItemsCommand::takeOff()
{
    // Leaving the page takes them out of the selection too.
    for (TCanvasItem* i : m_items)
        i->setCanvas(nullptr);
    // Sent after all items have left the page, so the host sees one change per step.
    m_host.itemsChanged();
}

PlaceItemsCommand::PlaceItemsCommand(IPluginHost& host, PageCanvas& page, const TCanvasItemList& items)
    : PageItemsCommand("Create Item", host, page, items, false)
{
}

void PlaceItemsCommand::doRedo()
{
    // Placement leaves the selection alone; only the page and the host's notice change.
    m_page.putOnTop(m_items);
    m_host.itemsChanged();
}

void PlaceItemsCommand::doUndo()
{
    takeOff();
}

DeleteItemsCommand::DeleteItemsCommand(IPluginHost& host, PageCanvas& page, const TCanvasItemList& items)
    : PageItemsCommand("Delete Items", host, page, items, true)
{
}

void DeleteItemsCommand::doRedo()
{
    takeOff();
}

void DeleteItemsCommand::doUndo()
{
    for (TCanvasItem* i : m_items)
        i->setCanvas(&m_page);
    // Back on the page first, so the restored selection refers to items that are on it.
    m_host.setSelectedItems(m_items);
    m_host.itemsChanged();
}

// ---- moves -----------------------------------------------------------------------

MoveItemsCommand* MoveItemsCommand::make(IPluginHost& host, const TCanvasItemList& items, const QPointF& offset,
                                         const std::function<bool(TCanvasItem*)>& byItsPlugin)
{
    // One Move per item, in the given order; doUndo walks the list backwards.
    QList<Move> moves;
    for (TCanvasItem* i : items) {
        TCommand* command = nullptr;
        // A plug-in's item: its geometry bag, made by the plug-in, gives the
        // plug-in's command for the change.
        TItemProperties* properties = byItsPlugin(i) ? i->properties() : nullptr;
        TItemPropertiesBag* bag = properties ? properties->bagOfType(TItemPropertiesBag::Geometry) : nullptr;
        // The type check guards the static_cast below, in case the bag returned is of another
        // kind.
        if (bag && bag->bagType() == TItemPropertiesBag::Geometry) {
            auto* geometry = static_cast<TItemPropGeometryBag*>(bag);
            // Loads the item's current geometry, so the new centre is computed from where the item
            // actually stands.
            geometry->readFromItem(false);
            const QPointF centre = geometry->centre() + offset;
            // The bag's setters take inches from its origin.
            geometry->setX((centre.x() - geometry->origin().x()) / kPageUnitsPerInch, true);
            geometry->setY((centre.y() - geometry->origin().y()) / kPageUnitsPerInch, true);
            // apply may give no command; the item is then moved by the host.
            command = geometry->apply(i);
            // A bag that gave none keeps no edit for the next page to see.
            geometry->setChanged(false);
        }
        // A null command marks the item for moveBy in doRedo and doUndo.
        moves.append({i, command});
    }
    return new MoveItemsCommand(host, moves, offset);
}

MoveItemsCommand::MoveItemsCommand(IPluginHost& host, const QList<Move>& moves, const QPointF& by)
    : TCommand("Move Items"), m_host(host), m_moves(moves), m_by(by)
{
}

MoveItemsCommand::~MoveItemsCommand()
{
    // Only the plug-ins' commands are owned here; the items stay the page's.
    for (const Move& m : m_moves)
        delete m.pluginCommand;
}

void MoveItemsCommand::doRedo()
{
    for (const Move& m : m_moves) {
        if (m.pluginCommand)
            m.pluginCommand->redo();
        else
            m.item->moveBy(m_by.x(), m_by.y());
    }
    m_host.itemsChanged();
}

void MoveItemsCommand::doUndo()
{
    // Undone in reverse order, plug-in commands through their own undo and the host's items by the
    // negated offset.
    for (auto it = m_moves.crbegin(); it != m_moves.crend(); ++it) {
        if (it->pluginCommand)
            it->pluginCommand->undo();
        else
            it->item->moveBy(-m_by.x(), -m_by.y());
    }
    m_host.itemsChanged();
}

}  // namespace lumatra

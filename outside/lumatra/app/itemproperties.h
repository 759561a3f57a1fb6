// The item properties dialog: the page of bag kind 5 that the item's
// plug-in makes, over the item's bag of that kind, in a tab that scrolls
// (a field showing something large never widens the dialog past the
// screen); Enter means OK. A plug-in that makes no such page is said in a
// box. What OK changed is one command, the bag's, for the caller to run.
#pragma once

#include <functional>

class IPluginCanvasItem;
class QWidget;
class TCanvasItem;
class TCommand;

namespace lumatra {

// The command that applies what the user changed in the dialog (parent
// `parent`) for the item; null when cancelled, when nothing changed, when
// `maker` (the item's plug-in) makes no page, or when `stillOnPage`
// answers false once the dialog closed (the item went meanwhile).
TCommand* editItemProperties(QWidget* parent, IPluginCanvasItem* maker, TCanvasItem* item,
                             const std::function<bool()>& stillOnPage);

}  // namespace lumatra

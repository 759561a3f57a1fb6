// Menu keys: every entry of a menu its own key (the letter Qt underlines
// and a key press in the open menu runs). Two entries sharing a key only
// move the highlight between them and open neither, and an entry without
// one is reached by the mouse alone.
#pragma once

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>

class QAction;
class QMenu;

namespace lumatra {

// The key a text's marker gives, upper case ("&&" is a shown ampersand);
// a null character without one.
QChar mnemonicKey(const QString& text);

// The text with its marker on the first letter or digit not taken, a
// word's initial before any other ("Mass Analysis" with M taken: "Mass
// &Analysis"); the text unchanged when every one is taken.
QString textWithFreeKey(const QString& text, const QSet<QChar>& taken);

// The visible entries of one menu (or menu bar), in order: an entry keeps
// the key its text marks unless an earlier entry has it; one without a key
// or with a taken one gets a free letter. Separators and hidden or empty
// entries take none.
void giveEntriesTheirOwnKeys(const QList<QAction*>& entries);

// The same for the menu and every submenu in it (null: nothing).
void giveMenuTreeTheirOwnKeys(QMenu* menu);

}  // namespace lumatra

/*
 * Reads the key an entry's text marks, and puts a marker on a free letter or digit. Keys are given
 * per menu in two passes: entries first keep the keys they already mark, in order, and then the
 * others get free ones. Each submenu gets a set of its own.
 */
#include "menukeys.h"

#include <QAction>
#include <QMenu>

namespace lumatra {

QChar mnemonicKey(const QString& text)
{
    // A trailing '&' marks nothing: "Save && &Quit" gives Q.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toUpper();
    }
    return QChar();
}

QString textWithFreeKey(const QString& text, const QSet<QChar>& taken)
{
    // Single markers are dropped and "&&" stays doubled; its two characters are not letters, so
    // they never take the marker.
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            plain += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            plain += QLatin1String("&&");
            ++i;
        }
    }
    QList<int> initials, others;
    for (int i = 0; i < plain.size(); ++i) {
        if (!plain.at(i).isLetterOrNumber())
            continue;
        (i == 0 || !plain.at(i - 1).isLetterOrNumber() ? initials : others).append(i);
    }
    for (int i : initials + others)
        if (!taken.contains(plain.at(i).toUpper()))
            return plain.left(i) + QLatin1Char('&') + plain.mid(i);
    // All taken: the old text, whose key is null or taken, so the caller leaves it.
    return text;
}

void giveEntriesTheirOwnKeys(const QList<QAction*>& entries)
{
    QSet<QChar> taken;
    QList<QAction*> pending;
    for (QAction* a : entries) {
        if (a->isSeparator() || !a->isVisible() || a->text().isEmpty())
            continue;
        const QChar key = mnemonicKey(a->text());
        // A duplicate key stays with the earlier entry; the later entry waits for the second pass.
        if (!key.isNull() && !taken.contains(key))
            taken.insert(key);
        else
            pending.append(a);
    }
    // Keys given here join the set, so later pending entries avoid them.
    for (QAction* a : pending) {
        const QString text = textWithFreeKey(a->text(), taken);
        const QChar key = mnemonicKey(text);
        if (key.isNull() || taken.contains(key))
            continue;
        taken.insert(key);
        a->setText(text);
    }
}

void giveMenuTreeTheirOwnKeys(QMenu* menu)
{
    if (!menu)
        return;
    giveEntriesTheirOwnKeys(menu->actions());
    for (QAction* a : menu->actions())
        if (a->menu() && a->menu() != menu)
            giveMenuTreeTheirOwnKeys(a->menu());
}

}  // namespace lumatra

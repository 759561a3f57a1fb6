/*
 * Reads the plug-in's XML UI description into plain records and turns its captions into Qt
 * captions. parseUiDescription checks the root element, then passes each known section to
 * readActions or readContainers; containers hand their children to readEntries, which recurses for
 * submenus and drop-down menus. Each reader takes elements only up to its parent's end tag and
 * skips unknown ones, so the stream stays in step. A reader error stops every loop, and the parse
 * then fails with the line number.
 */
#include "uidescription.h"

#include <QXmlStreamReader>

namespace lumatra {

namespace {

// Reads the children of the current element as menu entries (and the
// container's own invalidator) up to its end.
void readEntries(QXmlStreamReader& xml, QList<UiEntry>& entries, QString& invalidator)
{
    // readNextStartElement returns false at the current parent's end tag or on an error, which
    // ends this container's loop.
    while (xml.readNextStartElement()) {
        const QStringRef tag = xml.name();
        if (tag == QLatin1String("addaction")) {
            UiEntry e;
            // readElementText reads through the end tag, so unlike the separator below no
            // skipCurrentElement is needed.
            e.name = xml.readElementText().trimmed();
            entries.append(e);
        } else if (tag == QLatin1String("addseparator")) {
            UiEntry e;
            e.kind = UiEntry::Separator;
            entries.append(e);
            xml.skipCurrentElement();
        } else if (tag == QLatin1String("submenu") || tag == QLatin1String("menu")) {
            UiEntry e;
            e.kind = UiEntry::Submenu;
            e.name = xml.attributes().value(QLatin1String("name")).toString();
            // The recursion fills the submenu's own children and invalidator before it is
            // appended; a nested "menu" is read the same way as "submenu".
            readEntries(xml, e.children, e.invalidator);
            entries.append(e);
        } else if (tag == QLatin1String("adddropdown")) {
            UiEntry e;
            e.kind = UiEntry::Dropdown;
            e.name = xml.attributes().value(QLatin1String("name")).toString();
            // Inside a drop-down only text, default, menu and invalidator are read; its menu's
            // entries become the drop-down's children.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("text"))
                    e.text = xml.readElementText();
                else if (xml.name() == QLatin1String("default"))
                    e.defaultAction = xml.readElementText().trimmed();
                else if (xml.name() == QLatin1String("menu"))
                    readEntries(xml, e.children, e.invalidator);
                else if (xml.name() == QLatin1String("invalidator"))
                    e.invalidator = xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
            entries.append(e);
        } else if (tag == QLatin1String("invalidator")) {
            // A later invalidator of the same container overwrites an earlier one.
            invalidator = xml.readElementText();
        } else {
            xml.skipCurrentElement();
        }
    }
}

void readContainers(QXmlStreamReader& xml, const QString& element, QList<UiContainer>& out)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != element) {
            xml.skipCurrentElement();
            continue;
        }
        UiContainer c;
        c.name = xml.attributes().value(QLatin1String("name")).toString();
        c.title = xml.attributes().value(QLatin1String("title")).toString();
        readEntries(xml, c.entries, c.invalidator);
        out.append(c);
    }
}

void readActions(QXmlStreamReader& xml, QList<UiActionDef>& out)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("action")) {
            xml.skipCurrentElement();
            continue;
        }
        UiActionDef a;
        a.name = xml.attributes().value(QLatin1String("name")).toString();
        while (xml.readNextStartElement()) {
            const QStringRef tag = xml.name();
            // The text of every child is read before its tag is tested, so unknown children are
            // consumed too.
            const QString value = xml.readElementText();
            if (tag == QLatin1String("text"))
                a.text = value;
            else if (tag == QLatin1String("tooltip"))
                a.toolTip = value;
            else if (tag == QLatin1String("icon"))
                a.icon = value.trimmed();
            else if (tag == QLatin1String("invalidator"))
                a.invalidator = value;
            else if (tag == QLatin1String("checkable"))
                a.checkable = value.trimmed() == QLatin1String("yes");
        }
        out.append(a);
    }
}

}  // namespace

bool parseUiDescription(const QString& text, UiDescription& out, QString& error)
{
    // Resetting first means a failed parse never leaves records from an earlier call.
    out = UiDescription();
    QXmlStreamReader xml(text);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("pavrel_ui")) {
        // If the reader reports no error itself, the message names the wrong root instead.
        error = xml.hasError() ? xml.errorString() : QStringLiteral("the root element is not pavrel_ui");
        error += QStringLiteral(" (line %1)").arg(xml.lineNumber());
        return false;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("actions"))
            readActions(xml, out.actions);
        else if (xml.name() == QLatin1String("toolbars"))
            readContainers(xml, QStringLiteral("toolbar"), out.toolBars);
        else if (xml.name() == QLatin1String("menus"))
            readContainers(xml, QStringLiteral("menu"), out.menus);
        else if (xml.name() == QLatin1String("contextmenus"))
            readContainers(xml, QStringLiteral("contextmenu"), out.contextMenus);
        else
            xml.skipCurrentElement();
    }
    // Errors inside sections end the loops early, so they are checked once here rather than per
    // section.
    if (xml.hasError()) {
        error = QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
        // Partial records read before the error are dropped.
        out = UiDescription();
        return false;
    }
    return true;
}

// Examples: "Cons_traints" gives "Cons&traints", "a__b" gives "a_b", "R&D" gives "R&&D", and in
// "_a_b" only the first "_" becomes "&".
QString uiCaption(const QString& text)
{
    QString out;
    out.reserve(text.size() + 1);
    bool marked = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            out += QLatin1String("&&");
        } else if (c != QLatin1Char('_')) {
            out += c;
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('_')) {
            out += c;
            ++i;
        } else if (!marked && i + 1 < text.size()) {
            out += QLatin1Char('&');
            marked = true;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace lumatra

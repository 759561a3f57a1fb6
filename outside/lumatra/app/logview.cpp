#include "logview.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace lumatra {

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setMaximumBlockCount(kLogBlocks);
}

void LogView::appendLine(const QString& text)
{
    int start = 0;
    for (;;) {
        const int end = text.indexOf(QLatin1Char('\n'), start);
        const int length = (end < 0 ? text.size() : end) - start;
        QString line = text.mid(start, std::min(length, kLogLineChars));
        if (length > kLogLineChars)
            line += QStringLiteral(" ... [line cut: %1 characters]").arg(length);
        m_pending.push_back(line);
        // What the block limit would drop anyway goes now.
        if (m_pending.size() > size_t(kLogBlocks))
            m_pending.pop_front();
        if (end < 0)
            break;
        start = end + 1;
    }
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] { flush(); });
    }
}

void LogView::appendNewLogText(const QString& log)
{
    // A text that shrank was replaced: read it from its start.
    if (log.size() < m_logSeen)
        m_logSeen = 0;
    if (log.size() == m_logSeen)
        return;
    QString added = log.mid(m_logSeen);
    m_logSeen = log.size();
    if (added.endsWith(QLatin1Char('\n')))
        added.chop(1);
    appendLine(added);
}

void LogView::flush()
{
    m_flushQueued = false;
    if (m_pending.empty())
        return;
    QStringList lines;
    lines.reserve(int(m_pending.size()));
    for (QString& line : m_pending)
        lines << std::move(line);
    m_pending.clear();
    // One insertion for them all; the view keeps the newest kLogBlocks.
    appendPlainText(lines.join(QLatin1Char('\n')));
}

QString LogView::shownText()
{
    flush();
    return toPlainText();
}

void LogView::paintEvent(QPaintEvent* event)
{
    flush();
    QPlainTextEdit::paintEvent(event);
}

}  // namespace lumatra

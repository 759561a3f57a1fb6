/*
 * LogLines turns the bytes a text stream writes into lines: each write is decoded, split at line
 * breaks, and each ended line is kept bounded, oldest dropped past kLogBlocks, while a count of
 * every ended line keeps growing. LogView gathers lines in a pending list capped the same way,
 * either split from one message or taken from a LogLines as the lines since its last count. One
 * zero-delay timer at a time, a paint, or shownText then lays them all out in a single insertion.
 */
#include "logview.h"

#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace lumatra {

QString boundedLogLine(const QString& text, int from, int length)
{
    // A 5000-character line keeps its first 2000 characters and then the note giving 5000.
    QString line = text.mid(from, std::min(length, kLogLineChars));
    if (length > kLogLineChars)
        line += QStringLiteral(" ... [line cut: %1 characters]").arg(length);
    return line;
}

// ---- LogLines ------------------------------------------------------------------

LogLines::LogLines() : m_decoder(QTextCodec::codecForLocale()->makeDecoder())
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

LogLines::~LogLines() = default;

qint64 LogLines::writeData(const char* data, qint64 size)
{
    // The decoder is kept between writes, so a character whose bytes span two writes still
    // decodes. The size is clamped because toUnicode takes an int.
    const QString text = m_decoder->toUnicode(data, int(std::min<qint64>(size, std::numeric_limits<int>::max())));
    int start = 0;
    for (;;) {
        const int end = text.indexOf(QLatin1Char('\n'), start);
        // The characters up to the next line break, or to the end when none is left.
        const int length = (end < 0 ? text.size() : end) - start;
        // The open line keeps its first characters and counts the rest.
        if (m_open.size() < kLogLineChars)
            m_open += text.midRef(start, std::min(length, kLogLineChars - m_open.size()));
        // Every character is counted, kept or not, so the note gives the line's full length.
        m_openLength += length;
        // Without a line break the rest stays open for the next write.
        if (end < 0)
            break;
        m_lines.push_back(boundedLogLine(m_open, 0, m_openLength));
        if (m_lines.size() > size_t(kLogBlocks))
            m_lines.pop_front();
        ++m_count;
        m_open.clear();
        m_openLength = 0;
        start = end + 1;
    }
    // The whole size is reported as taken.
    return size;
}

QStringList LogLines::since(quint64 seen) const
{
    // For example, with count 10050 and seen 10000 there are 50 fresh lines, the last 50 kept.
    // With seen 0 and count 12000 it is every kept line. A seen above count gives none.
    const quint64 fresh = seen < m_count ? m_count - seen : 0;
    const size_t first = m_lines.size() - size_t(std::min<quint64>(fresh, m_lines.size()));
    QStringList lines;
    for (size_t i = first; i < m_lines.size(); ++i)
        lines << m_lines[i];
    return lines;
}

QString LogLines::text() const
{
    QString all;
    for (const QString& line : m_lines)
        all += line + QLatin1Char('\n');
    return all;
}

// ---- LogView -------------------------------------------------------------------

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setMaximumBlockCount(kLogBlocks);
}

void LogView::appendLine(const QString& text)
{
    // Each piece between line breaks is its own bounded line, so a trailing break adds an empty
    // line.
    int start = 0;
    for (;;) {
        const int end = text.indexOf(QLatin1Char('\n'), start);
        const int length = (end < 0 ? text.size() : end) - start;
        m_pending.push_back(boundedLogLine(text, start, length));
        // What the block limit would drop anyway goes now.
        if (m_pending.size() > size_t(kLogBlocks))
            m_pending.pop_front();
        if (end < 0)
            break;
        start = end + 1;
    }
    // The flag keeps it to one queued flush until flush runs.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] { flush(); });
    }
}

void LogView::appendNewLogLines(const LogLines& log)
{
    if (log.count() == m_logSeen)
        return;
    // Bounded already: kept as they are.
    for (const QString& line : log.since(m_logSeen)) {
        m_pending.push_back(line);
        if (m_pending.size() > size_t(kLogBlocks))
            m_pending.pop_front();
    }
    // Lines the cap dropped before they were read are passed over as well.
    m_logSeen = log.count();
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] { flush(); });
    }
}

void LogView::flush()
{
    // Cleared first, so a line appended after this queues a new flush.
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
    // Pending lines are laid out first, so toPlainText holds them.
    flush();
    return toPlainText();
}

void LogView::paintEvent(QPaintEvent* event)
{
    flush();
    QPlainTextEdit::paintEvent(event);
}

}  // namespace lumatra

// The Log dock's view: the host's messages, the plug-ins' log and what
// scripts print, line by line. It holds a bounded text: the newest
// kLogBlocks lines, each cut after kLogLineChars characters with a note of
// its length ("... [line cut: 16777216 characters]"); standard output,
// where scripts print too, keeps every line whole.
//
// Lines are laid out when the event loop next runs, when the view is
// painted, or on flush() (the script host calls it when a script ends): a
// script printing in a loop only adds to a list of lines, itself kept to
// the newest kLogBlocks.
#pragma once

#include <QIODevice>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextCodec>

#include <deque>
#include <memory>

namespace lumatra {

constexpr int kLogBlocks = 10000;
constexpr int kLogLineChars = 2000;

// A line as the Log dock keeps it: at most kLogLineChars characters, a
// longer one cut with a note of its length.
QString boundedLogLine(const QString& text, int from, int length);

// The text the host's log object writes the plug-ins' lines into, kept as
// the Log dock keeps its lines: the newest kLogBlocks, each bounded
// (boundedLogLine). Lines are counted as they end, so that a reader takes
// those that came since it last looked. The bytes are the log's text
// stream's, in the locale's encoding, which the device reads back.
class LogLines : public QIODevice {
public:
    LogLines();
    ~LogLines() override;

    // Lines ended so far, all counted, kept or not.
    quint64 count() const { return m_count; }
    // The lines kept that came after the first `seen` ones.
    QStringList since(quint64 seen) const;
    // The lines kept, each ended by a line break (the text as written).
    QString text() const;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    std::unique_ptr<QTextDecoder> m_decoder;
    std::deque<QString> m_lines;
    quint64 m_count = 0;
    // The line not ended yet: its first characters and its length.
    QString m_open;
    int m_openLength = 0;
};

class LogView : public QPlainTextEdit {
public:
    explicit LogView(QWidget* parent = nullptr);

    // One message; a text with line breaks gives a line for each.
    void appendLine(const QString& text);
    // The lines of `log` that came since the last call.
    void appendNewLogLines(const LogLines& log);
    // Lays out the lines appended since the last time.
    void flush();
    // The text shown, every line laid out first.
    QString shownText();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::deque<QString> m_pending;
    bool m_flushQueued = false;
    quint64 m_logSeen = 0;
};

}  // namespace lumatra

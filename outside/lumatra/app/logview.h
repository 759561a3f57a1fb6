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

#include <QPlainTextEdit>
#include <QString>

#include <deque>

namespace lumatra {

constexpr int kLogBlocks = 10000;
constexpr int kLogLineChars = 2000;

class LogView : public QPlainTextEdit {
public:
    explicit LogView(QWidget* parent = nullptr);

    // One message; a text with line breaks gives a line for each.
    void appendLine(const QString& text);
    // What `log` (a text only ever appended to) holds beyond what the
    // last call saw.
    void appendNewLogText(const QString& log);
    // Lays out the lines appended since the last time.
    void flush();
    // The text shown, every line laid out first.
    QString shownText();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::deque<QString> m_pending;
    bool m_flushQueued = false;
    int m_logSeen = 0;
};

}  // namespace lumatra

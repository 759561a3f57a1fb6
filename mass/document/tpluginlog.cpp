/*
 * Writes log lines, each with a level tag and a timestamp, to a device or a string. It keeps one
 * process-wide log: setInstance installs the first log it is given, and the static
 * registerCategory and log reach that log only once it is set. Category names are indexed in the
 * order they are first asked for.
 */
#include "tpluginlog.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace {

TPluginLog* g_log = nullptr;
int g_category = 0;

const char* const kLevelTags[] = {"MM", "EE", "WW", "II", "DD"};

}  // namespace

TPluginLog::TPluginLog(QIODevice* device) : m_stream(device) {}

TPluginLog::TPluginLog(QString* text) : m_stream(text) {}

int TPluginLog::category(const QString& name)
{
    // Asking twice for one name answers the same index.
    int index = m_categories.indexOf(name);
    if (index < 0) {
        m_categories.append(name);
        index = m_categories.size() - 1;
    }
    return index;
}

void TPluginLog::write(int category, int level, const QString& message, const QString& file,
                       const QString& function, int line)
{
    if (category < 0 || category >= m_categories.size())
        category = 0;
    // Levels at or above the threshold are dropped, so a lower level is a more urgent message.
    if (level >= m_threshold)
        return;
    QStringList parts;
    if (!file.isEmpty())
        parts << file;
    if (!function.isEmpty())
        parts << function;
    if (line >= 0)
        parts << QString::number(line);
    const QString location = parts.isEmpty() ? QString() : QStringLiteral("@{") + parts.join(':') + '}';
    // Without any category the name is empty rather than read past the list.
    const QString name = m_categories.isEmpty() ? QString() : m_categories.at(category);
    // Levels outside -1 to 3 are clamped to the nearest tag, so the index stays within the five
    // tags.
    const char* tag = kLevelTags[std::clamp(level, -1, 3) + 1];
    // ISO 8601 takes ASCII digits whatever the user's locale.
    const QString time = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    m_stream << tag << ' ' << time
             << " [" << name << "] >> " << message << ' ' << location << '\n';
    if (m_flush)
        m_stream.flush();
}

TPluginLog* TPluginLog::setInstance(TPluginLog* log)
{
    // Only the first non-null log is kept; later calls answer that one and leave their own unused.
    if (!g_log)
        g_log = log;
    return g_log;
}

TPluginLog* TPluginLog::instance()
{
    return g_log;
}

int TPluginLog::registerCategory(const QString& name)
{
    if (g_log)
        g_category = g_log->category(name);
    // Without a log this answers the last index registered, or 0 if there is none.
    return g_category;
}

void TPluginLog::log(int category, const QString& message)
{
    if (g_log)
        g_log->write(category, Message, message);
}

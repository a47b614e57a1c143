/*
 * Routes Qt's messages through one handler that records them in the live captures and then passes
 * them on. The handler splits a message into lines and adds these to the captures under the
 * registry's mutex; after unlocking it writes to standard error and syslog, or, before install(),
 * to the handler found earlier. Both install() and the construction of a Capture put the handler
 * in front, and nothing here takes it out again. The same mutex guards the settings, the list of
 * captures and their lines.
 */
#include "platform/log.h"

#include <QDebug>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include <syslog.h>

namespace bw::log {

struct Registry
{
    std::mutex mutex;
    std::vector<Capture *> captures;
    QtMessageHandler previous = nullptr; // the handler ours stood in for
    bool systemLog = false;              // install() was called
    bool quiet = false;                  // informational lines go to syslog only
    QByteArray ident;                    // must outlive openlog()

    static Registry &instance()
    {
        // Never destroyed: messages may still arrive while statics are torn down.
        static Registry *registry = new Registry;
        return *registry;
    }

    // Capture befriends Registry, so handler(), a free function, reaches m_lines through here; the
    // caller holds the mutex.
    static void record(Capture *capture, const QStringList &lines) { capture->m_lines += lines; }
};

namespace {

int syslogPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LOG_DEBUG;
    case QtInfoMsg:
        return LOG_INFO;
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
        return LOG_ERR;
    case QtFatalMsg:
        return LOG_CRIT;
    }
    return LOG_NOTICE;
}

QStringList splitLines(const QString &message)
{
    QStringList lines = message.split(QLatin1Char('\n'));
    // A closing newline would otherwise add an empty line: "a\nb\n" gives "a" and "b", while an
    // empty message stays one empty line.
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

void writeToStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QByteArray bytes = qFormatLogMessage(type, context, message).toLocal8Bit();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Registry &r = Registry::instance();
    const QStringList lines = splitLines(message);
    QtMessageHandler previous = nullptr;
    bool systemLog = false;
    bool quiet = false;
    {
        std::lock_guard lock(r.mutex);
        for (Capture *capture : r.captures)
            Registry::record(capture, lines);
        // Copied so that the output happens unlocked: the mutex is not recursive, and a chained
        // handler that read a Capture would deadlock.
        previous = r.previous;
        systemLog = r.systemLog;
        quiet = r.quiet;
    }

    if (systemLog) {
        if (!quiet || (type != QtDebugMsg && type != QtInfoMsg))
            writeToStandardError(type, context, message);
        const int priority = syslogPriority(type);
        // The text is an argument, not the format, so a "%" in it is logged as it stands.
        for (const QString &line : lines)
            syslog(priority, "%s", line.toUtf8().constData());
    } else if (previous) {
        previous(type, context, message);
    } else {
        writeToStandardError(type, context, message);
    }
}

// Puts our handler in front; whatever was there before becomes the one we chain to.
// Called with the registry's mutex held.
void ensureHandlerLocked(Registry &r)
{
    const QtMessageHandler before = qInstallMessageHandler(handler);
    // If ours was already in front, storing it as previous would make handler() call itself
    // without end.
    if (before != handler)
        r.previous = before;
}

} // namespace

void install(const QString &ident)
{
    Registry &r = Registry::instance();
    std::lock_guard lock(r.mutex);
    // openlog() keeps the pointer it is given, so the ident's bytes must not be replaced by a
    // later call.
    if (!r.systemLog) {
        r.ident = ident.toUtf8();
        openlog(r.ident.constData(), LOG_PID, LOG_USER);
        r.systemLog = true;
    }
    ensureHandlerLocked(r);
}

void setQuiet(bool quiet)
{
    Registry &r = Registry::instance();
    std::lock_guard lock(r.mutex);
    r.quiet = quiet;
}

void write(const QString &line)
{
    qInfo().noquote() << line;
}

Capture::Capture()
{
    Registry &r = Registry::instance();
    std::lock_guard lock(r.mutex);
    r.captures.push_back(this);
    ensureHandlerLocked(r);
}

Capture::~Capture()
{
    Registry &r = Registry::instance();
    std::lock_guard lock(r.mutex);
    // handler() appends under this mutex, so once the pointer is gone no thread can still be
    // writing to m_lines.
    r.captures.erase(std::remove(r.captures.begin(), r.captures.end(), this), r.captures.end());
}

QStringList Capture::lines() const
{
    Registry &r = Registry::instance();
    std::lock_guard lock(r.mutex);
    return m_lines;
}

bool Capture::contains(const QString &exactLine) const
{
    Registry &r = Registry::instance();
    std::lock_guard lock(r.mutex);
    return m_lines.contains(exactLine);
}

void Capture::clear()
{
    Registry &r = Registry::instance();
    std::lock_guard lock(r.mutex);
    m_lines.clear();
}

} // namespace bw::log

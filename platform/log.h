#pragma once
// The system log. Every Qt message goes through one handler, which feeds the
// live captures and, once installed, standard error and syslog.

#include <QString>
#include <QStringList>

namespace bw::log {

// Promises that from now on every message line goes to standard error and to syslog under ident
// (facility user, priority from the message type); later calls keep the first ident.
void install(const QString &ident = QStringLiteral("bramwick"));

// Promises that, after install(), informational lines reach syslog (and captures) but no
// longer standard error; warnings and errors still do. For programs whose standard error
// is read by people, such as a batch run.
void setQuiet(bool quiet);

// Promises to log one line as an informational message, its text reaching captures unchanged.
void write(const QString &line);

// Records the lines logged while it is alive, in order. A message of several lines is recorded
// as several lines. Any number of captures may be alive at once, on any threads.
class Capture
{
public:
    // Promises to record every line logged from now until destruction, whether or not install() was called.
    Capture();
    // Promises that no further line is recorded.
    ~Capture();

    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    // Promises the lines recorded so far, oldest first.
    QStringList lines() const;
    // Promises whether some recorded line equals exactLine.
    bool contains(const QString &exactLine) const;
    // Promises to forget the lines recorded so far.
    void clear();

private:
    friend struct Registry;
    QStringList m_lines; // guarded by the registry's mutex
};

} // namespace bw::log

/*
 * Turns a project's change signals into one begin/end pair of callbacks. follow() connects the
 * handlers, which share m_depth, the number of announcements still open, so nested changes give a
 * single reset. stop() undoes this and runs before each new follow().
 */
#include "listreload.h"

BWListReload::BWListReload(std::function<void()> beginReset, std::function<void()> endReset)
    : m_begin(std::move(beginReset)), m_end(std::move(endReset))
{}

BWListReload::~BWListReload()
{
    stop();
}

void BWListReload::stop()
{
    QObject::disconnect(m_aboutToChange);
    QObject::disconnect(m_changed);
    m_pageOrder.reset();
    m_depth = 0;
}

void BWListReload::follow(QObject *context, BWProject *project, BWProject::List list)
{
    stop();
    if (!project)
        return;
    m_aboutToChange =
        QObject::connect(project, &BWProject::listAboutToChange, context, [this, list](BWProject::List l) {
            if (l == list && !m_paused && m_depth++ == 0)
                m_begin();
        });
    m_changed = QObject::connect(project, &BWProject::listChanged, context, [this, list](BWProject::List l) {
        if (l != list || m_paused)
            return;
        // Two nested changes take the depth 1, 2, 1, 0 and end once; a depth of 0 here means
        // nothing was announced, so the reset begins now.
        if (m_depth == 0)
            m_begin();
        else if (--m_depth > 0)
            return;
        m_end();
    });
    m_pageOrder.add(bw::notes::EndUpdatePageOrder, nullptr, [this](const bw::Notification &) {
        if (m_depth == 0 && !m_paused) {
            m_begin();
            m_end();
        }
    });
}

#pragma once
// Reloads an item model around every change of one of the project's lists: the reset
// begins at the first announcement and ends with the matching change; a change that
// is announced only afterwards (a book read, a PDF switched) is a reset of its own, and
// so is a change of the page order, which renumbers what is bound to the pages.

#include "model/project.h"

#include <QMetaObject>

#include <functional>

class BWListReload
{
public:
    BWListReload(std::function<void()> beginReset, std::function<void()> endReset);
    ~BWListReload();
    BWListReload(const BWListReload &) = delete;
    BWListReload &operator=(const BWListReload &) = delete;

    // Follows that list of the project (none: nothing) in place of the one before.
    void follow(QObject *context, BWProject *project, BWProject::List list);
    // While set, changes are left to the model, which announces them row by row.
    void setPaused(bool paused) { m_paused = paused; }

private:
    void stop();

    std::function<void()> m_begin;
    std::function<void()> m_end;
    QMetaObject::Connection m_aboutToChange;
    QMetaObject::Connection m_changed;
    bw::ObserverGuard m_pageOrder;
    int m_depth = 0;
    bool m_paused = false;
};

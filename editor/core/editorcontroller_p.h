#pragma once
// What the parts of BWEditorController (editorcontroller*.cpp, one per command group)
// share.

#include "editor/core/editorcontroller.h"

// Marks the controller busy while a command shows a dialog or imports pages. When the
// last mark goes, "AddPage" files that waited get their turn.
class BWEditorController::Busy
{
public:
    explicit Busy(BWEditorController &c) : m_c(c)
    {
        if (m_c.m_busy++ == 0)
            emit m_c.busyChanged();
    }
    ~Busy()
    {
        if (--m_c.m_busy == 0) {
            emit m_c.busyChanged();
            m_c.schedulePendingPages();
        }
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    BWEditorController &m_c;
};

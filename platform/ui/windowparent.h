#pragma once
// Where a window of our own opens: over whatever the user is working in.

class QWidget;

namespace bw::ui {

// The window a new dialog belongs over: the modal window on top while one runs (so the
// dialog is never hidden or blocked behind it), else the application's active window;
// nullptr when there is neither.
QWidget *activeParent();

} // namespace bw::ui

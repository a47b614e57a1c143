#pragma once
// The editor's run, shared by its program and by the test program that starts and
// quits it as a user does: one editor per user, the main window over the run's one
// project, the desktop's requests (open, activate, add pages) through the channel.

#include <QStringList>

#include <functional>

class BWMainWindowController;

namespace bw::app {

// Runs the editor until its window closes and answers the exit status. started, when
// given, is called once the main window shows (before a project given on the command
// line is opened).
int runEditor(int &argc, char **argv, const QStringList &arguments,
              const std::function<void(BWMainWindowController &)> &started = {});

} // namespace bw::app

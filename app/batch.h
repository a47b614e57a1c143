#pragma once
// The program's command line, shared by the publisher and the editor: a call with -o
// publishes a book without the editor (batch mode) and ends with
//   0  every step succeeded,
//   1  publishing failed or no page could be added,
//   2  the command line cannot be run (nothing was changed on disk).

#include <QStringList>

#include <functional>

namespace bw::app {

// Reads the command line: a bad one is told with the usage (2), batch mode runs here, and
// a normal start is handed to normalStart with the arguments (after the program's name).
int runCommandLine(int argc, char **argv, const std::function<int(const QStringList &)> &normalStart);

} // namespace bw::app

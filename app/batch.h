#pragma once
// The program's command line, shared by the publisher and the editor: a call with -o
// publishes a book without the editor (batch mode) and ends with
//   0  every step succeeded,
//   1  publishing failed or no page could be added,
//   2  the command line cannot be run (nothing was changed on disk).

#include <QStringList>

#include <functional>
#include <memory>

class BWCommandMode;
class QCoreApplication;
class QObject;

namespace bw::app {

// What a program with windows adds to a batch run on a display: the application object
// (a QApplication) and the batch window, shown over the run and dropped when it ends.
// The publisher itself links no windows; without these the run is headless.
struct BatchWindows
{
    std::function<std::unique_ptr<QCoreApplication>(int &argc, char **argv)> makeApplication;
    std::function<std::unique_ptr<QObject>(BWCommandMode &mode)> showWindow;
};

// Reads the command line: a bad one is told with the usage (2), batch mode runs here, and
// a normal start is handed to normalStart with the arguments (after the program's name).
// A batch run on a display is handed to normalStart as well when no windows are given:
// the program with windows runs it again and shows the batch window.
int runCommandLine(int argc, char **argv, const std::function<int(const QStringList &)> &normalStart,
                   const BatchWindows *windows = nullptr);

} // namespace bw::app

// The program's entry. Publishing from the command line (-o) runs here, headless; a normal
// start, and a publish on a display (which shows the batch window), become the editor,
// which lives in a program of its own beside this one (bramwick-editor), so that
// publishing does not load the windows, nor the editor's video and web libraries. The
// editor takes over this process: same id, same arguments.
#include "app/batch.h"

#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

int main(int argc, char **argv)
{
    return bw::app::runCommandLine(argc, argv, [argv](const QStringList &) {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            std::fprintf(stderr, "cannot find the program's folder: %s\n", error.message().c_str());
            return 1;
        }
        const std::string editor = (self.parent_path() / "bramwick-editor").string();
        ::execv(editor.c_str(), argv);
        std::fprintf(stderr, "cannot start the editor %s: %s\n", editor.c_str(), std::strerror(errno));
        return 1;
    });
}

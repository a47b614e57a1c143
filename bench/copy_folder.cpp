// Copies a folder as publishing copies the prepared viewer folder (the book folder, the book
// application) and prints what it cost (bench/run-publish).
//
// usage: bw_bench_copy <folder> <new folder>
//
// The copy is removed afterwards. A second copy is timed right after the first: the source is
// then surely in the page cache, as it is when publishing copies the pictures it has just made.
#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: bw_bench_copy <folder> <new folder>\n");
        return 2;
    }
    for (int round = 0; round < 2; ++round) {
        QDir(args[2]).removeRecursively();
        bw::files::FolderCopyFailure failure;
        bw::files::CopyCounts counts;
        QElapsedTimer timer;
        timer.start();
        if (!bw::files::copyFolder(args[1], args[2], &failure, &counts)) {
            std::fprintf(stderr, "cannot copy %s: %s\n", qPrintable(failure.entry), qPrintable(failure.reason));
            return 1;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        std::printf("%d files, %.1f MB in %.3f s (%.0f MB/s), %s\n", int(counts.files), counts.bytes / 1e6, seconds,
                    counts.bytes / 1e6 / seconds,
                    counts.cloned == counts.files ? "cloned by the file system"
                    : counts.cloned == 0          ? "real copies (the file system cannot clone files)"
                                                  : "partly cloned");
    }
    QDir(args[2]).removeRecursively();
    return 0;
}

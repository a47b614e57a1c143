// Converts one video with the in-process converter on the video import's command
// line and prints the wall time and the processor time of all threads, in seconds:
//   bw_bench_convert_video <source> <size WxH> <output.mp4>
#include "import/videofiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <source> <WxH> <output.mp4>\n", argv[0]);
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    QString why;
    const int status = bw::video::convertToMp4(
        nullptr, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
        [] { return false; }, &why);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                       + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("%.3f %.3f\n", double(clock.nsecsElapsed()) / 1e9, cpu);
    if (status != 0)
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(why));
    return status;
}

// Converts one video with the in-process converter on the video import's command
// line and prints the wall time: bw_bench_convert_video <source> <size WxH> <output.mp4>
#include "import/videofiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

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
    const int status = bw::video::convertToMp4(nullptr, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                               QString::fromLocal8Bit(argv[3]), [] { return false; }, &why);
    std::printf("%.3f\n", double(clock.nsecsElapsed()) / 1e9);
    if (status != 0)
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(why));
    return status;
}

/*
 * Gives the tests their surroundings: folders and files below HOME, paths into the source and
 * build trees, child processes, and small PDF and PNG fixtures. The functions keep no state of
 * their own between calls; they share the process environment, which is read anew each time, so a
 * changed HOME moves the folders made afterwards. Failures come back as results, not as test
 * assertions, so the caller has to check them.
 */
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <sys/stat.h>

namespace bw::test {

QString homeFolder()
{
    return qEnvironmentVariable("HOME");
}

QString makeTempFolder(const QString &hint)
{
    // Eight hexadecimal digits of a random UUID keep folders with the same hint apart, for example
    // t-1b9d6bcd.
    const QString path = homeFolder() + QStringLiteral("/tmp/") + hint + QLatin1Char('-')
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(path);
    return path;
}

QString sourcePath(const QString &relative)
{
    return qEnvironmentVariable("BRAMWICK_SOURCE_DIR", QStringLiteral(".")) + QLatin1Char('/') + relative;
}

QString buildPath(const QString &relative)
{
    return qEnvironmentVariable("BRAMWICK_BUILD_DIR", QStringLiteral(".")) + QLatin1Char('/') + relative;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

int runProgram(const QString &program, const QStringList &arguments, QByteArray *output, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    if (!p.waitForStarted(timeoutMs))
        return -1;
    // Starting and finishing each get the full limit, so a call can take nearly twice timeoutMs.
    // The wait after kill() lets the child end before its QProcess is destroyed.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAll();
    // A child that crashed gives -1 too, as its exit code means nothing then.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool makePdf(const QString &path, const QList<QPair<QSizeF, QString>> &pages)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // A size counts from the next page begun, so it is set before begin() or newPage(). With
        // an empty list the painter is not begun and end() answers false.
        writer.setPageSize(QPageSize(pages[i].first, QPageSize::Point));
        if (i == 0) {
            if (!painter.begin(&writer))
                return false;
        } else {
            writer.newPage();
        }
        painter.drawText(QPointF(20, 40), pages[i].second);
    }
    return painter.end();
}

QString screenshotFolder()
{
    return qEnvironmentVariable("BW_SCREENSHOT_DIR");
}

bool saveScreenshot(const QImage &picture, const QString &name)
{
    const QString folder = screenshotFolder();
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    return picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool makePicture(const QString &path, const QSize &size, const QColor &color)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "PNG");
}

FileOnDisk fileOnDisk(const QString &path)
{
    // stat() follows symbolic links, so a link gives its target's numbers.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {quint64(info.st_dev), quint64(info.st_ino), quint64(info.st_nlink)};
}

QByteArray pictureTooLargeToDraw()
{
    QByteArray out;
    // A row of 30000 RGB pixels takes 90001 bytes with its filter byte. Two such rows are sent,
    // but the chunk lengths and checksums are right.
    runProgram(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, zlib, struct\n"
                               "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + "
                               "struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)\n"
                               "w = h = 30000\n"
                               "rows = b''.join(b'\\0' + bytes(w * 3) for _ in range(2))\n"
                               "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack("
                               "'>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(rows)) + "
                               "chunk(b'IEND', b''))\n")},
               &out);
    return out;
}

} // namespace bw::test

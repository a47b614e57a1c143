#pragma once
#include <QString>
#include <QStringList>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <ostream>

// Readable QStrings in assertion messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace bw::test {

// The temporary folder that stands in for the user's home during this test run.
QString homeFolder();

// A fresh, empty folder under the temporary home, removed with it at exit.
QString makeTempFolder(const QString &hint = QStringLiteral("t"));

// Absolute path of a file under the source tree (for fixtures).
QString sourcePath(const QString &relative);

// Absolute path of a file under the build tree (for built tools and the bundle).
QString buildPath(const QString &relative);

// Whole file as bytes; empty when missing.
QByteArray readFile(const QString &path);

// Writes bytes, creating parent folders; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// Runs a program (never through a shell) and answers its exit code, -1 when it
// could not be started or did not end in time; its standard output goes to *output
// when given, its standard error to ours.
int runProgram(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
               int timeoutMs = 60000);

// Writes a real PDF with one page per entry: its size in points and the text drawn on it.
bool makePdf(const QString &path, const QList<QPair<QSizeF, QString>> &pages);

// Saves a picture of a window as <name>.png in the folder BW_SCREENSHOT_DIR names (run by
// hand under Xvfb); nothing when it is not set. False when the picture could not be written.
bool saveScreenshot(const QImage &picture, const QString &name);
// The folder BW_SCREENSHOT_DIR names for pictures of windows; empty when unset.
QString screenshotFolder();

// What each record of a list of shared records says, in list order: for one,
// texts(themes, &BWTheme::name).
template<class List, class Text>
QStringList texts(const List &list, Text text)
{
    QStringList out;
    for (const auto &item : list)
        out << std::invoke(text, *item);
    return out;
}

// A PNG picture whose header promises 30000 by 30000 pixels that are not there: it is
// added as a page, and its drawing fails.
QByteArray pictureTooLargeToDraw();

// Writes a PNG picture of the given pixel size.
bool makePicture(const QString &path, const QSize &size, const QColor &color = Qt::white);

// The file a name names: its file system and its number there, and how many names it has
// (all 0 when there is none). Two names with the same file are hard links to one file.
struct FileOnDisk
{
    quint64 device = 0;
    quint64 inode = 0;
    quint64 names = 0;
    bool sameFile(const FileOnDisk &other) const
    {
        return inode != 0 && device == other.device && inode == other.inode;
    }
};
FileOnDisk fileOnDisk(const QString &path);

} // namespace bw::test

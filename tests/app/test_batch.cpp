// The program run from the command line, as a user runs it: a book published end to
// end from a generated PDF and a picture, then checked with xmllint, unzip and
// headless Chromium; and the calls that must change nothing on disk.
#include "platform/bundle.h"
#include "platform/paths.h"
#include "publishing/bookfolder.h"

#include "libs/lockedpdf.h"
#include "support/minipdf.h"
#include "support/testenv.h"
#include "publishing/userfolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bw;
using namespace bw::test;

namespace {

struct ProgramRun
{
    int status = -1;
    QString out;
    QString err;
};

ProgramRun bramwick(const QStringList &arguments,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(buildPath(QStringLiteral("bin/bramwick")), arguments);
    ProgramRun run;
    if (!p.waitForStarted(30000) || !p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// The sample book's sources, written by the sample script: a PDF with text, three
// portrait pages and a wide spread, a web link, a page link and an outline, and a picture.
QString writeSamples(const QString &folder)
{
    QByteArray out;
    EXPECT_EQ(
        runProgram(QStringLiteral("python3"), {sourcePath(QStringLiteral("samples/make_sample.py")), folder}, &out), 0);
    return folder;
}

} // namespace

TEST(Batch, PublishesABookEndToEnd)
{
    const QString folder = makeTempFolder(QStringLiteral("batch"));
    writeSamples(folder);
    const QString pdf = folder + QStringLiteral("/sample.pdf");
    const QString png = folder + QStringLiteral("/cover.png");
    const QString book = folder + QStringLiteral("/out/My Book");

    const ProgramRun run =
        bramwick({QStringLiteral("-o"), book, pdf, png, QStringLiteral("-t"), QStringLiteral("Title")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), book + QStringLiteral("/index.html"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("] Create zip"))) << "one line per status: " << run.err.toStdString();

    for (const char *name : {"index.html", "main.swf", "content/medium", "WebSearch/page0001.html",
                             "WebSearch/page0007.html", "WebSearch/summary.html", "offline/My Book.zip",
                             "offline/My Book.exe", "offline/My Book.app/Contents/Resources/template/index.html"})
        EXPECT_TRUE(QFileInfo::exists(book + QLatin1Char('/') + QLatin1String(name))) << name;
    for (const char *name : {"fmain.swf", "smain.swf", "index.htmlbak"})
        EXPECT_FALSE(QFileInfo::exists(book + QLatin1Char('/') + QLatin1String(name))) << name;
    for (QDirIterator it(book + QStringLiteral("/data"), {QStringLiteral("*.xml")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString xml = it.next();
        EXPECT_EQ(runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xml}), 0) << xml.toStdString();
    }
    // The download links name the offline files by the book's file name.
    const QByteArray bookinfo = readFile(book + QStringLiteral("/data/bookinfo.xml"));
    EXPECT_FALSE(bookinfo.contains("offline/Title.")) << bookinfo.left(300).constData();

    // The self-running book: the player, our zip, the player's length.
    const QByteArray exe = readFile(book + QStringLiteral("/offline/My Book.exe"));
    const QByteArray zip = readFile(book + QStringLiteral("/offline/My Book.zip"));
    const QByteArray player = readFile(Bundle::resourcePath(QStringLiteral("Rastelon.exe")));
    ASSERT_FALSE(player.isEmpty());
    EXPECT_TRUE(exe.startsWith(player));
    EXPECT_EQ(exe.mid(player.size(), zip.size()), zip);
    EXPECT_EQ(exe.right(10), QString::number(player.size()).rightJustified(10, QLatin1Char('0')).toLatin1());
    QByteArray listing;
    ASSERT_EQ(runProgram(QStringLiteral("unzip"),
                         {QStringLiteral("-Z1"), book + QStringLiteral("/offline/My Book.zip")}, &listing),
              0);
    const QStringList entries = QString::fromUtf8(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(entries.contains(QStringLiteral("index.html")));
    EXPECT_TRUE(entries.contains(QStringLiteral("main.swf")));
    EXPECT_FALSE(entries.contains(QStringLiteral("offline/My Book.zip")));

    // The book and its web search page open in a browser.
    QByteArray out;
    EXPECT_EQ(runProgram(QStringLiteral("node"),
                         {sourcePath(QStringLiteral("tests/app/open_book.mjs")), book, QStringLiteral("The Chart"),
                          QStringLiteral("tides")},
                         &out, 120000),
              0)
        << out.constData();

    // The book application starts from its own folder once the book has moved.
    {
        QLockFile ports(QDir::tempPath() + QStringLiteral("/bramwick-book-player-ports.lock"));
        ASSERT_TRUE(ports.lock());
        const QString moved = folder + QStringLiteral("/elsewhere/My Book");
        QDir().mkpath(QFileInfo(moved).absolutePath());
        ASSERT_TRUE(QDir().rename(book, moved));
        QProcess player;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("BRAMWICK_PLAYER_QUIT_AFTER_MS"), QStringLiteral("300"));
        player.setProcessEnvironment(environment);
        player.setWorkingDirectory(folder);
        player.start(moved + QStringLiteral("/offline/My Book.app/Contents/MacOS/BramwickPlayer"), {});
        ASSERT_TRUE(player.waitForStarted(30000));
        if (!player.waitForFinished(180000))
            player.kill();
        const QString said = QString::fromUtf8(player.readAllStandardOutput());
        EXPECT_TRUE(said.contains(QStringLiteral("title: Title\n"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("loaded: 1"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("address: http://127.0.0.1:"))) << said.toStdString();
        ASSERT_TRUE(QDir().rename(moved, book));
    }

    // A photo of the user's put into the book's data folder keeps the whole book as it is.
    writeFile(book + QStringLiteral("/data/myphoto.jpg"), "mine");
    const auto published = folderSnapshot(book);
    const ProgramRun refused = bramwick({QStringLiteral("-o"), book, png});
    EXPECT_EQ(refused.status, 2) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("holds data/myphoto.jpg"))) << refused.err.toStdString();
    EXPECT_EQ(folderSnapshot(book), published);

    // Without it, a second run replaces the published book, also one a file of was removed.
    QFile::remove(book + QStringLiteral("/data/myphoto.jpg"));
    ASSERT_TRUE(QFile::remove(book + QStringLiteral("/data/search.xml")));
    ASSERT_EQ(bramwick({QStringLiteral("-o"), book, png}).status, 0);
    EXPECT_TRUE(QFileInfo::exists(book + QStringLiteral("/data/search.xml")));
    EXPECT_FALSE(QFileInfo::exists(book + QStringLiteral("/content/pages/page2.jpg"))) << "the pages of the PDF";
}

TEST(Batch, CallsThatCannotRunChangeNothing)
{
    const QString folder = makeTempFolder(QStringLiteral("batch-bad"));
    const QString png = folder + QStringLiteral("/b.png");
    makePicture(png, QSize(30, 40));
    writeFile(folder + QStringLiteral("/notes.txt"), "mine");
    writeFile(folder + QStringLiteral("/keep/thesis.txt"), "years of work");
    // An unsaved untitled book: a refused call must not touch it.
    const QString untitled = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                             + QStringLiteral("/Bramwick/Untitle Project");
    const QStringList untitledFiles{QStringLiteral("assets/cover.png"), QStringLiteral("template/index.html"),
                                    QStringLiteral("project.config")};
    for (const QString &file : untitledFiles)
        writeFile(untitled + QLatin1Char('/') + file, "unsaved");
    struct Case
    {
        QStringList arguments;
        QString message;
    };
    const QString missing = folder + QStringLiteral("/missing.pdf");
    const Case cases[] = {
        {{QStringLiteral("-o"), folder + QStringLiteral("/Book"), missing},
         QStringLiteral("source file %1 is not exist!").arg(missing)},
        {{QStringLiteral("-o"), folder + QStringLiteral("/Book"), folder + QStringLiteral("/notes.txt")},
         QStringLiteral("source file %1 is not PDF!").arg(folder + QStringLiteral("/notes.txt"))},
        {{png, QStringLiteral("-o")}, QStringLiteral("output folder not found")},
        {{QStringLiteral("-o"), folder + QStringLiteral("/keep"), png},
         QStringLiteral("holds thesis.txt, which is not part of a published book")},
        {{QStringLiteral("-o"), QStringLiteral("/"), png}, QStringLiteral("cannot be the name of a book folder")},
        {{QStringLiteral("-o"), QDir::homePath(), png}, QStringLiteral("it is left as it is")},
    };
    for (const Case &c : cases) {
        const ProgramRun run = bramwick(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments.join(QLatin1Char(' ')).toStdString() << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    EXPECT_EQ(readFile(folder + QStringLiteral("/keep/thesis.txt")), QByteArray("years of work"));

    // Folders that hold something of the user's at any depth stay byte for byte.
    for (const UserFolderCase &c : userFolderCases(QStringLiteral("Book"))) {
        const QString book = folder + QStringLiteral("/users/") + QLatin1String(c.what) + QStringLiteral("/Book");
        ASSERT_TRUE(makeCaseFolder(book, c)) << c.what;
        const auto before = folderSnapshot(book);
        const ProgramRun run = bramwick({QStringLiteral("-o"), book, png});
        EXPECT_EQ(run.status, 2) << c.what << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("holds %1, which ").arg(c.named))) << c.what << "\n"
                                                                                       << run.err.toStdString();
        EXPECT_EQ(folderSnapshot(book), before) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Book")));
    for (const QString &file : untitledFiles)
        EXPECT_EQ(readFile(untitled + QLatin1Char('/') + file), QByteArray("unsaved")) << file.toStdString();

    // A failing step: a bundle without the Windows player.
    const QString bundle = folder + QStringLiteral("/bundle");
    QByteArray ignored;
    ASSERT_EQ(runProgram(QStringLiteral("cp"), {QStringLiteral("-R"), Bundle::folder(), bundle}, &ignored), 0);
    QFile::remove(bundle + QStringLiteral("/Rastelon.exe"));
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRAMWICK_BUNDLE"), bundle);
    const ProgramRun failed = bramwick({QStringLiteral("-o"), folder + QStringLiteral("/Book"), png}, environment);
    EXPECT_EQ(failed.status, 1) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains(QStringLiteral("Rastelon.exe"))) << failed.err.toStdString();
}

TEST(Batch, SourcesThatGiveNoPageAreNamedWithTheirReason)
{
    const QString folder = makeTempFolder(QStringLiteral("batch-sources"));
    const QString good = folder + QStringLiteral("/good.png");
    makePicture(good, QSize(40, 30));
    const QString locked = folder + QStringLiteral("/locked.pdf");
    writeFile(locked, makeLockedPdf(QStringLiteral("secret"), 600, 800, Qt::red, Qt::blue));
    const QByteArray whole = makeMiniPdf({{600, 800}});
    const QString truncated = folder + QStringLiteral("/truncated.pdf");
    writeFile(truncated, whole.left(whole.size() / 3));
    const QString notPicture = folder + QStringLiteral("/holiday.jpg");
    writeFile(notPicture, "these are words, not a picture");
    const QStringList reasons{QStringLiteral("Skipped %1: the PDF needs a password to be opened.").arg(locked),
                              QStringLiteral("Skipped %1: the PDF is damaged or is no PDF.").arg(truncated),
                              QStringLiteral("Skipped %1: not a picture in a known format.").arg(notPicture)};
    struct Case
    {
        const char *name;
        QStringList sources;
        int status;
    };
    const Case cases[] = {
        {"one good source among bad ones", {locked, good, truncated, notPicture}, 0},
        {"only bad sources", {locked, truncated, notPicture}, 1},
    };
    for (const Case &c : cases) {
        const QString book = folder + QLatin1Char('/') + QLatin1String(c.name);
        const ProgramRun run = bramwick(QStringList{QStringLiteral("-o"), book} + c.sources);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err.toStdString();
        const QStringList lines = run.err.split(QLatin1Char('\n'));
        for (const QString &reason : reasons)
            EXPECT_EQ(lines.count(reason), 1) << c.name << ": " << reason.toStdString() << "\n"
                                              << run.err.toStdString();
        EXPECT_EQ(QFileInfo::exists(book + QStringLiteral("/index.html")), c.status == 0) << c.name;
    }
}

namespace {

// Runs the program with arguments given as bytes, as a system hands them over (Qt's own
// process class passes only text); answers its status, its standard output as bytes and
// its standard error.
ProgramRun bramwickNative(const QList<QByteArray> &arguments, QByteArray *out)
{
    QStringList hex{QStringLiteral("-c"),
                    QStringLiteral("import subprocess, sys\n"
                                   "r = subprocess.run([bytes.fromhex(a) for a in sys.argv[1:]], capture_output=True)\n"
                                   "sys.stdout.write(r.stdout.hex() + '\\n' + r.stderr.decode('utf-8', 'replace'))\n"
                                   "sys.exit(r.returncode)\n")};
    hex << QString::fromLatin1(QFile::encodeName(buildPath(QStringLiteral("bin/bramwick"))).toHex());
    for (const QByteArray &argument : arguments)
        hex << QString::fromLatin1(argument.toHex());
    QByteArray output;
    ProgramRun run;
    run.status = runProgram(QStringLiteral("/usr/bin/python3"), hex, &output, 300000);
    const qsizetype end = output.indexOf('\n');
    *out = QByteArray::fromHex(output.left(end));
    run.err = QString::fromUtf8(output.mid(end + 1));
    return run;
}

bool existsNative(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0;
}

} // namespace

TEST(Batch, NamesThatAreNotTextAreTakenAsTheSystemGivesThem)
{
    const QByteArray folder = QFile::encodeName(makeTempFolder(QStringLiteral("batch-bytes")));
    // A source named with the bytes FF FE, which are no UTF-8.
    const QByteArray source = folder + "/\xff\xfe.png";
    ASSERT_TRUE(makePicture(QFile::decodeName(folder) + QStringLiteral("/plain.png"), QSize(40, 30), Qt::red));
    ASSERT_EQ(::rename((folder + "/plain.png").constData(), source.constData()), 0);
    struct Case
    {
        const char *name;
        QByteArray parent; // made inside folder
        QByteArray book;
    };
    const Case cases[] = {
        {"a book name that is not text", "/one", "Book\xfe"},
        {"a parent folder whose name is not text", "/two\xfe", "Book"},
        {"both", "/three\xfe", "B\xff\xfe"},
    };
    for (const Case &c : cases) {
        const QByteArray parent = folder + c.parent;
        ASSERT_EQ(::mkdir(parent.constData(), 0755), 0);
        const QByteArray book = parent + '/' + c.book;
        for (const int run : {1, 2}) { // the second replaces the first
            QByteArray out;
            const ProgramRun result = bramwickNative({"-o", book, source}, &out);
            ASSERT_EQ(result.status, 0) << c.name << " run " << run << "\n" << result.err.toStdString();
            EXPECT_EQ(out, book + "/index.html\n") << c.name;
            EXPECT_TRUE(existsNative(book + "/index.html")) << c.name;
            EXPECT_TRUE(existsNative(book + "/content/pages/page1.jpg")) << c.name;
            // Nothing is left under the name with U+FFFD in place of the bytes.
            EXPECT_FALSE(existsNative(parent + '/' + QFile::encodeName(QFile::decodeName(c.book)))
                         && !bw::paths::isDecodable(c.book))
                << c.name;
        }
        // A file of the user's in it makes the next call refuse, naming it.
        const QByteArray mine = book + "/mine\xff.txt";
        const int fd = ::open(mine.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        QByteArray out;
        const ProgramRun refused = bramwickNative({"-o", book, source}, &out);
        EXPECT_EQ(refused.status, 2) << c.name << "\n" << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("holds mine"))) << refused.err.toStdString();
        EXPECT_TRUE(existsNative(mine));
        // Names Qt's clean-up of the test folder can reach.
        ::unlink(mine.constData());
        ::rename(book.constData(), (parent + "/book").constData());
        ::rename(parent.constData(), (folder + "/parent-" + QByteArray::number(&c - cases)).constData());
    }
    ::rename(source.constData(), (folder + "/source.png").constData());
}

namespace {

// The entries beside the book folder book other than the book itself (hidden ones too).
QStringList besideBook(const QString &book)
{
    QStringList entries = QDir(QFileInfo(book).absolutePath())
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeAll(QFileInfo(book).fileName());
    return entries;
}

// Whether book is a whole published book: its record is there, every file it names is there
// as recorded, and nothing else is.
bool isWholeBook(const QString &book)
{
    const QByteArray record = readFile(book + QLatin1Char('/') + QLatin1String(publish::kManifestName));
    if (record.isEmpty() || !publish::foreignBookEntry(book).isEmpty())
        return false;
    for (const QByteArray &line : record.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4 && fields[0] == "f"
            && QFileInfo(book + QLatin1Char('/') + QString::fromUtf8(QByteArray::fromPercentEncoding(fields[3]))).size()
                   != fields[1].toLongLong())
            return false;
    }
    return true;
}

// The state of a process: the third field of /proc/<pid>/stat ('T' once stopped), 0 when gone.
char processState(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end < 0 || end + 2 >= stat.size() ? 0 : stat.at(end + 2);
}

// A small file system of its own (tmpfs) at folder; false when it cannot be mounted here.
bool mountSmallDisk(const QString &folder, const QString &size)
{
    QByteArray out;
    return runProgram(QStringLiteral("mount"),
                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                       QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder},
                      &out)
           == 0;
}

// Two pictures in folder: a small one (good.png) for an earlier book and a larger one
// (more.png) for a second page of the next.
struct TwoPictures
{
    explicit TwoPictures(const QString &folder)
        : good(folder + QStringLiteral("/good.png")), more(folder + QStringLiteral("/more.png"))
    {
        EXPECT_TRUE(makePicture(good, QSize(40, 30), Qt::red));
        EXPECT_TRUE(makePicture(more, QSize(600, 800), Qt::blue));
    }
    QString good;
    QString more;
};

} // namespace

TEST(Batch, AFailedPublishLeavesTheEarlierBookAsItWas)
{
    const QString folder = makeTempFolder(QStringLiteral("batch-failed"));
    const auto [good, more] = TwoPictures(folder);
    const QString huge = folder + QStringLiteral("/huge.png");
    ASSERT_TRUE(writeFile(huge, pictureTooLargeToDraw()));

    // A picture too large to draw.
    const QString book = folder + QStringLiteral("/out/Book");
    ASSERT_EQ(bramwick({QStringLiteral("-o"), book, good}).status, 0);
    const auto earlier = folderSnapshot(book);
    const ProgramRun drawn = bramwick({QStringLiteral("-o"), book, good, huge});
    EXPECT_EQ(drawn.status, 1) << drawn.err.toStdString();
    EXPECT_TRUE(drawn.err.contains(huge)) << drawn.err.toStdString();
    EXPECT_EQ(folderSnapshot(book), earlier);
    EXPECT_EQ(besideBook(book), QStringList());

    // A disk too small for a second book: the run fails naming the system's reason, the earlier
    // book stays, and nothing is left beside it. A read-only one is found before any page is drawn.
    const QString disk = folder + QStringLiteral("/disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    if (!mountSmallDisk(disk, QStringLiteral("64m")))
        GTEST_SKIP() << "a tmpfs cannot be mounted here (the tests need root for it)";
    const auto unmount = qScopeGuard([&disk] { runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), disk}); });
    const QString small = disk + QStringLiteral("/Book");
    ASSERT_EQ(bramwick({QStringLiteral("-o"), small, good}).status, 0);
    const auto onDisk = folderSnapshot(small);
    QByteArray used;
    ASSERT_EQ(runProgram(QStringLiteral("df"), {QStringLiteral("--output=used"), QStringLiteral("-k"), disk}, &used),
              0);
    const qint64 usedKiB =
        QString::fromLatin1(used).split(QLatin1Char('\n'), Qt::SkipEmptyParts).last().trimmed().toLongLong();
    ASSERT_GT(usedKiB, 0);
    // Room for half a book more.
    ASSERT_EQ(runProgram(QStringLiteral("mount"),
                         {QStringLiteral("-o"), QStringLiteral("remount,size=%1k").arg(usedKiB + usedKiB / 2), disk}),
              0);
    const ProgramRun full = bramwick({QStringLiteral("-o"), small, good, more});
    EXPECT_EQ(full.status, 1) << full.err.toStdString();
    EXPECT_TRUE(full.err.contains(QStringLiteral("No space left on device"))) << full.err.toStdString();
    EXPECT_EQ(folderSnapshot(small), onDisk);
    EXPECT_EQ(besideBook(small), QStringList());

    ASSERT_EQ(runProgram(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), disk}), 0);
    const ProgramRun readOnly = bramwick({QStringLiteral("-o"), small, good});
    EXPECT_EQ(readOnly.status, 1) << readOnly.err.toStdString();
    EXPECT_TRUE(readOnly.err.contains(QStringLiteral("Cannot write in %1: Read-only file system").arg(disk)))
        << readOnly.err.toStdString();
    EXPECT_FALSE(readOnly.err.contains(QStringLiteral("Processing page"))) << "found before any page is drawn";
    EXPECT_EQ(folderSnapshot(small), onDisk);
}

TEST(Batch, AKilledPublishLeavesTheEarlierBookOrTheWholeNewOne)
{
    const QString folder = makeTempFolder(QStringLiteral("batch-killed"));
    const auto [good, more] = TwoPictures(folder);
    const QString book = folder + QStringLiteral("/out/Book");
    const QString parent = folder + QStringLiteral("/out");

    struct Point
    {
        const char *where; // the stop point the run halts at, or "" to kill it as its zip appears
        bool replaced;     // whether the new book is in place by then
    };
    const Point points[] = {
        {"open", false}, {"", false}, {"commit", false}, {"record", false}, {"swapped", true},
    };
    for (const Point &point : points) {
        SCOPED_TRACE(*point.where ? point.where : "as the zip is written");
        ASSERT_EQ(bramwick({QStringLiteral("-o"), book, good}).status, 0);
        const auto earlier = folderSnapshot(book);

        QProcess run;
        auto environment = QProcessEnvironment::systemEnvironment();
        if (*point.where)
            environment.insert(QStringLiteral("BW_TEST_STOP_AT"), QLatin1String(point.where));
        run.setProcessEnvironment(environment);
        run.start(buildPath(QStringLiteral("bin/bramwick")), {QStringLiteral("-o"), book, good, more});
        ASSERT_TRUE(run.waitForStarted(30000));
        const qint64 pid = run.processId();
        // Waits for the moment: the run stopped at its point, or its zip begun in its work folder.
        const auto reached = [&] {
            if (*point.where)
                return processState(pid) == 'T';
            for (const QString &entry : besideBook(book))
                if (QFileInfo::exists(parent + QLatin1Char('/') + entry + QStringLiteral("/Book/offline")))
                    return true;
            return false;
        };
        bool atPoint = false;
        while (!(atPoint = reached()) && !run.waitForFinished(10)) {}
        ::kill(pid_t(pid), SIGKILL);
        run.waitForFinished(60000);
        if (*point.where) {
            ASSERT_TRUE(atPoint) << "the run ended without reaching its point: "
                                 << run.readAllStandardError().constData();
        }
        if (!atPoint) {
            // The run was done before its zip could be seen: it must have put the whole new book in place.
            EXPECT_TRUE(isWholeBook(book));
        } else if (point.replaced) {
            EXPECT_TRUE(isWholeBook(book));
            EXPECT_TRUE(QFileInfo::exists(book + QStringLiteral("/content/pages/page2.jpg")));
        } else {
            EXPECT_EQ(folderSnapshot(book), earlier) << "the earlier book, byte for byte";
        }
        if (atPoint) {
            EXPECT_FALSE(besideBook(book).isEmpty()) << "the killed run's work folder";
        }
        // The next run clears what the killed one left.
        ASSERT_EQ(bramwick({QStringLiteral("-o"), book, good}).status, 0);
        EXPECT_EQ(besideBook(book), QStringList());
        EXPECT_TRUE(isWholeBook(book));
    }
}

TEST(Batch, AnUnreadableFolderInTheEarlierBookRefuses)
{
    // Root reads every folder: the run goes as an unprivileged user.
    char made[] = "/tmp/bw-unreadable-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const QString folder = QString::fromLocal8Bit(made);
    const auto cleanUp = qScopeGuard([&folder] { QDir(folder).removeRecursively(); });
    ASSERT_EQ(::chmod(made, 0755), 0);
    const QString good = folder + QStringLiteral("/good.png");
    ASSERT_TRUE(makePicture(good, QSize(40, 30), Qt::red));
    const QString book = folder + QStringLiteral("/out/Book");
    ASSERT_EQ(bramwick({QStringLiteral("-o"), book, good}).status, 0);
    const QString languages = book + QStringLiteral("/data/languages");
    ASSERT_TRUE(writeFile(languages + QStringLiteral("/photo.jpg"), "the user's photo"));
    QByteArray out;
    const QString home = folder + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    if (runProgram(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), folder}, &out) != 0
        || runProgram(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                       QStringLiteral("--clear-groups"), QStringLiteral("true")},
                      &out)
               != 0)
        GTEST_SKIP() << "no unprivileged user to run as (chown or setpriv failed)";
    ASSERT_EQ(::chmod(QFile::encodeName(languages).constData(), 0), 0);
    const auto before = folderSnapshot(book);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("setpriv"),
              {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
               buildPath(QStringLiteral("bin/bramwick")), QStringLiteral("-o"), book, good});
    ASSERT_TRUE(run.waitForFinished(300000));
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    EXPECT_EQ(run.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("holds data/languages, which cannot be read (Permission denied)")))
        << err.toStdString();
    EXPECT_EQ(folderSnapshot(book), before);
    EXPECT_EQ(besideBook(book), QStringList());
    ::chmod(QFile::encodeName(languages).constData(), 0755);
}

// The publisher runs where no desktop is installed: it needs no windows library, and the
// editor program (which shows the batch window on a display) does.
TEST(Program, ThePublisherLinksNoWindows)
{
    const auto needed = [](const QString &program) {
        QByteArray out;
        EXPECT_EQ(runProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), buildPath(program)}, &out), 0);
        return QString::fromLatin1(out);
    };
    EXPECT_FALSE(needed(QStringLiteral("bin/bramwick")).contains(QStringLiteral("libQt6Widgets")));
    EXPECT_TRUE(needed(QStringLiteral("bin/bramwick-editor")).contains(QStringLiteral("libQt6Widgets")));
}

// The files of a published book: each appears whole under its name or not at all, and a
// copy is the same bytes with the same permissions.
#include "platform/files.h"

#include "support/failingcopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace bw;

namespace {

// A file that cannot be opened yields "<unreadable>" instead of an empty array, so a comparison
// tells a missing file from an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Existing content is truncated. The ASSERT macros return from this helper only, so a calling test
// still runs on after a failure here. The file is flushed and closed when the local QFile goes out
// of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Hidden names are listed so that a leftover temporary file with a leading dot changes the result.
// QDir::System is not asked for, and so Qt leaves out dangling links and sockets; tests that need
// those look at them directly. Sorting by name lets the lists be compared as they are.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes a file in three pieces and looks at the folder before and after the commit. Until then
// the old bytes must stay readable under the name, with the new ones gathered in a separate file.
TEST(ReplacingFileTest, TheOldFileStaysUntilTheNewOneIsCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.exe"));
    const QString part = dir.filePath(QStringLiteral("part"));
    writeFile(path, "old");
    writeFile(part, QByteArray(3 << 20, 'z')); // larger than one piece of a hand-made copy
    {
        // The inner scope destroys the writer before the final checks, so they also see what its
        // destructor does after a successful commit.
        files::ReplacingFile out(path);
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("head"));
        qint64 copied = 0;
        ASSERT_TRUE(out.append(part, &copied));
        // The count covers the appended file alone: 3 << 20 is 3145728, without the four bytes of
        // "head" written before it.
        EXPECT_EQ(copied, 3 << 20);
        ASSERT_TRUE(out.write("tail"));
        EXPECT_EQ(readAll(path), QByteArray("old"));
        // Three entries: book.exe, part and the file still being written.
        EXPECT_EQ(entriesOf(dir.path()).size(), 3); // the temporary file beside it
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(readAll(path), QByteArray("head") + QByteArray(3 << 20, 'z') + "tail");
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("book.exe"), QStringLiteral("part")}));
    // Only two bits are compared: others may read, and the owner has no execute bit. The umask is
    // not set in this test, so it needs one that leaves others their read bit, such as 022.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOwner),
              QFileDevice::ReadOther); // an ordinary file, not the private one of a temporary name
}

// Covers both ways of not finishing: leaving the scope without a commit, and a commit after a
// failed step. The checks on the folder come after both, so a trace left by either shows.
TEST(ReplacingFileTest, AFailedOrAbandonedWriteLeavesTheOldFileAndNoTrace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.xml"));
    writeFile(path, "old");
    {
        files::ReplacingFile out(path);
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("new"));
        // destroyed without commit, as when the run is cancelled
    }
    {
        files::ReplacingFile out(path);
        ASSERT_TRUE(out.open());
        // The failure sticks to the writer: the later commit is refused although it did not fail
        // itself, and errorString() still names the file that could not be appended. Callers can
        // therefore put off the check until the commit.
        EXPECT_FALSE(out.append(dir.filePath(QStringLiteral("missing"))));
        EXPECT_FALSE(out.commit());
        EXPECT_TRUE(out.errorString().contains(QStringLiteral("missing")));
    }
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("pages.xml")});

    QString why;
    // The parent folders do not exist and are not created; the call fails and fills in the reason.
    EXPECT_FALSE(files::writeReplacing(dir.filePath(QStringLiteral("no/folder/file")), "x", &why));
    EXPECT_FALSE(why.isEmpty());
    // The reason is optional. The same one-call form succeeds here, showing that the abandoned
    // attempts above did not block the name.
    EXPECT_TRUE(files::writeReplacing(path, "new"));
    EXPECT_EQ(readAll(path), QByteArray("new"));
}

// With umask 022 an ordinary new file gets 0666 & ~022 = 0644. The same is expected of a finished
// file and of the empty one made for another writer.
TEST(ReplacingFileTest, NewFilesGetTheUmasksPermissions)
{
    QTemporaryDir dir;
    // The umask belongs to the whole process, so the old value is kept and put back at the end for
    // the tests that follow.
    const mode_t previous = ::umask(022);
    // Qt reports the rights of the owner and those of the user running the program as separate
    // flags. Both sets must be listed, as the whole value is compared.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                          | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(files::writeReplacing(dir.filePath(QStringLiteral("data.xml")), "<x/>"));
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("data.xml"))).permissions(), readable);

    // A file for a writer that names its output itself: empty, hidden, beside its place.
    QString why;
    // The result is the path of a file that already exists, and an empty string means failure. The
    // name is built as ".clip.mp4.", a varying part, then the suffix, so a writer that picks its
    // format by extension still sees ".mp4".
    const QString made = files::createBeside(dir.filePath(QStringLiteral("clip.mp4")), QStringLiteral(".mp4"), &why);
    ASSERT_FALSE(made.isEmpty()) << why.toStdString();
    EXPECT_EQ(QFileInfo(made).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(made).fileName().startsWith(QStringLiteral(".clip.mp4.")));
    EXPECT_TRUE(made.endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(QFileInfo(made).size(), 0);
    EXPECT_EQ(QFileInfo(made).permissions(), readable);
    // The first file still holds its name, so a second request for the same place must come up
    // with another one.
    EXPECT_NE(files::createBeside(dir.filePath(QStringLiteral("clip.mp4")), QStringLiteral(".mp4")), made);
    EXPECT_TRUE(files::createBeside(dir.filePath(QStringLiteral("missing/clip.mp4")), {}, &why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
    ::umask(previous);
}

// Runs three source modes through both targets, then tries the refusals: a taken name, a missing
// source and a folder as source.
TEST(CopyFileTest, CopiesBytesWithTheUmasksPermissionsWhetherNewOrReplacing)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("player"));
    // The pattern i * 7 passes through all 256 byte values before it repeats, zero bytes included,
    // so a copy that treated the data as text or stopped at a zero would differ.
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i * 7));
    writeFile(from, bytes);
    const mode_t previous = ::umask(022);
    // A private source gives a copy others can read; a program stays a program; a replaced
    // file's own mode goes with it.
    struct Case
    {
        // The source's mode counts only for whether it can be executed; its read and write bits
        // for group and others do not carry over to the copy.
        QFileDevice::Permissions source;
        QFileDevice::Permissions copy;
    };
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    const auto readable = rw | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto runnable =
        readable | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // With umask 022 these are 0600 to 0644, 0740 to 0755 and 0444 to 0644. In the second, execute
    // for the owner alone becomes execute for everyone; in the third, a read-only source gives a
    // copy its owner can write.
    const Case cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, readable},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup, runnable},
        {QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, readable},
    };
    // Runs on across both targets, so the copies are copy0 to copy5 and the New cases never meet a
    // name already taken.
    int k = 0;
    for (const auto target : {files::CopyTarget::New, files::CopyTarget::Replacing}) {
        for (const Case &c : cases) {
            // Set afresh for each case, because the last one leaves the source read-only when the
            // second target begins.
            ASSERT_TRUE(QFile::setPermissions(from, c.source));
            const QString to = dir.filePath(QStringLiteral("copy%1").arg(k++));
            if (target == files::CopyTarget::Replacing) {
                writeFile(to, "an earlier copy");
                // The earlier copy is made 0600, unlike any expected result, so a mode kept from
                // the replaced file would fail the comparison below.
                ASSERT_TRUE(QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            }
            QString why;
            ASSERT_TRUE(files::copyFile(from, to, &why, {.target = target})) << why.toStdString();
            EXPECT_EQ(readAll(to), bytes);
            // k has already been raised when it is printed: a failure showing 3 is about copy2.
            EXPECT_EQ(QFileInfo(to).permissions(), c.copy) << k;
        }
    }
    ::umask(previous);
    // Seven entries: the source "player" and six copies, two targets times three cases.
    EXPECT_EQ(entriesOf(dir.path()).size(), 7) << "no temporary file is left";

    const QString to = dir.filePath(QStringLiteral("copy"));
    // Without options the target must be a new name. The file is then overwritten with other
    // bytes, so that a refused second copy can be told from one that went through.
    ASSERT_TRUE(files::copyFile(from, to));
    writeFile(to, "mine");
    QString why;
    EXPECT_FALSE(files::copyFile(from, to, &why)) << "a new copy never replaces";
    EXPECT_EQ(readAll(to), QByteArray("mine"));
    // A failed copy must not leave an empty file under the target name either, which is why each
    // refusal is followed by a look for it.
    EXPECT_FALSE(files::copyFile(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("c2")), &why));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c2"))));
    EXPECT_FALSE(files::copyFile(dir.path(), dir.filePath(QStringLiteral("c3")), &why)); // a folder is no file
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c3"))));
}

// Sets a time far from the present with a fraction that is not a round number, so neither the time
// of copying nor a value cut to whole seconds, milliseconds or microseconds could pass.
TEST(CopyFileTest, ACopyThatKeepsItsSourcesTimeCarriesItToTheNanosecond)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("song.mp3"));
    writeFile(from, "a song");
    // The first element is the access time, left alone by UTIME_OMIT; the second is the
    // modification time, in seconds and nanoseconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0), 0);
    // A failed stat gives a zero time, which cannot equal the expected one, so a missing copy
    // fails the checks below.
    const auto modified = [](const QString &path) {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mtim : timespec{};
    };
    for (const auto target : {files::CopyTarget::New, files::CopyTarget::Replacing}) {
        const QString to =
            dir.filePath(target == files::CopyTarget::New ? QStringLiteral("new.mp3") : QStringLiteral("replaced.mp3"));
        // The replaced file has a recent time of its own, which must give way to the source's.
        if (target == files::CopyTarget::Replacing)
            writeFile(to, "older");
        ASSERT_TRUE(files::copyFile(from, to, nullptr, {.target = target, .keepModified = true}));
        EXPECT_EQ(modified(to).tv_sec, 1700000000);
        EXPECT_EQ(modified(to).tv_nsec, 123456789);
        EXPECT_EQ(readAll(to), QByteArray("a song"));
    }
}

// Builds a tree with an empty folder, a hidden file, a program, a link to a folder and a link to
// nothing, since each of these is easily lost by a copy that walks plain files only.
TEST(CopyFolderTest, CopiesTheWholeTreeLinksAsLinksAndAppearsOnlyWhenComplete)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("book"));
    ASSERT_TRUE(QDir().mkpath(from + QStringLiteral("/files/pages/empty")));
    writeFile(from + QStringLiteral("/index.html"), "index");
    writeFile(from + QStringLiteral("/.hidden"), "hidden");
    writeFile(from + QStringLiteral("/files/pages/1.jpg"), QByteArray(200000, 'p'));
    writeFile(from + QStringLiteral("/run"), "#!/bin/sh\n");
    ASSERT_TRUE(QFile::setPermissions(from + QStringLiteral("/run"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Both links hold relative text. The first is resolved from the folder it lies in, so it
    // points into whichever tree contains it.
    ASSERT_TRUE(QFile::link(QStringLiteral("files/pages"), from + QStringLiteral("/pages")));
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), from + QStringLiteral("/dangling")));

    const QString to = dir.filePath(QStringLiteral("copy"));
    files::FolderCopyFailure failure;
    ASSERT_TRUE(files::copyFolder(from + QLatin1Char('/'), to, &failure)); // a trailing "/" changes nothing
    // The dangling link is missing from both of these lists, so it gets a check of its own further
    // down.
    EXPECT_EQ(entriesOf(to), entriesOf(from));
    EXPECT_EQ(readAll(to + QStringLiteral("/.hidden")), QByteArray("hidden"));
    EXPECT_EQ(readAll(to + QStringLiteral("/files/pages/1.jpg")), QByteArray(200000, 'p'));
    EXPECT_TRUE(QFileInfo(to + QStringLiteral("/files/pages/empty")).isDir());
    EXPECT_TRUE(QFileInfo(to + QStringLiteral("/run")).permissions() & QFileDevice::ExeOwner);
    // symLinkTarget() gives an absolute path worked out from the link's own folder. The copied
    // link must lead into the copy; one rewritten to an absolute path would still lead into the
    // source.
    EXPECT_EQ(QFileInfo(to + QStringLiteral("/pages")).symLinkTarget(), to + QStringLiteral("/files/pages"));
    // isSymLink() asks about the link itself. exists() would follow it to the missing target and
    // answer false even for a correct copy.
    EXPECT_TRUE(QFileInfo(to + QStringLiteral("/dangling")).isSymLink());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("book"), QStringLiteral("copy")}));

    // A name as long as a file name may be still gets its copy.
    const QString longName = dir.filePath(QString(250, QLatin1Char('n')));
    ASSERT_TRUE(files::copyFolder(from, longName, &failure));
    EXPECT_EQ(entriesOf(longName), entriesOf(from));
}

// Three failures at different stages: before anything is copied, at the last step, and in the
// middle of the tree. Each has its own kind, and the last check finds no remains of any of them.
TEST(CopyFolderTest, AFailureSaysWhatAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("book"));
    ASSERT_TRUE(QDir().mkpath(from + QStringLiteral("/files")));
    writeFile(from + QStringLiteral("/index.html"), "index");

    files::FolderCopyFailure failure;
    EXPECT_FALSE(
        files::copyFolder(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("c1")), &failure));
    // For a missing source, the entry is the source folder's path as the caller gave it.
    EXPECT_EQ(failure.kind, files::FolderCopyFailure::NoFolder);
    EXPECT_EQ(failure.entry, dir.filePath(QStringLiteral("missing")));

    // The place is taken: the finished copy cannot take its name, the old folder stays.
    const QString taken = dir.filePath(QStringLiteral("taken"));
    // The folder in the way is given content, so that it can be recognised afterwards as the old
    // one, neither replaced nor merged with the copy.
    ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/mine")));
    EXPECT_FALSE(files::copyFolder(from, taken, &failure));
    EXPECT_EQ(failure.kind, files::FolderCopyFailure::CannotMove);
    EXPECT_EQ(entriesOf(taken), QStringList{QStringLiteral("mine")});

    // An entry that cannot be read (a socket): its name, its place in the copy and the reason.
    const QString socketPath = from + QStringLiteral("/files/socket");
    // A socket's entry in the file system cannot be opened like a file. This holds for root too,
    // whereas removing read permission would not stop a test run by root.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // The path has to fit the fixed array of the address. Strictly less leaves room for a final
    // zero, which the zeroed structure already provides.
    ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Binding is what creates the entry in the source folder.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const QString to = dir.filePath(QStringLiteral("copy"));
    EXPECT_FALSE(files::copyFolder(from, to, &failure));
    ::close(fd);
    EXPECT_EQ(failure.kind, files::FolderCopyFailure::CannotCopyFile);
    EXPECT_EQ(failure.entry, socketPath);
    // The target is given as the path in the finished copy, not in the place where the copy was
    // being gathered, so the message makes sense to someone who knows only the folder asked for.
    EXPECT_EQ(failure.target, to + QStringLiteral("/files/socket"));
    EXPECT_FALSE(failure.reason.isEmpty());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("book"), QStringLiteral("taken")}));
}

// Early copies are files copied ahead of the folder itself. Between the two steps the source is
// changed in three ways, and the finished folder must match the source as it is at the second
// step.
TEST(CopyFolderTest, FilesCopiedEarlyAreKeptWhileTheyStillMatchTheirSource)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("template"));
    ASSERT_TRUE(QDir().mkpath(from + QStringLiteral("/content/pages")));
    ASSERT_TRUE(QDir().mkpath(from + QStringLiteral("/content/thumbs")));
    writeFile(from + QStringLiteral("/index.html"), "index");
    writeFile(from + QStringLiteral("/content/pages/page1.jpg"), QByteArray(70000, '1'));
    writeFile(from + QStringLiteral("/content/pages/page2.jpg"), QByteArray(70000, '2'));
    writeFile(from + QStringLiteral("/content/thumbs/page1.jpg"), "thumb one");
    writeFile(from + QStringLiteral("/content/thumbs/gone.jpg"), "to be removed");
    // The destination is made first because the early copies are gathered in it; there they can
    // later become the copy by a change of name.
    const QString destination = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(destination));

    files::EarlyCopies early(from, destination);
    QString why;
    ASSERT_TRUE(early.open(&why)) << why.toStdString();
    // Names are relative to the source folder, and the same relative path is used within the copy.
    for (const char *name :
         {"content/pages/page1.jpg", "content/pages/page2.jpg", "content/thumbs/page1.jpg", "content/thumbs/gone.jpg"})
        ASSERT_TRUE(early.add(QLatin1String(name), &why)) << why.toStdString();
    // A file that cannot be added is reported without spoiling the rest: the copies already made
    // are still used below.
    EXPECT_FALSE(early.add(QStringLiteral("content/pages/missing.jpg"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("missing.jpg"))) << why.toStdString();
    EXPECT_EQ(entriesOf(destination).size(), 1) << "one hidden folder holds the early copies";

    // After the early copies: one picture made again (a new file under its name, as pictures
    // are written), one removed, one file added.
    const QString page2 = from + QStringLiteral("/content/pages/page2.jpg");
    writeFile(page2 + QStringLiteral(".new"), "page two again");
    ASSERT_TRUE(QFile::remove(page2));
    // After the rename the name belongs to a different file of 14 bytes in place of 70000, so the
    // early copy no longer matches and has to be made again.
    ASSERT_TRUE(QFile::rename(page2 + QStringLiteral(".new"), page2));
    ASSERT_TRUE(QFile::remove(from + QStringLiteral("/content/thumbs/gone.jpg")));
    writeFile(from + QStringLiteral("/data.js"), "data");

    const QString to = destination + QStringLiteral("/Book");
    files::FolderCopyFailure failure;
    files::CopyCounts counts;
    ASSERT_TRUE(files::copyFolder(from, to, &failure, &counts, &early));
    EXPECT_EQ(entriesOf(destination), QStringList{QStringLiteral("Book")}) << "the hidden folder became the copy";
    EXPECT_EQ(readAll(to + QStringLiteral("/content/pages/page1.jpg")), QByteArray(70000, '1'));
    EXPECT_EQ(readAll(to + QStringLiteral("/content/pages/page2.jpg")), QByteArray("page two again"));
    EXPECT_EQ(readAll(to + QStringLiteral("/content/thumbs/page1.jpg")), QByteArray("thumb one"));
    // The early copy of gone.jpg has no source any more and must be dropped; otherwise the copy
    // would hold a file that the folder lacks.
    EXPECT_EQ(entriesOf(to + QStringLiteral("/content/thumbs")), QStringList{QStringLiteral("page1.jpg")});
    EXPECT_EQ(entriesOf(to),
              (QStringList{QStringLiteral("content"), QStringLiteral("data.js"), QStringLiteral("index.html")}));
    // Files taken over from the early copies count like those copied now: index.html, data.js,
    // page1.jpg and page2.jpg among the pages, and page1.jpg among the thumbs. The removed file
    // and the outdated page two add nothing.
    EXPECT_EQ(counts.files, 5);
    // In order: page one, "page two again", "thumb one", "index" and "data".
    EXPECT_EQ(counts.bytes, 70000 + 14 + 9 + 5 + 4);

    // Used up: a second copy copies everything itself.
    EXPECT_FALSE(early.add(QStringLiteral("index.html"), &why));
    // A used-up object may still be passed in; it is then as if none were given.
    ASSERT_TRUE(files::copyFolder(from, destination + QStringLiteral("/Again"), &failure, nullptr, &early));
    EXPECT_EQ(readAll(destination + QStringLiteral("/Again/content/pages/page1.jpg")), QByteArray(70000, '1'));
}

// Two ways for early copies to go to waste. Both sources hold an a.jpg with different text, so
// taking one for the other would show in the content.
TEST(CopyFolderTest, EarlyCopiesForAnotherFolderOrLeftUnusedLeaveNothingBehind)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("template"));
    const QString other = dir.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(from));
    ASSERT_TRUE(QDir().mkpath(other));
    writeFile(from + QStringLiteral("/a.jpg"), "from");
    writeFile(other + QStringLiteral("/a.jpg"), "other");
    const QString destination = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(destination));
    {
        files::EarlyCopies early(other, destination);
        ASSERT_TRUE(early.open(nullptr));
        ASSERT_TRUE(early.add(QStringLiteral("a.jpg")));
        files::FolderCopyFailure failure;
        ASSERT_TRUE(files::copyFolder(from, destination + QStringLiteral("/Book"), &failure, nullptr, &early));
        EXPECT_EQ(readAll(destination + QStringLiteral("/Book/a.jpg")), QByteArray("from"));
        // Checked while the early copies object is still alive: the folder copy itself has cleared
        // away what it could not use, without waiting for the destructor.
        EXPECT_EQ(entriesOf(destination), QStringList{QStringLiteral("Book")});
    }
    {
        files::EarlyCopies early(from, destination);
        ASSERT_TRUE(early.open(nullptr));
        ASSERT_TRUE(early.add(QStringLiteral("a.jpg")));
        // Book from the block above, and the hidden folder with the new early copy.
        EXPECT_EQ(entriesOf(destination).size(), 2);
    }
    EXPECT_EQ(entriesOf(destination), QStringList{QStringLiteral("Book")}) << "unused, the early copies went";
}

// A hard link shares content and permissions with its source, so it may stand for a copy only
// where the copy would have the same mode, and only within one file system. Elsewhere the same
// request must quietly give real copies.
TEST(CopyFolderTest, LinkedCopiesAreTheSourcesFilesWhereALinkIsWhatACopyWouldBe)
{
    QTemporaryDir dir;
    // Set before the source files are written: they come out as 0644, exactly what a copy would
    // get, which is what makes them fit for linking.
    const mode_t previous = ::umask(022);
    const QString from = dir.filePath(QStringLiteral("template"));
    ASSERT_TRUE(QDir().mkpath(from + QStringLiteral("/content/pages")));
    writeFile(from + QStringLiteral("/index.html"), "index");
    writeFile(from + QStringLiteral("/content/pages/page1.jpg"), QByteArray(70000, '1'));
    // A private file: its copy gets the usual permissions, so it cannot be the file itself.
    const QString secret = from + QStringLiteral("/content/pages/private.jpg");
    writeFile(secret, "mine");
    // At 0600 the file differs from the 0644 of a copy. Linking it would either leave the copy
    // private or, if the mode were changed, open the source to others as well.
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                          | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

    // An empty folder() means that no second file system was found; that case is then left out
    // with a notice.
    const test::OtherFileSystem other(dir.path());
    struct Case
    {
        const char *where;
        QString destination;
        bool linked; // where the files that may be links are
    };
    std::vector<Case> cases{{"the same file system", dir.filePath(QStringLiteral("out")), true}};
    if (!other.folder().isEmpty())
        cases.push_back({"another file system", other.folder() + QStringLiteral("/out"), false});
    else
        std::cerr << "no other file system here: only links on the same one are tried\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(QDir().mkpath(c.destination));
        // One picture and the private file early, the rest with the folder.
        files::EarlyCopies early(from, c.destination, files::FileCopies::Linked);
        QString why;
        ASSERT_TRUE(early.open(&why)) << why.toStdString();
        // index.html is left for copyFolder, so a link is tried both as an early copy and as part
        // of the folder copy.
        for (const char *name : {"content/pages/page1.jpg", "content/pages/private.jpg"})
            ASSERT_TRUE(early.add(QLatin1String(name), &why)) << why.toStdString();
        const QString to = c.destination + QStringLiteral("/Book");
        files::FolderCopyFailure failure;
        files::CopyCounts counts;
        ASSERT_TRUE(files::copyFolder(from, to, &failure, &counts, &early, files::FileCopies::Linked));
        for (const char *name : {"index.html", "content/pages/page1.jpg"}) {
            const QString made = to + QLatin1Char('/') + QLatin1String(name);
            const QString source = from + QLatin1Char('/') + QLatin1String(name);
            EXPECT_EQ(readAll(made), readAll(source)) << name;
            // Equal bytes are expected either way; whether both names lead to one file is what
            // separates a link from a copy.
            EXPECT_EQ(test::fileOnDisk(made).sameFile(test::fileOnDisk(source)), c.linked) << name;
        }
        const QString secretCopy = to + QStringLiteral("/content/pages/private.jpg");
        EXPECT_EQ(readAll(secretCopy), QByteArray("mine"));
        EXPECT_FALSE(test::fileOnDisk(secretCopy).sameFile(test::fileOnDisk(secret)));
        EXPECT_EQ(QFileInfo(secretCopy).permissions(), readable);
        EXPECT_EQ(counts.files, 3);
        // Linked files are part of the total of three. On one file system index.html and page1.jpg
        // are links and private.jpg is copied; across file systems all three are copied.
        EXPECT_EQ(counts.linked, c.linked ? 2 : 0);
        EXPECT_EQ(entriesOf(c.destination), QStringList{QStringLiteral("Book")});
    }
    ::umask(previous);
}

} // namespace

// Uses a real file system with no room left, so the errors come from the system itself. Replacing
// and plain copies are tried with both durabilities, as the lack of space may surface while
// writing or only when data is synced.
TEST(ReplacingFileTest, OnAFullDiskEveryWriteFailsWithTheReasonAndTheOldFileStaysByteForByte)
{
    const auto disk = test::SmallDisk::mount(QStringLiteral("1m"));
    if (!disk)
        GTEST_SKIP() << "no small disk can be mounted here (mount -t tmpfs needs root)";
    // The old file is written before the disk is filled, as it could not be written afterwards.
    const QString path = disk->folder() + QStringLiteral("/project.config");
    writeFile(path, "the settings saved before");
    // The source lies outside the small disk: its 200 KiB must be readable in full, so that only
    // the writing side can fail.
    const QString source = test::makeTempFolder(QStringLiteral("full")) + QStringLiteral("/report.pdf");
    writeFile(source, QByteArray(200 * 1024, 'p'));
    ASSERT_TRUE(disk->fill());

    for (const auto durability : {files::Durability::Cached, files::Durability::Synced}) {
        QString error;
        EXPECT_FALSE(files::writeReplacing(path, QByteArray(64 * 1024, 'n'), &error, durability));
        EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(readAll(path), QByteArray("the settings saved before"));

        // Cleared so that the text checked next must come from the copy and not from the write
        // above.
        error.clear();
        const files::CopyOptions options{.target = files::CopyTarget::Replacing, .durability = durability};
        EXPECT_FALSE(files::copyFile(source, path, &error, options)) << "a copy that does not fit";
        EXPECT_TRUE(error.contains(QStringLiteral("No space left on device"))) << error.toStdString();
        EXPECT_EQ(readAll(path), QByteArray("the settings saved before"));
        // Here replacing is allowed but nothing has the name yet; the call after it uses the
        // default target. Neither may leave a file cut short.
        EXPECT_FALSE(files::copyFile(source, disk->folder() + QStringLiteral("/new.pdf"), &error, options));
        EXPECT_FALSE(
            files::copyFile(source, disk->folder() + QStringLiteral("/other.pdf"), &error, {.durability = durability}));
        EXPECT_EQ(entriesOf(disk->folder()), QStringList({QStringLiteral(".filler"), QStringLiteral("project.config")}))
            << "no copy, empty or short, and no temporary file";
    }
}

// A copy is compared in length with its source, so one that was cut short or grew while being read
// is reported and not put in place.
TEST(CopyFileTest, ACopyThatComesOutAnotherLengthThanItsSourceFails)
{
    const QString folder = test::makeTempFolder(QStringLiteral("length"));
    const QString target = folder + QStringLiteral("/copy");
    // A file whose length says nothing of what it holds: the copy differs from its source as opened.
    QString error;
    for (const auto how : {files::CopyTarget::New, files::CopyTarget::Replacing}) {
        // The system gives such a file a length of 0 although reading it returns text, so the
        // bytes copied exceed the length seen at opening.
        EXPECT_FALSE(files::copyFile(QStringLiteral("/proc/self/status"), target, &error, {.target = how}));
        EXPECT_TRUE(error.contains(QStringLiteral("bytes were copied"))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    const files::CopyOptions replacing{.target = files::CopyTarget::Replacing};
    // A folder or nothing is no file to copy.
    EXPECT_FALSE(files::copyFile(folder, target, &error, replacing));
    EXPECT_FALSE(files::copyFile(folder + QStringLiteral("/none"), target, &error, replacing));
    // This is the reason from the missing file; the refused folder before it had its own.
    EXPECT_TRUE(error.contains(QStringLiteral("No such file"))) << error.toStdString();
    // A whole copy replaces the old file.
    writeFile(target, "old");
    writeFile(folder + QStringLiteral("/source"), QByteArray(300 * 1024, 's'));
    EXPECT_TRUE(files::copyFile(folder + QStringLiteral("/source"), target, &error,
                                {.target = files::CopyTarget::Replacing, .durability = files::Durability::Synced}))
        << error.toStdString();
    EXPECT_EQ(readAll(target), QByteArray(300 * 1024, 's'));
    // The folder held nothing at the start, so these two names also show that the failed attempts
    // above left no temporary file.
    EXPECT_EQ(entriesOf(folder), QStringList({QStringLiteral("copy"), QStringLiteral("source")}));
}

// The files of a published book: each appears whole under its name or not at all, and a
// copy is the same bytes with the same permissions.
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bw;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(ReplacingFileTest, TheOldFileStaysUntilTheNewOneIsCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.exe"));
    const QString part = dir.filePath(QStringLiteral("part"));
    writeFile(path, "old");
    writeFile(part, QByteArray(3 << 20, 'z')); // larger than one piece of a hand-made copy
    {
        files::ReplacingFile out(path);
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("head"));
        qint64 copied = 0;
        ASSERT_TRUE(out.append(part, &copied));
        EXPECT_EQ(copied, 3 << 20);
        ASSERT_TRUE(out.write("tail"));
        EXPECT_EQ(readAll(path), QByteArray("old"));
        EXPECT_EQ(entriesOf(dir.path()).size(), 3); // the temporary file beside it
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(readAll(path), QByteArray("head") + QByteArray(3 << 20, 'z') + "tail");
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("book.exe"), QStringLiteral("part")}));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOwner),
              QFileDevice::ReadOther); // an ordinary file, not the private one of a temporary name
}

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
        EXPECT_FALSE(out.append(dir.filePath(QStringLiteral("missing"))));
        EXPECT_FALSE(out.commit());
        EXPECT_TRUE(out.errorString().contains(QStringLiteral("missing")));
    }
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("pages.xml")});

    QString why;
    EXPECT_FALSE(files::writeReplacing(dir.filePath(QStringLiteral("no/folder/file")), "x", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(files::writeReplacing(path, "new"));
    EXPECT_EQ(readAll(path), QByteArray("new"));
}

TEST(CopyNewTest, CopiesBytesAndPermissionsAndNeverReplaces)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("player"));
    QByteArray bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i * 7));
    writeFile(from, bytes);
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                      | QFileDevice::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(from, mode));

    const QString to = dir.filePath(QStringLiteral("copy"));
    ASSERT_TRUE(files::copyNew(from, to));
    EXPECT_EQ(readAll(to), bytes);
    EXPECT_EQ(QFileInfo(to).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              mode);

    writeFile(to, "mine");
    QString why;
    EXPECT_FALSE(files::copyNew(from, to, &why));
    EXPECT_EQ(readAll(to), QByteArray("mine"));
    EXPECT_FALSE(files::copyNew(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("c2")), &why));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c2"))));
    EXPECT_FALSE(files::copyNew(dir.path(), dir.filePath(QStringLiteral("c3")), &why)); // a folder is no file
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c3"))));
}

} // namespace

#include "upload/listparser.h"

#include <gtest/gtest.h>

#include <QDateTime>

using bw::ftp::parseListLine;

namespace {

qint64 utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch();
}

// The moment the listings below are read at.
const qint64 kNow = utc(2026, 12, 17, 12, 0);

struct Case
{
    const char *line;
    const char *name;
    bool dir;
    bool file;
    qint64 size;
    qint64 modified;
};

} // namespace

TEST(ListParserTest, ReadsEveryKnownFormat)
{
    const Case cases[] = {
        // UNIX with a group column, a year and a time.
        {"-rw-r--r--   1 root     other        531 Jan 29 03:26 README", "README", false, true, 531,
         utc(2026, 1, 29, 3, 26)},
        {"dr-xr-xr-x   2 root     other        512 Apr  8  1994 etc", "etc", true, false, 512, utc(1994, 4, 8)},
        // Without a group column.
        {"-rw-r--r--   1 owner   1803128 Jul 10 10:18 ls-lR.Z", "ls-lR.Z", false, true, 1803128,
         utc(2026, 7, 10, 10, 18)},
        // Days after the moment of reading still belong to this year: the same day a
        // year earlier would lie more than 350 days back.
        {"-rw-r--r-- 1 u g 7 Dec 20 10:00 soon", "soon", false, true, 7, utc(2026, 12, 20, 10, 0)},
        {"-rw-r--r-- 1 u g 7 Dec 27 10:00 later", "later", false, true, 7, utc(2026, 12, 27, 10, 0)},
        // A link is both changed into and retrieved, and loses its target.
        {"lrwxrwxrwx   1 root     other          7 Jan 25 00:17 bin -> usr/bin", "bin", true, true, 7,
         utc(2026, 1, 25, 0, 17)},
        // Names keep their spaces, inside and at the end, and their bytes.
        {"-rw-r--r--    1 1000     1000            5 Mar 03  2021 my file #1.txt ", "my file #1.txt ", false, true, 5,
         utc(2021, 3, 3)},
        {"drwxr-xr-x 2 u g 4096 Nov 30 2020 caf\xc3\xa9", "caf\xc3\xa9", true, false, 4096, utc(2020, 11, 30)},
        // An owner named like a month does not confuse the columns.
        {"-rw-r--r-- 1 may staff 12 Feb  2 2024 x", "x", false, true, 12, utc(2024, 2, 2)},
        // EPLF.
        {"+i8388621.29609,m824255902,/,\t20-dir", "20-dir", true, false, 0, 824255902},
        {"+i8388621.44468,m839956783,r,s10376,\tRFCEPLF", "RFCEPLF", false, true, 10376, 839956783},
        // MS-DOS with AM/PM, <DIR> and a four-digit year.
        {"04-27-00  09:09PM       <DIR>          licensed", "licensed", true, false, 0, utc(2000, 4, 27, 21, 9)},
        {"07-18-00  12:16AM                 1234 file name.txt", "file name.txt", false, true, 1234,
         utc(2000, 7, 18, 0, 16)},
        {"11-05-98  12:05PM               828   index.htm", "index.htm", false, true, 828, utc(1998, 11, 5, 12, 5)},
        {"01-02-2019  13:45       <DIR>          logs", "logs", true, false, 0, utc(2019, 1, 2, 13, 45)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto entry = parseListLine(c.line, kNow);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->name, QByteArray(c.name));
        EXPECT_EQ(entry->canChangeInto, c.dir);
        EXPECT_EQ(entry->canRetrieve, c.file);
        EXPECT_EQ(entry->size, c.size);
        EXPECT_EQ(entry->modified, c.modified);
    }
}

TEST(ListParserTest, TimesWithoutYearEarlyInTheYearBelongToTheYearBefore)
{
    const qint64 january = utc(2027, 1, 10, 8, 0);
    const auto entry = parseListLine("-rw-r--r-- 1 u g 7 Dec 27 10:00 old", january);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->modified, utc(2026, 12, 27, 10, 0));
    EXPECT_EQ(parseListLine("-rw-r--r-- 1 u g 7 Jan 12 10:00 new", january)->modified, utc(2027, 1, 12, 10, 0));
}

TEST(ListParserTest, LineEndsAreNotPartOfTheName)
{
    const auto entry = parseListLine("-rw-r--r-- 1 u g 3 Jan  1  2020 a.txt\r\n", kNow);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, QByteArray("a.txt"));
}

TEST(ListParserTest, RefusesLinesInNoKnownFormat)
{
    const char *const lines[] = {
        "",
        "total 24",
        "-rw-r--r-- 1 u g 3 Jan  1  2020",          // no name
        "-rw-r--r-- 1 u g 3 Jan 32 2020 x",         // no such day
        "-rw-r--r-- 1 u g 3 Foo  1 2020 x",         // no such month
        "-rw-r--r-- 1 u g 3 Jan  1 25:00 x",        // no such time
        "?rw-r--r-- 1 u g 3 Jan  1 2020 x",         // no such kind
        "+i1,m2,r",                                 // EPLF without a name
        "13-27-00  09:09PM       <DIR>          x", // no such month
        "04-27-00  09:09PM       <LINK>         x",
        "04-27-00  09:09PM       <DIR>",
        "220 Welcome",
    };
    for (const char *line : lines)
        EXPECT_FALSE(parseListLine(line, kNow).has_value()) << line;
}

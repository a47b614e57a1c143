// The Windows player's portable core, built natively: the trailer, the zip read in place
// inside a program file, the unpacking and its refusals, and the index page.

#include "bookfiles.h"
#include "core/bookloader.h"
#include "platform/zip.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>

using namespace bw::winplayer;
using namespace bw::test;
namespace fs = std::filesystem;

namespace {

// Goes through Qt's file name encoding, so both libraries name the same file on disk; qPath is the
// way back.
fs::path fsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}
QString qPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// Every entry of a zip read in place, as name → bytes.
std::map<std::string, std::string> readAll(const BookZip &zip)
{
    std::map<std::string, std::string> out;
    for (const ZipEntry &e : zip.entries()) {
        std::string bytes, error;
        // The data arrives in pieces and the callback returns true to ask for more. A failed read
        // stays in the map as "<error: ...>" text, so a test can look for the reason under the
        // entry's name.
        const bool ok = zip.read(
            e,
            [&](const char *d, std::size_t n) {
                bytes.append(d, n);
                return true;
            },
            &error);
        out[e.name] = ok ? bytes : "<error: " + error + ">";
    }
    return out;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
// function that returns a path. The test goes on after a failed write.
QString writeProgram(const QByteArray &bytes, const QString &name = QStringLiteral("book.exe"))
{
    const QString path = makeTempFolder(QStringLiteral("prog")) + QLatin1Char('/') + name;
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
}

// Names of what a folder holds, recursively, relative to it ("sub/" for folders).
QStringList listTree(const QString &folder)
{
    // Sorting by name makes two listings comparable as plain lists. Hidden and system entries are
    // included so that stray files show up as well.
    QStringList names;
    QDir dir(folder);
    for (const QFileInfo &fi :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // A link to a folder is listed by its bare name and not entered, so the listing stays
        // inside the folder and cannot run in a circle.
        if (fi.isDir() && !fi.isSymLink()) {
            names << fi.fileName() + QLatin1Char('/');
            for (const QString &child : listTree(fi.filePath()))
                names << fi.fileName() + QLatin1Char('/') + child;
        } else {
            names << fi.fileName();
        }
    }
    return names;
}

} // namespace

// ---------------------------------------------------------------- trailer

struct TrailerCase
{
    const char *label;
    // A std::string rather than a C string, because some cases contain NUL bytes that would end
    // the text early.
    std::string lastTen;
    std::uint64_t fileSize;
    bool ok;
    std::uint64_t zipStart;
    const char *errorPart;
};

// gtest finds this overload by the argument's type and prints the label in place of the struct's
// raw bytes.
void PrintTo(const TrailerCase &c, std::ostream *os)
{
    *os << c.label;
}

class TrailerTable : public ::testing::TestWithParam<TrailerCase>
{};

TEST_P(TrailerTable, ParsesOrNamesTheFault)
{
    const TrailerCase &c = GetParam();
    const TrailerResult r = parseTrailer(c.lastTen, c.fileSize);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (c.ok) {
        EXPECT_EQ(r.zipStart, c.zipStart);
        // The archive ends where the ten trailer bytes begin, so a file of 33 bytes gives a zipEnd
        // of 23.
        EXPECT_EQ(r.zipEnd, c.fileSize - 10);
        EXPECT_TRUE(r.error.empty());
    } else {
        // Only a telling part of the message is compared, so the rest of the wording may change
        // without breaking the table.
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    }
}

// Valid sizes are written as player + zip + trailer. The smallest is 1 + 22 + 10, since an empty
// zip is a 22-byte end record. In a file of 5000 bytes the archive must end at 4990: a start of
// 4991 is past the end, and 4980 leaves 10 bytes, too few for a zip. 4294967396 is 2^32 + 100 and
// would shrink to 100 in 32 bits. "blankInside" has a large file size so that the blank is the
// only fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrailerTable,
    ::testing::Values(
        TrailerCase{"valid", "0001234567", 1234567 + 500 + 10, true, 1234567, ""},
        TrailerCase{"validSmallest", "0000000001", 1 + 22 + 10, true, 1, ""},
        TrailerCase{"blanksAroundDigitsAreTrimmed", "  1234567 ", 1234567 + 500 + 10, true, 1234567, ""},
        TrailerCase{"tenDigitsBeyond32Bits", "4294967396", 4294967396ull + 100 + 10, true, 4294967396ull, ""},
        TrailerCase{"allBlank", "          ", 5000, false, 0, "blank"},
        TrailerCase{"controlCharacters", std::string("\0\0\0\0\0\0\0\0\0\0", 10), 5000, false, 0, "blank"},
        TrailerCase{"nonDigit", "00012a4567", 5000, false, 0, "not a decimal number"},
        TrailerCase{"blankInside", "0001 34567", 5000000, false, 0, "not a decimal number"},
        TrailerCase{"signed", "-000001000", 5000, false, 0, "not a decimal number"},
        TrailerCase{"bareZipEnd", std::string("\0\0\0\0\0\0\0\0\x50\x4b", 10), 5000, false, 0, "not a decimal number"},
        TrailerCase{"zero", "0000000000", 5000, false, 0, "trailer is 0"},
        TrailerCase{"pastTheEnd", "0000009999", 5000, false, 0, "past the end"},
        TrailerCase{"justPastTheEnd", "0000004991", 5000, false, 0, "past the end"},
        TrailerCase{"tooSmallForAZip", "0000004980", 5000, false, 0, "too small"},
        TrailerCase{"fileShorterThanTrailer", "", 9, false, 0, "too short"}),
    [](const ::testing::TestParamInfo<TrailerCase> &info) { return std::string(info.param.label); });

TEST(WindowsPlayerTrailer, ReadsTheLastTenBytesOfARealFile)
{
    const QByteArray zip = makeZip({{"index.html", "<title>T</title>"}, {"main.swf", "FWS"}});
    ASSERT_FALSE(zip.isEmpty());
    const QByteArray player = fakePlayer(4321);
    const QString path = writeProgram(appendBook(player, zip));
    // Checks the fixture itself first, so that a later failure points at the reader and not at
    // appendBook.
    ASSERT_TRUE(readFile(path).endsWith("0000004321"));

    ReadOnlyFile file;
    std::string error;
    ASSERT_TRUE(file.open(fsPath(path), &error)) << error;
    const TrailerResult r = readTrailer(file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.zipStart, 4321u);
    EXPECT_EQ(r.zipEnd, std::uint64_t(4321 + zip.size()));

    // The bare player has no trailer.
    ReadOnlyFile bare;
    ASSERT_TRUE(bare.open(fsPath(writeProgram(player, QStringLiteral("bare.exe"))), &error));
    // Neighbouring filler bytes differ by 131 modulo 256, so two digits cannot stand side by side
    // and the last ten bytes cannot pass as a number.
    const TrailerResult none = readTrailer(bare);
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.error.empty());
}

// ---------------------------------------------------------------- zip read in place

TEST(WindowsPlayerZip, ReadsStoredAndDeflatedEntriesInPlaceInsideTheProgram)
{
    // 20000 lines make 448890 bytes, so the deflated entry has to be unpacked over many output
    // blocks.
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += "page " + QByteArray::number(i) + " of the book\n";
    const QByteArray picture(70000, '\x5a'); // larger than one read block
    const QByteArray zip = makeZip({
        {"index.html", "<html><title>Book</title></html>", false},
        {"main.swf", QByteArray("FWS\x0a", 4) + QByteArray(300, '\x01'), false},
        {"data/", {}, true, false, true},
        {"data/pages.xml", big, true},
        {"content/pages/1.jpg", picture, true},
        {"content/pages/empty.txt", {}, false},
        {"Umlaut-\xc3\xa4.txt", "utf8 name", true},
    });
    ASSERT_FALSE(zip.isEmpty());
    // An odd player length puts the archive at an uneven position, so offsets must have the start
    // added exactly and cannot rely on alignment.
    const QByteArray player = fakePlayer(10007);
    const QString path = writeProgram(appendBook(player, zip));

    ReadOnlyFile file;
    std::string error;
    ASSERT_TRUE(file.open(fsPath(path), &error)) << error;
    const TrailerResult trailer = readTrailer(file);
    ASSERT_TRUE(trailer.ok) << trailer.error;

    BookZip reader;
    ASSERT_TRUE(reader.open(file, trailer.zipStart, trailer.zipEnd, &error)) << error;
    // The folder entry and the empty file count too, so the seven items give seven entries.
    ASSERT_EQ(reader.entries().size(), 7u);
    std::map<std::string, std::uint16_t> methods;
    for (const ZipEntry &e : reader.entries())
        methods[e.name] = e.method;
    // Method 0 is stored and 8 is deflate. Checking this shows that both reading paths are really
    // used by the content checks below.
    EXPECT_EQ(methods["index.html"], 0);
    EXPECT_EQ(methods["data/pages.xml"], 8);
    EXPECT_EQ(methods["content/pages/1.jpg"], 8);

    const auto all = readAll(reader);
    EXPECT_EQ(all.at("index.html"), "<html><title>Book</title></html>");
    EXPECT_EQ(all.at("main.swf"), (QByteArray("FWS\x0a", 4) + QByteArray(300, '\x01')).toStdString());
    EXPECT_EQ(all.at("data/pages.xml"), big.toStdString());
    EXPECT_EQ(all.at("content/pages/1.jpg"), picture.toStdString());
    EXPECT_EQ(all.at("content/pages/empty.txt"), "");
    EXPECT_EQ(all.at("Umlaut-\xc3\xa4.txt"), "utf8 name");
    // A folder entry keeps its closing slash in the name.
    EXPECT_TRUE(all.count("data/"));
}

TEST(WindowsPlayerZip, ReadsSixtyFourBitSizesAndOffsets)
{
    const QByteArray data = "sizes in ZIP64 fields";
    const QString path = writeProgram(appendBook(fakePlayer(2048), makeZip64("main.swf", data)));
    ReadOnlyFile file;
    std::string error;
    ASSERT_TRUE(file.open(fsPath(path), &error));
    const TrailerResult trailer = readTrailer(file);
    ASSERT_TRUE(trailer.ok) << trailer.error;
    BookZip reader;
    ASSERT_TRUE(reader.open(file, trailer.zipStart, trailer.zipEnd, &error)) << error;
    ASSERT_EQ(reader.entries().size(), 1u);
    // The size must be the 21 bytes from the extra field. A reader that took the 32-bit field at
    // face value would answer 4294967295.
    EXPECT_EQ(reader.entries()[0].size, std::uint64_t(data.size()));
    // The offset counts from the archive's first byte, so the 2048 player bytes are not part of
    // it.
    EXPECT_EQ(reader.entries()[0].localHeaderOffset, 0u);
    EXPECT_EQ(readAll(reader).at("main.swf"), data.toStdString());
}

TEST(WindowsPlayerZip, ReadsArchivesWhoseOffsetsCountFromTheFileStart)
{
    // Python's zipfile, appending to a file that is not a zip, writes offsets counted from
    // the file's first byte (given a player without a zip signature inside).
    const QByteArray player = "MZ" + QByteArray(775, 'p');
    const QString path = writeProgram(player);
    const char *script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'a', zipfile.ZIP_DEFLATED) as z:\n"
                         "    z.writestr('main.swf', 'FWS' * 1000)\n"
                         "    z.writestr('index.html', '<title>Absolute</title>')\n";
    // With -c, the path after the script becomes sys.argv[1]. The call must answer 0, or the file
    // would still be the bare player.
    ASSERT_EQ(runProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path}),
              0);
    QByteArray bytes = readFile(path);
    // Makes sure Python appended to the player and did not write the file anew.
    ASSERT_TRUE(bytes.startsWith(player)) << bytes.size() << " " << bytes.left(40).toHex().constData();
    // The trailer can only be added once Python has closed the archive, since it has to be the
    // last ten bytes. appendBook is not used because player and zip are already joined.
    bytes += QByteArray::number(player.size()).rightJustified(10, '0');
    ASSERT_TRUE(writeFile(path, bytes));

    ReadOnlyFile file;
    std::string error;
    ASSERT_TRUE(file.open(fsPath(path), &error));
    const TrailerResult trailer = readTrailer(file);
    ASSERT_TRUE(trailer.ok) << trailer.error;
    BookZip reader;
    ASSERT_TRUE(reader.open(file, trailer.zipStart, trailer.zipEnd, &error)) << error;
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_GE(reader.entries()[0].localHeaderOffset, 777u); // counted from the file's start
    const auto all = readAll(reader);
    EXPECT_EQ(all.at("main.swf"), QByteArray("FWS").repeated(1000).toStdString());
    EXPECT_EQ(all.at("index.html"), "<title>Absolute</title>");
}

TEST(WindowsPlayerZip, RefusesDamagedData)
{
    const QByteArray payload(5000, 'q');
    // Stored, not deflated, so that the payload can be found in the archive byte for byte and one
    // byte of it changed.
    QByteArray zip = makeZip({{"main.swf", payload, false}});
    ASSERT_FALSE(zip.isEmpty());
    const int at = zip.indexOf(payload);
    ASSERT_GE(at, 0);
    zip[at + 100] = 'X'; // the CRC no longer matches
    const QString path = writeProgram(appendBook(fakePlayer(600), zip));
    ReadOnlyFile file;
    std::string error;
    ASSERT_TRUE(file.open(fsPath(path), &error));
    const TrailerResult trailer = readTrailer(file);
    ASSERT_TRUE(trailer.ok);
    BookZip reader;
    // Opening still succeeds, because the directory is intact. The damage shows only when the
    // entry's data is read and its CRC compared.
    ASSERT_TRUE(reader.open(file, trailer.zipStart, trailer.zipEnd, &error)) << error;
    EXPECT_NE(readAll(reader).at("main.swf").find("CRC"), std::string::npos);

    // Not a zip at all between the player and the trailer.
    const QString junk = writeProgram(appendBook(fakePlayer(300), QByteArray(100, 'j')), QStringLiteral("junk.exe"));
    ReadOnlyFile junkFile;
    ASSERT_TRUE(junkFile.open(fsPath(junk), &error));
    const TrailerResult junkTrailer = readTrailer(junkFile);
    // The trailer itself is fine: it says 300, and the 100 bytes of junk are more than the 22 a
    // zip needs. The fault is left for open to find.
    ASSERT_TRUE(junkTrailer.ok);
    BookZip junkReader;
    // The 300 player bytes hold an end-record signature at position 100. Failing here shows that
    // the search keeps to the range from zipStart to zipEnd and does not run back into the player.
    EXPECT_FALSE(junkReader.open(junkFile, junkTrailer.zipStart, junkTrailer.zipEnd, &error));
    EXPECT_NE(error.find("end of central directory"), std::string::npos) << error;
}

TEST(WindowsPlayerZip, NamesWithoutTheUtf8FlagAreCodePage437)
{
    // Byte 0x82 is e-acute in code page 437, U+00E9, which is C3 A9 in UTF-8. Below, 0x9E is the
    // peseta sign U+20A7, which takes three bytes.
    EXPECT_EQ(cp437ToUtf8("caf\x82.txt"), "caf\xc3\xa9.txt");
    EXPECT_EQ(cp437ToUtf8("\x9e"), "\xe2\x82\xa7");
    EXPECT_TRUE(isValidUtf8("plain"));
    EXPECT_TRUE(isValidUtf8("caf\xc3\xa9"));
    // 0x82 is a continuation byte with no lead byte before it, so the text cannot be UTF-8.
    EXPECT_FALSE(isValidUtf8("caf\x82"));
    EXPECT_FALSE(isValidUtf8("\xc0\xaf")); // overlong slash
    // These bytes would encode U+D800, a UTF-16 surrogate, which UTF-8 does not allow.
    EXPECT_FALSE(isValidUtf8("\xed\xa0\x80"));
}

// ---------------------------------------------------------------- entry names

struct NameCase
{
    const char *label;
    std::string name;
    std::vector<std::string> parts; // empty: refused
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.label;
}

class EntryNameTable : public ::testing::TestWithParam<NameCase>
{};

TEST_P(EntryNameTable, KeepsEntriesInsideTheFolder)
{
    const NameCase &c = GetParam();
    std::string reason;
    const auto parts = safeEntryPath(c.name, &reason);
    // An empty list in the table means refusal, and a refusal must also give a reason.
    if (c.parts.empty()) {
        EXPECT_FALSE(parts.has_value()) << c.name;
        EXPECT_FALSE(reason.empty());
    } else {
        ASSERT_TRUE(parts.has_value()) << c.name << ": " << reason;
        EXPECT_EQ(*parts, c.parts);
    }
}

// A ".." part is refused outright and not resolved, so "a/.." fails although it would end in the
// folder itself. Both slashes separate parts. Windows drops dots and blanks at the end of a name,
// so ".. " and "..." are refused like "..", while "c.." is kept. A colon is refused as a drive or
// as a stream name. Device names are refused in small letters and with an extension too. The
// control-character case passes its length so that the NUL stays in the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryNameTable,
    ::testing::Values(NameCase{"plain", "index.html", {"index.html"}},
                      NameCase{"nested", "content/pages/1.jpg", {"content", "pages", "1.jpg"}},
                      NameCase{"folder", "data/", {"data"}}, NameCase{"dotAndEmptyPartsDropped", "./a//b", {"a", "b"}},
                      NameCase{"backslashIsASeparator", "a\\b.txt", {"a", "b.txt"}},
                      NameCase{"dotsInsideAName", "a..b/c..", {"a..b", "c.."}}, NameCase{"parent", "../evil.txt", {}},
                      NameCase{"parentDeeper", "a/../../evil.txt", {}}, NameCase{"parentAtEnd", "a/..", {}},
                      NameCase{"absolute", "/etc/passwd", {}}, NameCase{"absoluteBackslash", "\\Windows\\evil.dll", {}},
                      NameCase{"driveLetter", "C:/evil.txt", {}}, NameCase{"driveRelative", "C:evil.txt", {}},
                      NameCase{"uncPath", "\\\\server\\share\\evil.txt", {}},
                      NameCase{"backslashTraversal", "..\\evil.txt", {}},
                      NameCase{"backslashTraversalDeeper", "sub\\..\\..\\evil.txt", {}},
                      NameCase{"mixedSlashes", "sub/..\\../evil.txt", {}},
                      NameCase{"dotsAndBlanksReadAsParent", "a/.. /b", {}}, NameCase{"threeDots", ".../evil.txt", {}},
                      NameCase{"streamName", "file.txt:stream", {}}, NameCase{"deviceName", "NUL", {}},
                      NameCase{"deviceWithExtension", "sub/com1.txt", {}},
                      NameCase{"controlCharacter", std::string("a\0b", 3), {}}, NameCase{"empty", "", {}},
                      NameCase{"onlySlashes", "//", {}}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- unpacking

TEST(WindowsPlayerUnpack, RefusesZipSlipEntriesAndLinksAndWritesNothingOutside)
{
    // Ten entries: three good files, five names that lead outside, and two links, whose data is
    // the link's target. The good ones come first, so the refusals happen with a partly filled
    // folder.
    const QByteArray zip = makeZip({
        {"index.html", "<title>Book</title>"},
        {"main.swf", "FWS", false},
        {"sub/ok.txt", "inside"},
        {"../evil-parent.txt", "x"},
        {"/evil-absolute.txt", "x"},
        {"C:/evil-drive.txt", "x"},
        {"..\\evil-backslash.txt", "x"},
        {"sub\\..\\..\\evil-deep.txt", "x"},
        {"link", "/etc/passwd", false, true},
        {"sub/link-to-parent", "../..", false, true},
    });
    ASSERT_FALSE(zip.isEmpty());
    const QString path = writeProgram(appendBook(fakePlayer(1500), zip));

    const QString temp = makeTempFolder(QStringLiteral("slip"));
    // The book folder is made two levels below "parent", so an entry that climbs one or two steps
    // would show up in the listing of parent.
    const QString parent = temp + QStringLiteral("/parent");
    ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("/temp")));
    // A fixed seed gives the same sequence of random numbers on each run.
    std::mt19937 random(7);
    const LoadedBook book = loadBook(fsPath(path), fsPath(parent + QStringLiteral("/temp")), random);
    // Refused entries do not make the load fail. They are reported in their own list, apart from
    // entries that failed to be written.
    ASSERT_TRUE(book.ok()) << book.detail;
    EXPECT_EQ(book.unpack.filesExtracted, 3);
    EXPECT_EQ(book.unpack.refused.size(), 7u);
    EXPECT_TRUE(book.unpack.failed.empty());

    const QString folder = qPath(book.folder);
    // "sub/" is there because of ok.txt; the refused link in the same folder has left nothing
    // behind.
    EXPECT_EQ(listTree(folder), (QStringList{"index.html", "main.swf", "sub/", "sub/ok.txt"}));
    // Nothing landed beside the folder, in its parents or at the root.
    EXPECT_EQ(listTree(parent), (QStringList{"temp/", "temp/" + QFileInfo(folder).fileName() + "/",
                                             "temp/" + QFileInfo(folder).fileName() + "/index.html",
                                             "temp/" + QFileInfo(folder).fileName() + "/main.swf",
                                             "temp/" + QFileInfo(folder).fileName() + "/sub/",
                                             "temp/" + QFileInfo(folder).fileName() + "/sub/ok.txt"}));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/evil-absolute.txt")));
    EXPECT_FALSE(QFile::exists(temp + QStringLiteral("/evil-parent.txt")));
    std::set<std::string> refused;
    // Each report reads "name: reason" and is cut at the first colon followed by a blank.
    // "C:/evil-drive.txt" survives the cut because its colon is followed by a slash.
    for (const std::string &r : book.unpack.refused)
        refused.insert(r.substr(0, r.find(": ")));
    EXPECT_EQ(refused, (std::set<std::string>{"../evil-parent.txt", "/evil-absolute.txt", "C:/evil-drive.txt",
                                              "..\\evil-backslash.txt", "sub\\..\\..\\evil-deep.txt", "link",
                                              "sub/link-to-parent"}));
}

TEST(WindowsPlayerUnpack, MakesANewFolderEvenWhenTheUsualNamesAreTaken)
{
    const QString parent = makeTempFolder(QStringLiteral("uniq"));
    // Takes offline0 to offline99, so the function has to come up with a number beyond them.
    for (int n = 0; n < 100; ++n)
        ASSERT_TRUE(QDir(parent).mkdir(QStringLiteral("offline%1").arg(n)));
    ASSERT_TRUE(writeFile(parent + QStringLiteral("/offline7/left-over.txt"), "from an earlier run"));
    std::mt19937 random(1);
    const auto made = makeUniqueFolder(fsPath(parent), random);
    ASSERT_TRUE(made.has_value());
    const QString name = QFileInfo(qPath(*made)).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("offline")));
    // Skips the seven letters of "offline". toLongLong answers 0 for text that is not a number, so
    // this also proves that only a number follows.
    EXPECT_GE(name.mid(7).toLongLong(), 100);
    EXPECT_TRUE(QDir(qPath(*made)).isEmpty());
    // The old folder and its content stay as they were; a taken name is passed over and not
    // cleared for use.
    EXPECT_EQ(readFile(parent + QStringLiteral("/offline7/left-over.txt")), "from an earlier run");

    // Two loads of the same book never share a folder.
    const auto second = makeUniqueFolder(fsPath(parent), random);
    ASSERT_TRUE(second.has_value());
    // The first folder exists by now and the generator has moved on, so the second call must
    // settle on another name.
    EXPECT_NE(*made, *second);
}

TEST(WindowsPlayerUnpack, ClearFolderRemovesTheTreeButNotWhatLinksPointAt)
{
    const QString outside = makeTempFolder(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    const QString folder = makeTempFolder(QStringLiteral("book"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/a/b/c.txt"), "c"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/top.txt"), "t"));
    // The link sits one level down, so the removal meets it while working through a subfolder. It
    // has to delete the link itself, since following it would delete keep.txt.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/a/link")));
    removeFolder(fsPath(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep.txt")), "keep");
}

// ---------------------------------------------------------------- index page

struct BetweenCase
{
    const char *label;
    std::string text, start, end, expected;
};

void PrintTo(const BetweenCase &c, std::ostream *os)
{
    *os << c.label;
}

class ExtractBetweenTable : public ::testing::TestWithParam<BetweenCase>
{};

TEST_P(ExtractBetweenTable, AnswersTheTrimmedTextBetweenTheMarks)
{
    const BetweenCase &c = GetParam();
    EXPECT_EQ(extractBetween(c.text, c.start, c.end), c.expected);
}

// The first start mark wins and the end mark is looked for after it; in the last case, quotes
// before the start mark must not end the text. A missing or cut-off mark gives an empty answer,
// and an empty start mark matches at position 0. Marks spelled "#13#10" stand for a carriage
// return and line feed in the text. Blanks and line ends are trimmed at both ends only, so "x y"
// keeps its inner blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractBetweenTable,
    ::testing::Values(BetweenCase{"simple", "a<b>x</b>c", "<b>", "</b>", "x"},
                      BetweenCase{"firstStartMarkWins", "<b>1</b><b>2</b>", "<b>", "</b>", "1"},
                      BetweenCase{"trimmed", "<b> \t x y \r\n</b>", "<b>", "</b>", "x y"},
                      BetweenCase{"noStartMark", "abc", "<b>", "</b>", ""},
                      BetweenCase{"noEndMark", "<b>abc", "<b>", "</b>", ""},
                      BetweenCase{"endMarkMustFitInTheText", "<b>abc</", "<b>", "</b>", ""},
                      BetweenCase{"emptyStartMarkIsAtTheStart", "  abc|def", "", "|", "abc"},
                      BetweenCase{"lineBreakMarks", "x\r\nvalue\r\ny", "#13#10", "#13#10", "value"},
                      BetweenCase{"endMarkSearchedAfterTheStartMark", "\"x\"main?page=4\"", "\"main?page=", "\"", "4"}),
    [](const ::testing::TestParamInfo<BetweenCase> &info) { return std::string(info.param.label); });

struct PageCase
{
    const char *label;
    std::string html;
    int page;
};

void PrintTo(const PageCase &c, std::ostream *os)
{
    *os << c.label;
}

class StartPageTable : public ::testing::TestWithParam<PageCase>
{};

TEST_P(StartPageTable, ReadsTheStartPage)
{
    EXPECT_EQ(startPageOf(GetParam().html), GetParam().page);
}

// Page 1 is the answer whenever no number can be read: no mark, no closing quote, nothing or a
// letter between the quotes, or a value too large for an int such as 99999999999. Blanks around
// the number are allowed, and the first mark wins over later ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartPageTable,
    ::testing::Values(PageCase{"named", "BWRunViewer(\"src\", \"main?page=5\", \"width\", \"100%\");", 5},
                      PageCase{"notANumber", "BWRunViewer(\"src\", \"main?page=x\");", 1},
                      PageCase{"noClosingQuote", "BWRunViewer(\"src\", \"main?page=3", 1},
                      PageCase{"absent", "<html></html>", 1}, PageCase{"empty", "\"main?page=\"", 1},
                      PageCase{"blanksTrimmed", "\"main?page= 12 \"", 12},
                      PageCase{"firstOneWins", "\"main?page=2\" \"main?page=9\"", 2},
                      PageCase{"tooLarge", "\"main?page=99999999999\"", 1}),
    [](const ::testing::TestParamInfo<PageCase> &info) { return std::string(info.param.label); });

TEST(WindowsPlayerIndexPage, ReadsTitleAndStartPageFromTheFile)
{
    const QString folder = makeTempFolder(QStringLiteral("index"));
    const QString path = folder + QStringLiteral("/index.html");
    // Mixed line ends; the title runs over a line break and has blanks around it.
    ASSERT_TRUE(writeFile(path, "\xEF\xBB\xBF<html>\r\n<head><title>\n   Sea \xc3\xa4nd Sky  \r</title>\n"
                                "<script>BWRunViewer(\"src\", \"main?page=7\", \"quality\", \"high\");</script>"));
    const IndexPage page = readIndexHtml(fsPath(path));
    EXPECT_TRUE(page.found);
    EXPECT_EQ(page.startPage, 7);
    EXPECT_EQ(page.title, "Sea \xc3\xa4nd Sky");

    // Latin-1 bytes become UTF-8.
    ASSERT_TRUE(writeFile(path, "<title>Caf\xe9</title>"));
    EXPECT_EQ(readIndexHtml(fsPath(path)).title, "Caf\xc3\xa9");

    // No title element: the title is empty (and still replaces the caption).
    ASSERT_TRUE(writeFile(path, "<html></html>"));
    const IndexPage untitled = readIndexHtml(fsPath(path));
    // found tells a page without a title from a page that is not there; title and start page alone
    // would look the same for both.
    EXPECT_TRUE(untitled.found);
    EXPECT_EQ(untitled.title, "");
    EXPECT_EQ(untitled.startPage, 1);

    const IndexPage missing = readIndexHtml(fsPath(folder + QStringLiteral("/absent.html")));
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.startPage, 1);
}

// ---------------------------------------------------------------- the whole start

struct LoadCase
{
    // The three flags choose what goes into the program file, and failure is the outcome expected
    // from that mix.
    const char *label;
    bool appendZip;
    bool withMainMovie;
    bool withIndex;
    LoadFailure failure;
};

void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.label;
}

class LoadBookTable : public ::testing::TestWithParam<LoadCase>
{};

TEST_P(LoadBookTable, UnpacksTheBookOrSaysWhyNot)
{
    const LoadCase &c = GetParam();
    // This entry is in each archive, so the archive is not empty even without movie and index, and
    // there is one file to look for after unpacking.
    QList<ZipItem> items = {{"data/data.js", "var bookinfo = '';"}};
    if (c.withMainMovie)
        items.append(ZipItem{"main.swf", "FWS", false});
    if (c.withIndex)
        items.append(ZipItem{"index.html", "<html><head><title> The Book </title></head>"
                                           "<body>\"main?page=5\"</body></html>"});
    const QByteArray player = fakePlayer(3000);
    const QString program = writeProgram(c.appendZip ? appendBook(player, makeZip(items)) : player);
    const QString temp = makeTempFolder(QStringLiteral("load"));
    std::mt19937 random(42);

    const LoadedBook book = loadBook(fsPath(program), fsPath(temp), random);
    EXPECT_EQ(book.failure, c.failure) << book.detail;
    if (c.failure == LoadFailure::NoBook) {
        EXPECT_TRUE(book.folder.empty());
        EXPECT_TRUE(QDir(temp).isEmpty()); // nothing made before the trailer checks out
        // Without a book there is no folder, so the checks below would have nothing to look at.
        return;
    }
    // Holds for NoMainMovie too: the missing movie is noticed with the book already unpacked, so
    // the folder and its files are there and the path is handed back.
    ASSERT_FALSE(book.folder.empty());
    const QString folder = qPath(book.folder);
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(temp).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("offline")));
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1); // no zip copy left
    EXPECT_EQ(readFile(folder + QStringLiteral("/data/data.js")), "var bookinfo = '';");
    if (c.failure == LoadFailure::None) {
        EXPECT_EQ(readFile(folder + QStringLiteral("/main.swf")), "FWS");
        EXPECT_EQ(book.index.found, c.withIndex);
        // Without an index page the start page falls back to 1; with one it is the 5 from the
        // page's text.
        EXPECT_EQ(book.index.startPage, c.withIndex ? 5 : 1);
        if (c.withIndex) {
            EXPECT_EQ(book.index.title, "The Book");
        }
    }
}

// The flags stand in the order appendZip, withMainMovie, withIndex. A missing index page is no
// failure, but a missing main.swf is.
INSTANTIATE_TEST_SUITE_P(Cases, LoadBookTable,
                         ::testing::Values(LoadCase{"book", true, true, true, LoadFailure::None},
                                           LoadCase{"withoutIndexPage", true, true, false, LoadFailure::None},
                                           LoadCase{"withoutMainMovie", true, false, true, LoadFailure::NoMainMovie},
                                           LoadCase{"barePlayer", false, false, false, LoadFailure::NoBook}),
                         [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.label); });

TEST(WindowsPlayerLoad, MissingProgramAndUnusableTemporaryFolder)
{
    std::mt19937 random(3);
    const QString temp = makeTempFolder(QStringLiteral("load"));
    // A program that cannot be opened is reported just like one that carries no book.
    EXPECT_EQ(loadBook(fsPath(temp + QStringLiteral("/absent.exe")), fsPath(temp), random).failure,
              LoadFailure::NoBook);

    // A file where the temporary folder should be: no folder can be made under it.
    const QString program = writeProgram(appendBook(fakePlayer(900), makeZip({{"main.swf", "FWS"}})));
    const QString notAFolder = temp + QStringLiteral("/file");
    ASSERT_TRUE(writeFile(notAFolder, "x"));
    const LoadedBook book = loadBook(fsPath(program), fsPath(notAFolder), random);
    EXPECT_EQ(book.failure, LoadFailure::CreateFolder);
    EXPECT_TRUE(book.folder.empty());
    // folder stays empty because nothing was made, while folderTried keeps the path that was
    // attempted, so that a message can name it.
    EXPECT_TRUE(qPath(book.folderTried).startsWith(notAFolder + QStringLiteral("/offline")));
}

TEST(WindowsPlayerLoad, UnpacksTheZipOurPublishingWritesByteForByte)
{
    // A book folder as publishing packs it: pictures stored, text deflated on several threads.
    const QString book = makeTempFolder(QStringLiteral("ourbook"));
    QByteArray noise(50000, '\0');
    quint32 seed = 3;
    for (char &c : noise) {
        // The 32-bit product wraps around on purpose, which makes this a simple repeatable
        // generator. Its top byte is used because the low bits repeat after short cycles. From
        // seed 3 the first state is 1018897798, which gives byte 60.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    writeFile(book + QStringLiteral("/index.html"),
              "<html><head><title>Ours</title></head><body>\"main?page=2\"</body></html>");
    writeFile(book + QStringLiteral("/main.swf"), QByteArray("FWS\x0a", 4) + noise.left(300));
    for (int i = 1; i <= 30; ++i) {
        // Each picture starts at another place and has its own length: page 1 has 20001 bytes from
        // position 1, page 30 has 20030 from position 30. Mixed-up entries would therefore show in
        // the byte comparison.
        writeFile(book + QStringLiteral("/content/pages/page%1.jpg").arg(i), noise.mid(i, 20000 + i));
        writeFile(book + QStringLiteral("/WebSearch/page%1.html").arg(i),
                  QByteArray("<p>text</p>\n").repeated(100 * i));
    }
    writeFile(book + QStringLiteral("/data/search.xml"),
              QByteArray("<page><text>words</text></page>\n").repeated(5000));
    // An empty folder holds no file that could bring it back, so the archive must have an entry of
    // its own for it.
    QDir().mkpath(book + QStringLiteral("/offline"));
    const QString zip = makeTempFolder(QStringLiteral("ourzip")) + QStringLiteral("/book.zip");
    QString error;
    ASSERT_TRUE(bw::zip::create(zip, book, &error)) << error.toStdString();

    const QString program = writeProgram(appendBook(fakePlayer(4099), readFile(zip)));
    const QString temp = makeTempFolder(QStringLiteral("ourload"));
    std::mt19937 random(7);
    const LoadedBook loaded = loadBook(fsPath(program), fsPath(temp), random);
    // Stops here on failure, since the comparisons below need the unpacked folder.
    ASSERT_EQ(loaded.failure, LoadFailure::None) << loaded.detail;
    EXPECT_EQ(loaded.index.title, "Ours");
    const QString folder = qPath(loaded.folder);
    // Compares names and folders, including the empty "offline/". A lost or an extra entry shows
    // here, before the contents are compared.
    EXPECT_EQ(listTree(folder), listTree(book));
    for (const QString &name : listTree(book)) {
        // Names ending in a slash are folders and have no bytes to compare.
        if (!name.endsWith(QLatin1Char('/'))) {
            EXPECT_EQ(readFile(folder + QLatin1Char('/') + name), readFile(book + QLatin1Char('/') + name))
                << name.toStdString();
        }
    }
}

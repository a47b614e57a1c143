// Zip archives: unpacking what others made (archives written by python3's zipfile,
// including hostile ones) and packing our folders (read back by zipfile).
#include "platform/zip.h"

#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace test = bw::test;

// Prefers the system's own interpreter; where that is absent, the bare name is passed on to be
// looked up.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Writes a zip as described by a JSON file: entries with name, base64 data, an optional
// Unix mode (stored the way Unix zip tools store it) and stored instead of deflated;
// "encrypt" marks every entry encrypted in both headers.
const char *const kMakeZip = R"(import base64, json, sys, zipfile
spec = json.load(open(sys.argv[1]))
with zipfile.ZipFile(spec["path"], "w") as z:
    for e in spec["entries"]:
        info = zipfile.ZipInfo(e["name"], date_time=(2021, 3, 4, 5, 6, 8))
        info.compress_type = zipfile.ZIP_STORED if e.get("stored") else zipfile.ZIP_DEFLATED
        if "mode" in e:
            info.create_system = 3
            info.external_attr = e["mode"] << 16
        z.writestr(info, base64.b64decode(e["data"]))
if spec.get("encrypt"):
    data = bytearray(open(spec["path"], "rb").read())
    for signature, flag in ((b"PK\x03\x04", 6), (b"PK\x01\x02", 8)):
        i = data.find(signature)
        while i >= 0:
            data[i + flag] |= 1
            i = data.find(signature, i + 4)
    open(spec["path"], "wb").write(data)
)";

// What zipfile reads in a zip: every entry's name, Unix mode, system, UTF-8 flag and
// data, and the first damaged entry.
const char *const kReadZip = R"(import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    out = {"bad": z.testzip(), "entries": [
        {"name": i.filename, "mode": i.external_attr >> 16, "system": i.create_system,
         "utf8": bool(i.flag_bits & 0x800), "method": i.compress_type, "size": i.file_size,
         "packed": i.compress_size, "offset": i.header_offset, "data": base64.b64encode(z.read(i)).decode()}
        for i in z.infolist()]}
print(json.dumps(out))
)";

// Writes each helper script once per run and answers its path from then on. The name alone is the
// key: a second text under a name already used would be ignored, so every script needs its own
// name.
QString script(const char *name, const char *text)
{
    static QMap<QString, QString> written;
    if (!written.contains(QLatin1String(name))) {
        const QString path = test::makeTempFolder(QStringLiteral("scripts")) + QLatin1Char('/') + QLatin1String(name);
        test::writeFile(path, QByteArray(text));
        written.insert(QLatin1String(name), path);
    }
    return written.value(QLatin1String(name));
}

// One entry as makeZip() hands it to the Python script. The name goes into the archive as it
// stands, which is how tests get names such as "../x" into one.
struct ZipEntry
{
    QString name;
    QByteArray data;
    int mode = -1; // Unix mode with its file type; -1 writes none
    bool stored = false;
};

// Describes the archive in a JSON file beside it and lets kMakeZip write it, so that extract() is
// tested on archives our own writer had no part in. Each call uses a fresh folder, so equal file
// names do not collide.
QString makeZip(const QList<ZipEntry> &entries, bool encrypt = false,
                const QString &fileName = QStringLiteral("in.zip"))
{
    const QString path = test::makeTempFolder(QStringLiteral("zips")) + QLatin1Char('/') + fileName;
    QJsonArray list;
    for (const ZipEntry &e : entries) {
        // The contents travel as base64 because a JSON string cannot carry arbitrary bytes.
        QJsonObject o{{"name", e.name}, {"data", QString::fromLatin1(e.data.toBase64())}, {"stored", e.stored}};
        // For -1 the key is left out altogether, and the script then leaves the entry's system and
        // attributes as zipfile sets them.
        if (e.mode >= 0)
            o.insert(QStringLiteral("mode"), e.mode);
        list.append(o);
    }
    const QString spec = path + QStringLiteral(".json");
    test::writeFile(spec, QJsonDocument(QJsonObject{{"path", path}, {"entries", list}, {"encrypt", encrypt}}).toJson());
    EXPECT_EQ(test::runProgram(python(), {script("makezip.py", kMakeZip), spec}), 0);
    QFile::remove(spec);
    return path;
}

QJsonObject readZip(const QString &path)
{
    QByteArray out;
    EXPECT_EQ(test::runProgram(python(), {script("readzip.py", kReadZip), path}, &out), 0);
    // If the script failed, the output does not parse and the object is empty. Its "bad" value is
    // then undefined rather than null, so callers that check isNull() fail as well instead of
    // taking the archive for a good one.
    return QJsonDocument::fromJson(out).object();
}

// Every file and folder below root (links not followed) with its contents' digest.
QMap<QString, QString> snapshot(const QString &root)
{
    // A map, so that two trees compare equal whatever order the file system lists them in.
    QMap<QString, QString> tree;
    // Hidden and System are needed to see dot files and things such as pipes or broken links;
    // without them a stray file of that sort would go unnoticed.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The link test has to come first, since isDir() follows a link and would report a link to
        // a folder as a folder.
        QByteArray what = info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8()
                          : info.isDir()
                              ? QByteArray("folder")
                              : QCryptographicHash::hash(test::readFile(path), QCryptographicHash::Sha1).toHex();
        // Keys keep their leading slash: root "/t/x" and "/t/x/a.txt" give "/a.txt". Permissions
        // and times are not part of a snapshot, so tests that care about them check them
        // separately.
        tree.insert(path.mid(root.size()), QString::fromUtf8(what));
    }
    return tree;
}

// Looks at the owner's execute bit alone and follows links; a path that cannot be examined counts
// as not executable.
bool isExecutable(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IXUSR);
}

const QByteArray kText = "the quick brown fox\n";

} // namespace

TEST(ZipExtract, UnpacksFlatAndNestedArchives)
{
    struct Case
    {
        const char *label;
        QList<ZipEntry> entries;
        QMap<QString, QByteArray> expected; // relative path -> contents; folders as "/"
    };
    // The pattern repeats every 251 bytes, which fits no power-of-two buffer, so a buffer lost or
    // written twice changes the contents. At 70000 bytes it is longer than 64 KiB. The first case
    // stores it and the second deflates it.
    QByteArray binary;
    for (int i = 0; i < 70000; ++i)
        binary.append(char(i * 7 % 251));
    // The expected trees state the rules for names. A backslash separates like a slash, so
    // "dir\file.txt" lands in the folder dir. Parts that are just "." drop out, so "./lead.txt"
    // becomes lead.txt and "./" alone gives nothing. Folders no entry names are made when a file
    // needs them.
    const QList<Case> cases = {
        {"flat",
         {{"theme.xml", "<theme/>"}, {"bg.jpg", binary, -1, true}},
         {{"theme.xml", "<theme/>"}, {"bg.jpg", binary}}},
        {"nested with folder entries",
         {{"Top/", ""}, {"Top/theme.xml", kText}, {"Top/icons/", ""}, {"Top/icons/a.png", binary}},
         {{"Top", "/"}, {"Top/theme.xml", kText}, {"Top/icons", "/"}, {"Top/icons/a.png", binary}}},
        {"folders only implied", {{"a/b/c.txt", kText}}, {{"a", "/"}, {"a/b", "/"}, {"a/b/c.txt", kText}}},
        {"backslashes and dot parts",
         {{"dir\\file.txt", kText}, {"./lead.txt", "x"}, {"./", ""}},
         {{"dir", "/"}, {"dir/file.txt", kText}, {"lead.txt", "x"}}},
        {"empty folder and empty file", {{"empty/", ""}, {"zero.bin", ""}}, {{"empty", "/"}, {"zero.bin", ""}}},
        {"names in UTF-8",
         {{QStringLiteral("caf\u00e9/\u00fcber.txt"), kText}},
         {{QStringLiteral("caf\u00e9"), "/"}, {QStringLiteral("caf\u00e9/\u00fcber.txt"), kText}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString zip = makeZip(c.entries);
        // The destination goes one level below a fresh folder: extract() wants a destination that
        // does not exist yet, and the parent can then be listed for leftovers.
        const QString parent = test::makeTempFolder(QStringLiteral("unzip"));
        const QString dest = parent + QStringLiteral("/out");
        QString error;
        ASSERT_TRUE(bw::zip::extract(zip, dest, &error)) << error.toStdString();

        QMap<QString, QByteArray> found;
        QDirIterator it(dest, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The extra 1 skips the slash after dest, so keys read like entry names. A folder is
            // marked "/", which no file in these cases has as its contents.
            found.insert(path.mid(dest.size() + 1), it.fileInfo().isDir() ? QByteArray("/") : test::readFile(path));
        }
        EXPECT_EQ(found, c.expected);
        // Nothing but the destination is left in its parent: no staging folder.
        EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("out")});
        // A folder readable by its owner alone would lack this bit.
        EXPECT_EQ(QFileInfo(dest).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther)
            << "the unpacked folder is an ordinary folder, not a private temporary one";
    }
}

TEST(ZipExtract, KeepsExecutableBitsAndTimes)
{
    // The modes are octal and carry the file type above the permissions: 0100000 marks an ordinary
    // file, so 0100755 is such a file with rwxr-xr-x. The script's time ends in 8 seconds, an even
    // number, because a zip's basic time field counts in steps of two seconds and an odd one could
    // not come back exactly.
    const QString zip = makeZip({{"run.sh", "#!/bin/sh\n", 0100755}, {"plain.txt", kText, 0100644}});
    const QString dest = test::makeTempFolder(QStringLiteral("unzip")) + QStringLiteral("/out");
    QString error;
    ASSERT_TRUE(bw::zip::extract(zip, dest, &error)) << error.toStdString();
    EXPECT_TRUE(isExecutable(dest + QStringLiteral("/run.sh")));
    EXPECT_FALSE(isExecutable(dest + QStringLiteral("/plain.txt")));
    // The entries were stamped 2021-03-04 05:06:08, local time.
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/plain.txt")).lastModified(),
              QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)));
}

// The rule is all or nothing: one entry that cannot be accepted makes extract() fail with a reason
// that names the problem, and not even the good entries before it reach the disk.
TEST(ZipExtract, RefusesTheWholeArchiveForOneBadEntry)
{
    struct Case
    {
        const char *label;
        QList<ZipEntry> entries;
        // Part of the expected message, so that a case cannot pass by being refused for some other
        // reason.
        const char *because;
        // Left out by all cases but the last, which then take false.
        bool encrypt = false;
    };
    // Each archive starts with harmless entries, which must not be written either.
    const ZipEntry good{"theme.xml", "<theme/>"};
    const ZipEntry goodFolder{"icons/", ""};
    // The deeper case shows that parts are counted, not just the first one looked at: in
    // "icons/../../../x" the depth goes 1, 0, -1, and below 0 it has left the folder. For the
    // links, the entry's data is the link's target, as Unix tools store it. "icons" is refused
    // because the entry after it needs a folder of that name.
    const QList<Case> cases = {
        {"parent folder", {good, {"../x", kText}}, "leads out of its folder"},
        {"parent folder deeper", {good, goodFolder, {"icons/../../../x", kText}}, "leads out of its folder"},
        {"parent folder with backslashes", {good, {"..\\x", kText}}, "leads out of its folder"},
        {"parent folder as a folder entry", {good, {"../up/", ""}}, "leads out of its folder"},
        {"absolute path", {good, {"/tmp/bramwick-zip-test-x", kText}}, "has an absolute path"},
        {"drive letter", {good, {"C:/x", kText}}, "has an absolute path"},
        {"link to a file outside", {good, {"link", "/etc/passwd", 0120777}}, "is a link"},
        {"link to the parent folder", {good, goodFolder, {"icons/up", "../..", 0120755}}, "is a link"},
        {"named pipe", {good, {"fifo", "", 0010644}}, "is a special file"},
        {"device", {good, {"dev", "", 0020644}}, "is a special file"},
        {"same name twice", {good, {"theme.xml", "<other/>"}}, "appears twice"},
        {"file and folder of one name", {good, {"icons", kText}, {"icons/a.png", kText}}, "both a file and a folder"},
        {"encrypted", {good, {"secret.txt", kText}}, "is encrypted", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString zip = makeZip(c.entries, c.encrypt);
        const QString root = test::makeTempFolder(QStringLiteral("refuse"));
        // Three levels below root, so that an entry that did climb out would still land inside
        // root: "../x" would give a/b/x and "icons/../../../x" would give a/x. The snapshots can
        // see both.
        const QString dest = root + QStringLiteral("/a/b/out");
        // Made before the first snapshot, so that these folders are not taken for something
        // extract() wrote.
        QDir().mkpath(root + QStringLiteral("/a/b"));
        const auto before = snapshot(root);

        QString error;
        EXPECT_FALSE(bw::zip::extract(zip, dest, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.because))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dest));
        EXPECT_EQ(snapshot(root), before) << "nothing is written anywhere";
        // The absolute path lies outside root, where the snapshots do not reach, so it needs a
        // check of its own.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/bramwick-zip-test-x")));
    }
}

TEST(ZipExtract, BoundsTheTotalSize)
{
    // The entries unpack to 600 + 500 = 1100 bytes. A bound of 1100 is just enough and 1099 is one
    // too few, although each entry alone stays below it: the sum is what counts.
    const QString zip = makeZip({{"a.bin", QByteArray(600, 'a')}, {"b.bin", QByteArray(500, 'b')}});
    // Ten megabytes of zeros pack into a few kilobytes.
    const QString bomb = makeZip({{"zeros.bin", QByteArray(10 * 1024 * 1024, '\0')}});
    // Makes sure the archive really is small, so that a check of its packed size against the 1 MiB
    // bound would let it through.
    ASSERT_LT(QFileInfo(bomb).size(), 64 * 1024);
    struct Case
    {
        QString zip;
        qint64 bound;
        bool ok;
    };
    // The bound is inclusive, and 0 means no bytes at all, not "no limit".
    const Case cases[] = {
        {zip, 1100, true},
        {zip, 1099, false},
        {zip, 0, false},
        {bomb, 1024 * 1024, false},
        {bomb, 10 * 1024 * 1024, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bound);
        const QString parent = test::makeTempFolder(QStringLiteral("bound"));
        QString error;
        EXPECT_EQ(bw::zip::extract(c.zip, parent + QStringLiteral("/out"), &error, c.bound), c.ok)
            << error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.contains(QStringLiteral("unpacks to more than %1 bytes").arg(c.bound)))
                << error.toStdString();
            // Hidden entries are included, so a staging folder left behind under a dot name would
            // be found too.
            EXPECT_TRUE(QDir(parent).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        }
    }
}

TEST(ZipExtract, DamagedOrMissingArchivesWriteNothing)
{
    // 16 bytes 64 times over, 1024 in all. The entry is stored, so these bytes stand in the
    // archive as they are and can be searched for; deflated, they could not be found.
    const QByteArray payload = QByteArray("0123456789abcdef").repeated(64);
    // The intact entry comes first, so a reader that wrote entries as it went would leave
    // first.txt behind before reaching the damage.
    const QString good = makeZip({{"first.txt", kText, -1, true}, {"second.bin", payload, -1, true}});
    const QByteArray bytes = test::readFile(good);
    const QString folder = test::makeTempFolder(QStringLiteral("damaged"));

    QByteArray flipped = bytes; // a byte of the second entry's stored data changed: its CRC no longer matches
    const qsizetype at = flipped.indexOf(payload);
    // indexOf() gives -1 if the data is not found, and the change below would then hit some other
    // byte.
    ASSERT_GT(at, 0);
    // Offset 100 is 4 places into a repeat of the 16 characters (100 = 6 * 16 + 4), so a '4'
    // becomes 'X' and the data really differs.
    flipped[at + 100] = 'X';
    test::writeFile(folder + QStringLiteral("/crc.zip"), flipped);
    // A zip's directory stands at its end, so the first half has lost it, even though the first
    // entry is whole.
    test::writeFile(folder + QStringLiteral("/cut.zip"), bytes.left(bytes.size() / 2));
    test::writeFile(folder + QStringLiteral("/text.zip"), "this is not a zip archive\n");
    test::writeFile(folder + QStringLiteral("/empty.zip"), QByteArray());

    // The reasons are kept apart: an archive that opens but has bad data, a file that is no
    // archive, and no file at all. missing.zip is named here and deliberately not written above.
    const struct
    {
        const char *file;
        const char *because;
    } cases[] = {
        {"crc.zip", "is damaged"},
        {"cut.zip", "not a readable zip archive"},
        {"text.zip", "not a readable zip archive"},
        {"empty.zip", "not a readable zip archive"},
        {"missing.zip", "does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString parent = test::makeTempFolder(QStringLiteral("out"));
        QString error;
        EXPECT_FALSE(bw::zip::extract(folder + QLatin1Char('/') + QLatin1String(c.file),
                                      parent + QStringLiteral("/out"), &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.because))) << error.toStdString();
        EXPECT_TRUE(QDir(parent).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

TEST(ZipExtract, NeverReplacesAnExistingDestination)
{
    const QString zip = makeZip({{"a.txt", "new"}});
    const QString parent = test::makeTempFolder(QStringLiteral("exists"));
    const QString dest = parent + QStringLiteral("/out");
    test::writeFile(dest + QStringLiteral("/a.txt"), "old");
    QDir().mkpath(parent + QStringLiteral("/elsewhere"));
    // The link leads to an existing empty folder. If extract() unpacked through it, the file would
    // turn up under elsewhere and change the snapshot.
    ASSERT_TRUE(QFile::link(parent + QStringLiteral("/elsewhere"), parent + QStringLiteral("/linked")));
    const auto before = snapshot(parent);

    // The same archive is tried on an ordinary folder and on a link; both must be refused with
    // their contents kept, a.txt still reading "old".
    for (const QString &target : {dest, parent + QStringLiteral("/linked")}) {
        QString error;
        EXPECT_FALSE(bw::zip::extract(zip, target, &error));
        EXPECT_TRUE(error.contains(QLatin1String("already exists"))) << error.toStdString();
    }
    EXPECT_EQ(snapshot(parent), before);
}

namespace {

// A folder like a published book: nested folders, an empty one, a hidden file, an
// executable, names whose byte order differs from other orders.
QString makeBookFolder()
{
    const QString folder = test::makeTempFolder(QStringLiteral("book"));
    test::writeFile(folder + QStringLiteral("/index.html"), "<html></html>");
    test::writeFile(folder + QStringLiteral("/data/pages.xml"), "<pages/>");
    test::writeFile(folder + QStringLiteral("/data/languages/languages.xml"), "<languages/>");
    test::writeFile(folder + QStringLiteral("/B.txt"), "upper");
    test::writeFile(folder + QStringLiteral("/a.txt"), "lower");
    test::writeFile(folder + QStringLiteral("/\u00e9t\u00e9.txt"), "accent");
    test::writeFile(folder + QStringLiteral("/.hidden"), "dot");
    test::writeFile(folder + QStringLiteral("/run.sh"), "#!/bin/sh\n");
    // Adds the owner's execute bit to the permissions already there, without touching the others.
    QFile::setPermissions(folder + QStringLiteral("/run.sh"),
                          QFile::permissions(folder + QStringLiteral("/run.sh")) | QFileDevice::ExeOwner);
    // No file lies in it, so it survives packing only if folders get entries of their own.
    QDir().mkpath(folder + QStringLiteral("/empty"));
    return folder;
}

// A program in out (a file named player) carried by the file at path, with its tail.
bw::zip::Carrier makeCarrier(const QString &out, const QString &path)
{
    const QString head = out + QStringLiteral("/player");
    // "MZ program" is 10 bytes, so the head is 10000 bytes long, the number the tail spells out in
    // ten digits. Whoever changes the head must change the tail here and in the tests that compare
    // the whole carrier.
    test::writeFile(head, QByteArray("MZ program").repeated(1000));
    return {path, head, QFileInfo(head).size(), "0000010000"};
}

} // namespace

TEST(ZipCreate, PacksTheFolderDepthFirstInByteOrder)
{
    const QString folder = makeBookFolder();
    const QString zip = test::makeTempFolder(QStringLiteral("zipout")) + QStringLiteral("/book.zip");
    QString error;
    ASSERT_TRUE(bw::zip::create(zip, folder, &error)) << error.toStdString();

    // Names are ordered by their UTF-8 bytes, with files and folders mixed: '.' (0x2E), 'B'
    // (0x42), 'a' (0x61), and the accented name last because it begins with 0xC3. An order that
    // ignores case would put a.txt before B.txt. A folder stands right before its contents.
    const QStringList expected = {
        ".hidden",
        "B.txt",
        "a.txt",
        "data/",
        "data/languages/",
        "data/languages/languages.xml",
        "data/pages.xml",
        "empty/",
        "index.html",
        "run.sh",
        QStringLiteral("\u00e9t\u00e9.txt"),
    };
    // Read with our own reader here and with zipfile below, so an error shared by our writer and
    // reader does not hide.
    EXPECT_EQ(bw::zip::entryNames(zip, &error), expected);

    const QJsonObject read = readZip(zip);
    EXPECT_TRUE(read.value(QStringLiteral("bad")).isNull()) << "zipfile finds every CRC right";
    QStringList names;
    for (const QJsonValue &v : read.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString name = e.value(QStringLiteral("name")).toString();
        names << name;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(e.value(QStringLiteral("system")).toInt(), 3) << "Unix attributes";
        const int mode = e.value(QStringLiteral("mode")).toInt();
        // Modes are evened out, not copied: makeBookFolder() gives run.sh just the owner's execute
        // bit, yet its entry must read 0100755. The zip therefore does not depend on the umask of
        // whoever made the folder.
        const int expectedMode = name.endsWith(QLatin1Char('/'))   ? 040755
                                 : name == QLatin1String("run.sh") ? 0100755
                                                                   : 0100644;
        EXPECT_EQ(mode, expectedMode);
        // 0xE9 is the accented first letter of the one name that is not plain ASCII.
        EXPECT_EQ(e.value(QStringLiteral("utf8")).toBool(), name.startsWith(QChar(0xe9)))
            << "only names beyond ASCII need the UTF-8 mark";
        if (!name.endsWith(QLatin1Char('/'))) {
            EXPECT_EQ(QByteArray::fromBase64(e.value(QStringLiteral("data")).toString().toLatin1()),
                      test::readFile(folder + QLatin1Char('/') + name));
        }
    }
    EXPECT_EQ(names, expected);

    // And back: our own unpacking gives the same tree.
    const QString back = test::makeTempFolder(QStringLiteral("back")) + QStringLiteral("/book");
    ASSERT_TRUE(bw::zip::extract(zip, back, &error)) << error.toStdString();
    EXPECT_EQ(snapshot(back), snapshot(folder));
    // Needed besides the snapshots, which say nothing about permissions.
    EXPECT_TRUE(isExecutable(back + QStringLiteral("/run.sh")));
}

TEST(ZipCreate, StoresCompressedFilesAndDeflatesTheRest)
{
    // Many files to deflate, so that several threads share them; pictures and movies stored.
    const QString folder = test::makeTempFolder(QStringLiteral("mixed"));
    // Bytes that hardly compress, the same on each run because the seed is fixed.
    QByteArray noise(200000, '\0');
    quint32 seed = 7;
    for (char &c : noise) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after a few steps.
        // The multiplication may wrap, which is well defined for unsigned numbers.
        c = char(seed >> 24);
    }
    // The zip method expected for each file: 0 is stored, 8 is deflated.
    QMap<QString, int> methods;
    // Extensions in capitals are among them (.JPEG, .MP4), so the writer must compare them without
    // regard to case.
    for (const char *name : {"content/pages/page1.jpg", "content/thumbs/page1.JPEG", "media/a.png", "media/b.gif",
                             "media/c.mp3", "media/d.MP4", "vector/e.swf", "pages/f.flv"}) {
        test::writeFile(folder + QLatin1Char('/') + QLatin1String(name), noise);
        methods.insert(QLatin1String(name), 0);
    }
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("web/page%1.html").arg(i);
        test::writeFile(folder + QLatin1Char('/') + name, QByteArray("<p>page text</p>\n").repeated(200 + i * 50));
        // The sizes grow with i, from 200 repeats to 2150, so the pages do not all take equally
        // long to deflate.
        methods.insert(name, 8);
    }
    test::writeFile(folder + QStringLiteral("/data/empty.xml"), QByteArray());
    // An empty file is still marked deflated, not stored.
    methods.insert(QStringLiteral("data/empty.xml"), 8);
    // Big enough to be deflated in pieces on several threads, and not a whole number of them.
    QByteArray script;
    // Each line holds a different number and a bit of noise, so the script shrinks but not to
    // nearly nothing. The loop stops at the first line that reaches 1300000 bytes.
    for (int i = 0; script.size() < 1300 * 1000; ++i)
        script += "var page" + QByteArray::number(i) + " = '" + noise.mid(i % 1000, 40).toBase64() + "';\n";
    test::writeFile(folder + QStringLiteral("/data/data.js"), script);
    methods.insert(QStringLiteral("data/data.js"), 8);
    test::writeFile(folder + QStringLiteral("/data/noise.bin"), noise);
    // The same bytes as the pictures, but expected deflated: the method follows from the file's
    // name, not from whether deflating gains anything.
    methods.insert(QStringLiteral("data/noise.bin"), 8);

    const QString zip = test::makeTempFolder(QStringLiteral("mixedout")) + QStringLiteral("/book.zip");
    QString error;
    ASSERT_TRUE(bw::zip::create(zip, folder, &error)) << error.toStdString();

    const QJsonObject read = readZip(zip);
    EXPECT_TRUE(read.value(QStringLiteral("bad")).isNull()) << "zipfile finds every CRC right";
    int files = 0;
    for (const QJsonValue &v : read.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString name = e.value(QStringLiteral("name")).toString();
        if (name.endsWith(QLatin1Char('/')))
            continue;
        ++files;
        SCOPED_TRACE(name.toStdString());
        // A file missing from the map gives -1, which is no method, so an unexpected entry fails
        // here.
        EXPECT_EQ(e.value(QStringLiteral("method")).toInt(), methods.value(name, -1));
        EXPECT_EQ(QByteArray::fromBase64(e.value(QStringLiteral("data")).toString().toLatin1()),
                  test::readFile(folder + QLatin1Char('/') + name));
        if (name.endsWith(QLatin1String(".html"))) {
            // The pages repeat one line, so they must pack to less than a tenth of their size.
            EXPECT_LT(e.value(QStringLiteral("packed")).toInt() * 10, e.value(QStringLiteral("size")).toInt());
        }
    }
    // The loop checks what is in the zip; the count shows that no file was left out.
    EXPECT_EQ(files, methods.size());
    QByteArray out;
    // "-tq" has unzip test every entry and write nothing to disk: a second reader that is not
    // ours.
    EXPECT_EQ(test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, &out), 0) << out.constData();

    const QString back = test::makeTempFolder(QStringLiteral("mixedback")) + QStringLiteral("/book");
    ASSERT_TRUE(bw::zip::extract(zip, back, &error)) << error.toStdString();
    EXPECT_EQ(snapshot(back), snapshot(folder));
}

TEST(ZipCreate, AFileTooBigToDeflateAheadIsDeflatedWhileWritten)
{
    // Its header is filled in once its data is written; the entries after it follow on.
    const QString folder = makeBookFolder();
    QByteArray block;
    // The lines do not repeat within a block: fewer than 100003 are needed, and the multiplier
    // shares no factor with that number. The product stays well within an int.
    for (int i = 0; block.size() < 1024 * 1024; ++i)
        block.append(QByteArray("line ") + QByteArray::number(i * 7919 % 100003) + '\n');
    // Just over 33 MiB, since a block ends at the first line that reaches 1 MiB.
    const QByteArray big = block.repeated(33);
    test::writeFile(folder + QStringLiteral("/big.txt"), big);

    const QString zip = test::makeTempFolder(QStringLiteral("bigout")) + QStringLiteral("/big.zip");
    QString error;
    ASSERT_TRUE(bw::zip::create(zip, folder, &error)) << error.toStdString();
    QByteArray out;
    EXPECT_EQ(test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, &out), 0) << out.constData();
    // The folder's other files are tiny, so an archive below half of big.txt's size means that
    // big.txt was compressed.
    EXPECT_LT(QFileInfo(zip).size() * 2, big.size()) << "deflated, not stored";
    const QString back = test::makeTempFolder(QStringLiteral("bigback")) + QStringLiteral("/book");
    ASSERT_TRUE(bw::zip::extract(zip, back, &error)) << error.toStdString();
    EXPECT_EQ(snapshot(back), snapshot(folder));
}

TEST(ZipCreate, ACarrierGetsItsHeadTheZipAndItsTailWrittenAlongside)
{
    const QString folder = makeBookFolder();
    test::writeFile(folder + QStringLiteral("/big.jpg"), QByteArray(3 * 1024 * 1024, 'j'));
    const QString out = test::makeTempFolder(QStringLiteral("carrier"));
    bw::zip::Carrier carrier = makeCarrier(out, out + QStringLiteral("/book.exe"));
    const QString head = carrier.head;
    const QString zip = out + QStringLiteral("/book.zip");
    QString error;
    ASSERT_TRUE(bw::zip::create(zip, folder, &error, {}, &carrier)) << error.toStdString();
    // The zip inside the carrier must match the separate one byte for byte, with nothing between
    // the three parts.
    EXPECT_EQ(test::readFile(carrier.path), test::readFile(head) + test::readFile(zip) + "0000010000");

    // Cancelled: neither file is touched. A carrier that cannot be written leaves the zip made.
    test::writeFile(zip, "earlier zip");
    test::writeFile(carrier.path, "earlier exe");
    // Returns false once 0.6 is reached, which stops the work when part of it has already been
    // done.
    EXPECT_FALSE(bw::zip::create(
        zip, folder, &error, [](double done) { return done < 0.6; }, &carrier));
    EXPECT_EQ(error, QStringLiteral("Cancelled"));
    EXPECT_EQ(test::readFile(zip), QByteArray("earlier zip"));
    EXPECT_EQ(test::readFile(carrier.path), QByteArray("earlier exe"));
    // The three are the head, the earlier zip and the earlier carrier.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file is left";
    // The folder "missing" does not exist, and create() is expected to fail rather than make it
    // for the carrier.
    carrier.path = out + QStringLiteral("/missing/book.exe");
    EXPECT_FALSE(bw::zip::create(zip, folder, &error, {}, &carrier));
    EXPECT_TRUE(error.contains(QStringLiteral("missing/book.exe"))) << error.toStdString();
    // create() answered false, yet the zip is complete: the 11 entries of the book folder and
    // big.jpg. A caller must not take false to mean that the earlier zip is still in place.
    EXPECT_EQ(bw::zip::entryNames(zip, &error).size(), 12);
}

TEST(ZipCreate, TheSameFolderGivesTheSameBytes)
{
    const QString folder = makeBookFolder();
    const QString out = test::makeTempFolder(QStringLiteral("twice"));
    QString error;
    // Anything that changes from run to run, such as the current time or which thread finishes
    // first, would show up as a difference between these two.
    ASSERT_TRUE(bw::zip::create(out + QStringLiteral("/1.zip"), folder, &error)) << error.toStdString();
    ASSERT_TRUE(bw::zip::create(out + QStringLiteral("/2.zip"), folder, &error)) << error.toStdString();
    EXPECT_EQ(test::readFile(out + QStringLiteral("/1.zip")), test::readFile(out + QStringLiteral("/2.zip")));
}

TEST(ZipCreate, AZipInsideItsFolderLeavesItselfOut)
{
    const QString folder = makeBookFolder();
    // The zip lies in the folder it packs. If it were not left out, it would have to contain
    // itself, and each new zip would carry the previous one.
    const QString zip = folder + QStringLiteral("/book.zip");
    QString error;
    for (int round = 0; round < 2; ++round) { // the second round finds the first zip in the folder
        SCOPED_TRACE(round);
        ASSERT_TRUE(bw::zip::create(zip, folder, &error)) << error.toStdString();
        // In the first round the only candidate is the file being written; in the second there is
        // also a finished book.zip from before.
        const QStringList names = bw::zip::entryNames(zip, &error);
        EXPECT_FALSE(names.contains(QStringLiteral("book.zip")));
        EXPECT_TRUE(names.contains(QStringLiteral("index.html")));
    }
    // No temporary file of the writer stays in the folder.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("book.zip*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("book.zip")});
}

TEST(ZipCreate, RefusesWhatItCannotPackAndKeepsTheEarlierZip)
{
    struct Case
    {
        const char *label;
        // A function rather than a path, so that each folder is made when its case runs and not
        // while the table is built.
        std::function<QString()> makeFolder;
        const char *because;
    };
    const QList<Case> cases = {
        {"a link to a file",
         [] {
             const QString f = makeBookFolder();
             QFile::link(QStringLiteral("/etc/hostname"), f + QStringLiteral("/data/host"));
             return f;
         },
         "links are not packed"},
        {"a link to a folder",
         [] {
             const QString f = makeBookFolder();
             // Following this link would pack a part of the system that is not in the book at all.
             QFile::link(QStringLiteral("/etc"), f + QStringLiteral("/etc"));
             return f;
         },
         "links are not packed"},
        {"a named pipe",
         [] {
             // A pipe has to be recognised by its type before it is opened, since opening one for
             // reading can block until somebody writes to it.
             const QString f = makeBookFolder();
             ::mkfifo(QFile::encodeName(f + QStringLiteral("/pipe")).constData(), 0644);
             return f;
         },
         "not a file or a folder"},
        {"a missing folder", [] { return test::makeTempFolder(QStringLiteral("gone")) + QStringLiteral("/none"); },
         "does not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString out = test::makeTempFolder(QStringLiteral("keep"));
        const QString zip = out + QStringLiteral("/book.zip");
        // Its exact text is the evidence: it must read the same after the failure, so create() may
        // replace the file only once the new zip is finished.
        test::writeFile(zip, "the earlier zip");
        QString error;
        EXPECT_FALSE(bw::zip::create(zip, c.makeFolder(), &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.because))) << error.toStdString();
        EXPECT_EQ(test::readFile(zip), QByteArray("the earlier zip"));
        // Also rules out a half-written file under another name, hidden or not.
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("book.zip")});
    }
}

TEST(ZipCreate, AnEmptyFolderGivesAnEmptyArchive)
{
    const QString zip = test::makeTempFolder(QStringLiteral("emptyzip")) + QStringLiteral("/empty.zip");
    QString error;
    ASSERT_TRUE(bw::zip::create(zip, test::makeTempFolder(QStringLiteral("nothing")), &error)) << error.toStdString();
    // An empty archive is not an empty file: it still needs its end record. zipfile has to open it
    // here, while a file of 0 bytes is refused by extract() in the test of damaged archives.
    const QJsonObject read = readZip(zip);
    EXPECT_TRUE(read.value(QStringLiteral("entries")).toArray().isEmpty());
    EXPECT_TRUE(bw::zip::entryNames(zip, &error).isEmpty());
    const QString dest = QFileInfo(zip).path() + QStringLiteral("/out");
    // Having nothing to unpack is a success, not an error.
    EXPECT_TRUE(bw::zip::extract(zip, dest, &error)) << error.toStdString();
    EXPECT_TRUE(QDir(dest).isEmpty());
}

TEST(ZipCreate, ReportsProgressAndCanBeCancelled)
{
    const QString folder = makeBookFolder();
    test::writeFile(folder + QStringLiteral("/big.bin"), QByteArray(4 * 1024 * 1024, 'z'));
    const QString out = test::makeTempFolder(QStringLiteral("progress"));
    QString error;

    QList<double> seen;
    // The callback's result decides whether to go on. The list it fills has no lock, so this works
    // only while the calls come one at a time.
    ASSERT_TRUE(bw::zip::create(out + QStringLiteral("/all.zip"), folder, &error, [&](double done) {
        seen << done;
        return true;
    })) << error.toStdString();
    // last() below needs at least one value.
    ASSERT_FALSE(seen.isEmpty());
    // Progress may stand still but never fall back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);

    const QString zip = out + QStringLiteral("/cancelled.zip");
    test::writeFile(zip, "the earlier zip");
    // Refuses at the very first call, so cancelling must work before any progress is made as well.
    EXPECT_FALSE(bw::zip::create(zip, folder, &error, [](double) { return false; }));
    EXPECT_EQ(error, QStringLiteral("Cancelled"));
    EXPECT_EQ(test::readFile(zip), QByteArray("the earlier zip"));
    // The two files are all.zip and the earlier cancelled.zip.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
}

TEST(ZipCreate, MoreEntriesThanTheClassicRecordCountsGetTheWideEndRecords)
{
    // 0xFFFF entries and more: the classic end record only points on to the zip64 one.
    const QString folder = test::makeTempFolder(QStringLiteral("manyentries"));
    // Every folder counts as an entry besides its files: 70 * (1000 + 1) = 70070, above 65535, the
    // most the classic record's 16-bit count can hold.
    constexpr int kFolders = 70;
    constexpr int kFilesPerFolder = 1000;
    for (int f = 0; f < kFolders; ++f) {
        const QString sub = folder + QStringLiteral("/f%1").arg(f);
        ASSERT_TRUE(QDir().mkpath(sub));
        for (int i = 0; i < kFilesPerFolder; ++i) {
            QFile file(sub + QStringLiteral("/%1.txt").arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Each file holds its own running number, so an entry paired with the wrong data can
            // be told. The last one, f69/999.txt, holds 69 * 1000 + 999 = 69999, which the Python
            // code below asks for.
            file.write(QByteArray::number(f * kFilesPerFolder + i));
        }
    }
    const QString zip = test::makeTempFolder(QStringLiteral("manyout")) + QStringLiteral("/many.zip");
    QString error;
    ASSERT_TRUE(bw::zip::create(zip, folder, &error)) << error.toStdString();

    const qsizetype entries = kFolders * (kFilesPerFolder + 1);
    // Guards the test itself: with smaller constants it would pass without ever needing the wide
    // records.
    ASSERT_GT(entries, 0xFFFF);
    EXPECT_EQ(bw::zip::entryNames(zip, &error).size(), entries) << error.toStdString();
    QByteArray out;
    // With "-c" the zip's path becomes sys.argv[1]. A failed assert ends Python with a code other
    // than 0, so the comparison with 0 covers the assertions too.
    EXPECT_EQ(test::runProgram(python(),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys, zipfile\n"
                                               "z = zipfile.ZipFile(sys.argv[1])\n"
                                               "assert z.testzip() is None\n"
                                               "assert z.read('f69/999.txt') == b'69999'\n"
                                               "print(len(z.infolist()))"),
                                zip},
                               &out),
              0)
        << out.constData();
    // The printed count ends in a line break, which is trimmed before it is read as a number.
    EXPECT_EQ(out.trimmed().toLongLong(), entries);
    EXPECT_EQ(test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, &out), 0) << out.constData();
}

namespace {

// Bytes that hardly compress and depend on the seed alone: the same seed gives the same bytes
// again, a different one other bytes.
QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return bytes;
}

// A book folder with pictures, some of which go into the zip early.
QString makePictureFolder()
{
    const QString folder = makeBookFolder();
    // Each picture has its own seed and length, so swapping two of them would be noticed.
    test::writeFile(folder + QStringLiteral("/content/pages/p1.jpg"), noise(300000, 1));
    test::writeFile(folder + QStringLiteral("/content/pages/p2.jpg"), noise(200001, 2));
    // Not among the early ones, so create() still has a picture to write itself.
    test::writeFile(folder + QStringLiteral("/content/pages/q.jpg"), noise(1000, 3));
    test::writeFile(folder + QStringLiteral("/content/thumbs/p1.jpg"), noise(5000, 4));
    return folder;
}

// Deliberately not in the folder's order, which would be p1.jpg, p2.jpg and then the thumbnail.
// That way the place in the file and the place in the listing can be told apart.
const QStringList kEarly = {"content/thumbs/p1.jpg", "content/pages/p2.jpg", "content/pages/p1.jpg"};

// Checks a zip of folder with tools we did not write: the entries as a zip of it made in
// full lists them, each file's bytes, unzip's test; answers the entries by their place.
QStringList checkZipOfFolder(const QString &zip, const QString &folder)
{
    // The zip made in full serves as the measure for names and order, so this helper does not need
    // to know the folder's contents.
    QString error;
    const QString full = test::makeTempFolder(QStringLiteral("fullzip")) + QStringLiteral("/full.zip");
    EXPECT_TRUE(bw::zip::create(full, folder, &error)) << error.toStdString();
    EXPECT_EQ(bw::zip::entryNames(zip, &error), bw::zip::entryNames(full, &error));
    const QJsonObject read = readZip(zip);
    EXPECT_TRUE(read.value(QStringLiteral("bad")).isNull()) << "zipfile finds every CRC right";
    // Keyed by where each entry's header starts, so values() gives the names as they stand in the
    // file, while the zip's directory may list them in another order.
    QMap<qint64, QString> byPlace;
    for (const QJsonValue &v : read.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        const QString name = e.value(QStringLiteral("name")).toString();
        byPlace.insert(e.value(QStringLiteral("offset")).toInteger(), name);
        // Folder entries have no contents to compare; their names were checked above.
        if (!name.endsWith(QLatin1Char('/'))) {
            EXPECT_EQ(QByteArray::fromBase64(e.value(QStringLiteral("data")).toString().toLatin1()),
                      test::readFile(folder + QLatin1Char('/') + name))
                << name.toStdString();
        }
    }
    QByteArray out;
    EXPECT_EQ(test::runProgram(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}, &out), 0) << out.constData();
    const QString back = test::makeTempFolder(QStringLiteral("earlyback")) + QStringLiteral("/book");
    EXPECT_TRUE(bw::zip::extract(zip, back, &error)) << error.toStdString();
    EXPECT_EQ(snapshot(back), snapshot(folder));
    return byPlace.values();
}

// Lists all files directly in folder, the hidden ones included, and leaves folders out.
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(ZipCreate, EarlyEntriesAreNotWrittenAgainAndTheZipListsEverythingInOrder)
{
    const QString folder = makePictureFolder();
    const QString out = test::makeTempFolder(QStringLiteral("early"));
    // The zip's own folder does not exist yet: the early files wait in another one.
    const QString staging = out + QStringLiteral("/staging");
    ASSERT_TRUE(QDir().mkpath(staging));
    const bw::zip::Carrier carrier = makeCarrier(out, out + QStringLiteral("/book/book.exe"));
    const QString zip = out + QStringLiteral("/book/offline/book.zip");

    // Told of the zip and the carrier in advance, since what it writes now has to become the
    // beginning of both.
    bw::zip::EarlyEntries early(zip, &carrier, staging);
    QString error;
    ASSERT_TRUE(early.open(&error)) << error.toStdString();
    for (const QString &name : kEarly) // not in the folder's order
        ASSERT_TRUE(early.add(name, folder + QLatin1Char('/') + name, &error)) << error.toStdString();
    EXPECT_FALSE(early.add(kEarly[0], folder + QLatin1Char('/') + kEarly[0], &error)) << "a name goes in once";
    // A name ending in a slash means a folder, and only files can go in early.
    EXPECT_FALSE(early.add(QStringLiteral("content/"), folder + QStringLiteral("/content"), &error));
    // Makes out/book for the carrier. The zip's own folder below it, offline, is left for create()
    // to make.
    QDir().mkpath(QFileInfo(carrier.path).path());
    ASSERT_TRUE(bw::zip::create(zip, folder, &error, {}, &carrier, &early)) << error.toStdString();

    const QStringList byPlace = checkZipOfFolder(zip, folder);
    // Nothing was moved: p2.jpg stands before p1.jpg in the file, although checkZipOfFolder()
    // found the usual order in the listing.
    EXPECT_EQ(byPlace.mid(0, kEarly.size()), kEarly) << "the early entries stand first, as they were added";
    // The carrier has to match the finished zip although the first part of both was written before
    // create() began.
    EXPECT_EQ(test::readFile(carrier.path), test::readFile(carrier.head) + test::readFile(zip) + "0000010000");
    EXPECT_EQ(hiddenFiles(staging), QStringList()) << "the early files were moved into place";
    EXPECT_FALSE(early.add(QStringLiteral("content/pages/q.jpg"), folder + QStringLiteral("/content/pages/q.jpg")))
        << "create() used them up";
}

TEST(ZipCreate, EarlyEntriesThatNoLongerFitAreDroppedAndTheZipIsWrittenInFull)
{
    struct Case
    {
        const char *what;
        // Called after the early entries were added and before create(), so that what they hold no
        // longer matches the folder.
        std::function<void(const QString &folder)> change;
        // True if the early entries were opened for a zip at another path than the one create() is
        // given.
        bool otherZip;
        // True if create() gets no carrier although the early entries were opened with one.
        bool withoutCarrier;
    };
    // The second case differs by a single byte in length, 200002 against 200001 before. In all
    // four create() must still succeed: early entries save work, and losing them is not an error.
    const Case cases[] = {
        {"an early file removed", [](const QString &f) { QFile::remove(f + QStringLiteral("/content/pages/p2.jpg")); },
         false, false},
        {"an early file of another size",
         [](const QString &f) { test::writeFile(f + QStringLiteral("/content/pages/p2.jpg"), noise(200002, 5)); },
         false, false},
        {"made for another zip", [](const QString &) {}, true, false},
        {"made with a carrier the zip is made without", [](const QString &) {}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = makePictureFolder();
        const QString out = test::makeTempFolder(QStringLiteral("earlymiss"));
        const bw::zip::Carrier carrier = makeCarrier(out, out + QStringLiteral("/book.exe"));
        const QString zip = out + QStringLiteral("/book.zip");
        QString error;
        {
            // Lives in a block of its own, so that it has been destroyed before the leftovers are
            // counted below.
            bw::zip::EarlyEntries early(c.otherZip ? out + QStringLiteral("/other.zip") : zip, &carrier);
            ASSERT_TRUE(early.open(&error)) << error.toStdString();
            for (const QString &name : kEarly)
                ASSERT_TRUE(early.add(name, folder + QLatin1Char('/') + name, &error)) << error.toStdString();
            c.change(folder);
            ASSERT_TRUE(bw::zip::create(zip, folder, &error, {}, c.withoutCarrier ? nullptr : &carrier, &early))
                << error.toStdString();
        }
        const QStringList byPlace = checkZipOfFolder(zip, folder);
        // Place and listing agree only if nothing was taken over from the early files, which would
        // have put the thumbnail first.
        EXPECT_EQ(byPlace, bw::zip::entryNames(zip, &error)) << "written in full, in the listed order";
        QStringList left = hiddenFiles(out);
        left.sort();
        // player is the head made by makeCarrier() and is there in either case. Without a carrier
        // no book.exe may appear, not even the part begun early.
        const QStringList expected =
            c.withoutCarrier ? QStringList{"book.zip", "player"} : QStringList{"book.exe", "book.zip", "player"};
        EXPECT_EQ(left, expected) << "no early file is left behind";
        if (!c.withoutCarrier) {
            EXPECT_EQ(test::readFile(carrier.path), test::readFile(carrier.head) + test::readFile(zip) + "0000010000");
        }
    }
}

TEST(ZipCreate, EarlyEntriesLeaveNothingWhenDroppedCancelledOrNotMade)
{
    const QString folder = makePictureFolder();
    const QString out = test::makeTempFolder(QStringLiteral("earlygone"));
    const QString zip = out + QStringLiteral("/book.zip");
    QString error;
    {
        // With no staging folder given, the early files wait beside the zip, as the list that is
        // not empty shows further down.
        bw::zip::EarlyEntries early(zip);
        ASSERT_TRUE(early.open(&error)) << error.toStdString();
        ASSERT_TRUE(early.add(kEarly[0], folder + QLatin1Char('/') + kEarly[0], &error)) << error.toStdString();
        EXPECT_FALSE(hiddenFiles(out).isEmpty());
        // The source file does not exist. The failed add must name it, and leaving the block must
        // still clean up what the first add wrote.
        EXPECT_FALSE(early.add(QStringLiteral("content/pages/none.jpg"), folder + QStringLiteral("/none.jpg"), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("none.jpg"))) << error.toStdString();
    }
    EXPECT_EQ(hiddenFiles(out), QStringList()) << "dropped unused";

    test::writeFile(zip, "the earlier zip");
    {
        bw::zip::EarlyEntries early(zip);
        ASSERT_TRUE(early.open(&error)) << error.toStdString();
        ASSERT_TRUE(early.add(kEarly[0], folder + QLatin1Char('/') + kEarly[0], &error)) << error.toStdString();
        // Lets the work run until 0.7 is reached, so create() is stopped after it has been handed
        // the early entries. Cleaning them up is then due even though they were not dropped
        // unused.
        EXPECT_FALSE(bw::zip::create(
            zip, folder, &error, [](double done) { return done < 0.7; }, nullptr, &early));
        EXPECT_EQ(error, QStringLiteral("Cancelled"));
    }
    // Read after the block, so neither the cancelled create() nor the end of early may have
    // touched the earlier zip.
    EXPECT_EQ(test::readFile(zip), QByteArray("the earlier zip"));
    EXPECT_EQ(hiddenFiles(out), QStringList{"book.zip"}) << "cancelled";

    // A staging folder given by the caller has to exist: open() fails instead of making it, and
    // its message names the zip the entries were meant for.
    bw::zip::EarlyEntries nowhere(zip, nullptr, out + QStringLiteral("/missing"));
    EXPECT_FALSE(nowhere.open(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("book.zip"))) << error.toStdString();
}

// The keyed archive: what we write must read back field for field and must be
// readable by a property-list reader we did not write; what others wrote (both
// reference spellings, colour spaces, rectangle forms, missing keys) must read as
// intended; damaged input must read as missing values without crashing.
#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"

#include "support/testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::archive;

namespace {

// A leaf record with a single string. Its class chain has a middle name, TestBase, that
// `registry()` does not know, so tests can look at how a chain is written and how a reader walks
// it.
class TestChild : public Coding
{
public:
    QString name;
    QString archiveClassName() const override { return QStringLiteral("TestChild"); }
    // The chain runs from the most derived class to the root. The plistlib test compares it in
    // this order, and the losses test renames the first two names so that the chain holds no
    // registered class.
    QStringList archiveClassChain() const override
    {
        return {QStringLiteral("TestChild"), QStringLiteral("TestBase"), QStringLiteral("NSObject")};
    }
    void encodeWithCoder(KeyedArchiver &c) const override { c.encodeString(QStringLiteral("name"), name); }
    void initWithCoder(KeyedUnarchiver &c) override { name = c.decodeString(QStringLiteral("name")); }
};

// Carries one field for each kind of value the archive stores, so a single round trip covers them
// together. The encoder and the decoder must use the same key strings; a key changed on one side
// reads back as that field's fallback.
class TestParent : public Coding
{
public:
    // Shared pointers let the tests compare identity as well as content: `first` and `again` point
    // to one object, and the reader has to restore that sharing instead of building two equal
    // children.
    std::shared_ptr<TestChild> first, again, conditionalKept, conditionalLost;
    std::vector<std::shared_ptr<TestChild>> children;
    // Three states of a string are kept apart here: filled, empty but not null, and null. The last
    // two look alike through `isEmpty()`, so the tests ask `isNull()` as well.
    QString title, empty, nil;
    QString mutableText;
    bool flag = false;
    qint32 count = 0;
    float opacity = 0;
    double ratio = 0;
    QRectF frame;
    // An unset optional stands for "no colour". `none` is never assigned in `sampleParent()`, so
    // it checks that absence survives the trip.
    std::optional<Color> color, white, none;
    bool numberBool = false;
    quint32 numberUInt = 0;
    qint32 numberInt = 0;
    QStringList words;

    QString archiveClassName() const override { return QStringLiteral("TestParent"); }
    void encodeWithCoder(KeyedArchiver &c) const override
    {
        c.encodeObject(QStringLiteral("first"), first);
        // The two conditional references are encoded before `children`. When `conditionalKept` is
        // met, its record has not yet been stored by anything else, so whether it is kept cannot
        // be settled until later calls have run. Moving these lines below `children` would lose
        // that case.
        c.encodeConditionalObject(QStringLiteral("conditionalKept"), conditionalKept);
        c.encodeConditionalObject(QStringLiteral("conditionalLost"), conditionalLost);
        c.encodeObject(QStringLiteral("again"), again);
        c.encodeList(QStringLiteral("children"), children);
        c.encodeString(QStringLiteral("title"), title);
        c.encodeString(QStringLiteral("empty"), empty);
        c.encodeString(QStringLiteral("nil"), nil);
        // Reads back through the same `decodeString` as `title`, so both stored forms of a string
        // must end up as plain text.
        c.encodeString(QStringLiteral("mutableText"), mutableText, true);
        c.encodeBool(QStringLiteral("flag"), flag);
        c.encodeInt(QStringLiteral("count"), count);
        c.encodeFloat(QStringLiteral("opacity"), opacity);
        c.encodeDouble(QStringLiteral("ratio"), ratio);
        c.encodeRect(QStringLiteral("frame"), frame);
        c.encodeColor(QStringLiteral("color"), color);
        c.encodeColor(QStringLiteral("white"), white);
        c.encodeColor(QStringLiteral("none"), none);
        c.encodeNumberBool(QStringLiteral("numberBool"), numberBool);
        c.encodeNumberUInt(QStringLiteral("numberUInt"), numberUInt);
        c.encodeNumberInt(QStringLiteral("numberInt"), numberInt);
        c.encodeStringList(QStringLiteral("words"), words);
    }
    // The fallbacks are chosen to differ from what `sampleParent()` stores and, for the numbers,
    // from the members' initial values. For example `count` starts at 0, is stored as -42 and
    // falls back to -1, so a test can tell a value that was read from one that was missing.
    void initWithCoder(KeyedUnarchiver &c) override
    {
        first = c.decodeObjectOfClass<TestChild>(QStringLiteral("first"));
        conditionalKept = c.decodeObjectOfClass<TestChild>(QStringLiteral("conditionalKept"));
        conditionalLost = c.decodeObjectOfClass<TestChild>(QStringLiteral("conditionalLost"));
        again = c.decodeObjectOfClass<TestChild>(QStringLiteral("again"));
        // A missing or unreadable list comes back as an empty optional, and then `children` keeps
        // what it held before, which is an empty vector for a new object. A stored empty list
        // would replace it with an empty one.
        children = c.decodeList<TestChild>(QStringLiteral("children")).value_or(children);
        title = c.decodeString(QStringLiteral("title"));
        empty = c.decodeString(QStringLiteral("empty"));
        nil = c.decodeString(QStringLiteral("nil"));
        mutableText = c.decodeString(QStringLiteral("mutableText"));
        flag = c.decodeBool(QStringLiteral("flag"));
        count = c.decodeInt32(QStringLiteral("count"), -1);
        opacity = c.decodeFloat(QStringLiteral("opacity"), -1);
        ratio = c.decodeDouble(QStringLiteral("ratio"), -1);
        frame = c.decodeRect(QStringLiteral("frame"));
        color = c.decodeColor(QStringLiteral("color"));
        white = c.decodeColor(QStringLiteral("white"));
        none = c.decodeColor(QStringLiteral("none"));
        // The sample stores false here while the fallback is true. If the stored value were
        // ignored, the round trip would fail instead of passing by chance.
        numberBool = c.decodeNumberBool(QStringLiteral("numberBool"), true);
        numberUInt = c.decodeNumberUInt32(QStringLiteral("numberUInt"), 680);
        numberInt = c.decodeNumberInt32(QStringLiteral("numberInt"), 7);
        // The marker word separates "key absent or unreadable" from a list that was stored empty,
        // which would otherwise look the same in a plain `QStringList`.
        words = c.decodeStringList(QStringLiteral("words")).value_or(QStringList{QStringLiteral("missing")});
    }
};

// Lists the classes a reader may build, by archived name. Neither TestBase nor NSObject is added,
// so a record whose own name is unknown can be built only if TestChild or TestParent appears
// further along its chain.
ClassRegistry registry()
{
    ClassRegistry r;
    r.add<TestChild>(QStringLiteral("TestChild"));
    r.add<TestParent>(QStringLiteral("TestParent"));
    return r;
}

// Makes a new object on each call, so two children with equal names are still two records. Sharing
// arises only where a test copies the pointer.
std::shared_ptr<TestChild> child(const QString &name)
{
    auto c = std::make_shared<TestChild>();
    c->name = name;
    return c;
}

// Builds the reference object for most round trips. The values are picked to break an inexact
// writer: shared and conditional references, text that needs escaping, fractions without an exact
// binary form, and a number too large for a signed 32-bit integer.
std::shared_ptr<TestParent> sampleParent()
{
    auto p = std::make_shared<TestParent>();
    p->first = child(QStringLiteral("shared"));
    p->again = p->first;
    p->children = {p->first, child(QStringLiteral("second"))};
    // The same object as the second child, so `children` stores the record and the conditional
    // reference has something to point to.
    p->conditionalKept = p->children[1];
    // No other field holds this child, so nothing stores its record and the reference must read
    // back as null.
    p->conditionalLost = child(QStringLiteral("nowhere else"));
    // Letters outside ASCII test the text encoding in both formats, while the ampersand and angle
    // brackets would break the XML form if they were not escaped.
    p->title = QStringLiteral("Grüße & <tags>");
    // Assigning an empty Latin-1 string gives an empty string that is not null. A
    // default-constructed `QString()` would be null and turn this into a second copy of the `nil`
    // case.
    p->empty = QLatin1String("");
    p->mutableText = QStringLiteral("mutable");
    p->flag = true;
    p->count = -42;
    p->opacity = 0.3f;
    // The sum is 0.30000000000000004 as a double, not 0.3. Written with 15 significant digits it
    // would come back as 0.3 and fail the exact comparison, so this value holds the writer to full
    // precision.
    p->ratio = 0.1 + 0.2;
    p->frame = QRectF(0.125, 1.0 / 3.0, 0.5, 2e-7);
    p->color = Color::calibratedRGB(0.1, 0.2, 1.0 / 3.0, 0.75);
    p->white = Color::deviceWhite(0.5);
    p->numberBool = false;
    // Above the signed 32-bit limit of 2147483647. Squeezed through a signed 32-bit integer it
    // would come back as -294967296.
    p->numberUInt = 4000000000u;
    p->numberInt = -3;
    p->words = {QStringLiteral("a"), QStringLiteral("b")};
    return p;
}

// Archives one parent under a single top-level key. The tests decode with "root", so a caller
// passing another key must decode with that key too.
QByteArray archiveOf(const std::shared_ptr<TestParent> &parent, Format format, const QString &key = "root")
{
    KeyedArchiver ar;
    ar.encodeObject(key, parent);
    return ar.finish(format);
}

QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Lets a separate reader judge the archive: the bytes go to a file, the Python script prints a
// JSON summary, and that is parsed here. The checks use EXPECT because ASSERT cannot be used in a
// function that returns a value. Output that is not valid JSON gives an empty object, so the
// caller's own checks fail as well.
QJsonObject summaryOf(const QByteArray &archive)
{
    const QString path = test::makeTempFolder(QStringLiteral("archive")) + QStringLiteral("/a.plist");
    EXPECT_TRUE(test::writeFile(path, archive));
    QByteArray out;
    const int rc = test::runProgram(
        python(), {test::sourcePath(QStringLiteral("tests/platform/keyed_archive_summary.py")), path}, &out);
    EXPECT_EQ(rc, 0) << out.constData();
    return QJsonDocument::fromJson(out).object();
}

} // namespace

// Runs each `TEST_P` of this fixture once per format, with `GetParam()` giving the format. Tests
// defined below the instantiation are included too, because GoogleTest pairs them up at start-up
// and not in source order.
class ArchiveFormats : public ::testing::TestWithParam<Format>
{};

TEST_P(ArchiveFormats, EveryKindOfValueRoundTrips)
{
    const auto original = sampleParent();
    KeyedUnarchiver un(archiveOf(original, GetParam()), registry());
    ASSERT_TRUE(un.isValid()) << un.errorText().toStdString();
    const auto p = un.decodeObjectOfClass<TestParent>(QStringLiteral("root"));
    ASSERT_TRUE(p);

    ASSERT_TRUE(p->first);
    EXPECT_EQ(p->first->name, QStringLiteral("shared"));
    // Compares the pointers, not the names. Two separate children both called "shared" would fail.
    EXPECT_EQ(p->first, p->again) << "one record stored once reads back as one object";
    ASSERT_EQ(p->children.size(), 2u);
    EXPECT_EQ(p->children[0], p->first);
    EXPECT_EQ(p->conditionalKept, p->children[1]) << "conditional reference to a record stored later";
    EXPECT_EQ(p->conditionalLost, nullptr) << "conditional reference to a record stored nowhere else";

    EXPECT_EQ(p->title, original->title);
    EXPECT_TRUE(p->empty.isEmpty());
    // Together with the next check this shows that the empty string and the null string take
    // different paths through the archive.
    EXPECT_FALSE(p->empty.isNull()) << "an empty string is not nil";
    EXPECT_TRUE(p->nil.isNull());
    EXPECT_EQ(p->mutableText, QStringLiteral("mutable"));
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->count, -42);
    // An exact comparison on purpose: 0.3f has no exact binary form, so this passes only if the
    // stored digits lead back to the same float.
    EXPECT_EQ(p->opacity, 0.3f);
    EXPECT_EQ(p->ratio, 0.1 + 0.2);
    // `QRectF` compares with a tolerance, so this alone would accept small rounding errors. The
    // exact digits are pinned by the rectangle string in the plistlib test.
    EXPECT_EQ(p->frame, original->frame);
    EXPECT_EQ(p->color, original->color);
    EXPECT_EQ(p->white, original->white);
    EXPECT_FALSE(p->none.has_value());
    EXPECT_FALSE(p->numberBool);
    EXPECT_EQ(p->numberUInt, 4000000000u);
    EXPECT_EQ(p->numberInt, -3);
    EXPECT_EQ(p->words, original->words);
}

INSTANTIATE_TEST_SUITE_P(XmlAndBinary, ArchiveFormats, ::testing::Values(Format::Xml, Format::Binary));

// Checks the layout of the archive and not just that our own reader agrees with our own writer: a
// mistake made the same way on both sides would pass the round trip but show up here.
TEST_P(ArchiveFormats, ReadByPythonPlistlib)
{
    const QJsonObject s = summaryOf(archiveOf(sampleParent(), GetParam()));
    EXPECT_EQ(s[QStringLiteral("archiver")].toString(), QStringLiteral("NSKeyedArchiver"));
    EXPECT_EQ(s[QStringLiteral("version")].toInt(), 100000);
    EXPECT_EQ(s[QStringLiteral("null0")].toString(), QStringLiteral("$null"));

    const QJsonArray objects = s[QStringLiteral("objects")].toArray();
    // Follows one reference: a summary value of the form {"uid": n} leads to entry n of `objects`.
    // A value without a uid counts as 0 and so leads to the "$null" entry, which the checks on
    // class names and fields then reject.
    const auto entry = [&](const QJsonValue &ref) { return objects.at(ref.toObject()[QStringLiteral("uid")].toInt()); };

    const QJsonObject root = entry(s[QStringLiteral("top")].toObject()[QStringLiteral("root")]).toObject();
    EXPECT_EQ(root[QStringLiteral("class")].toString(), QStringLiteral("TestParent"));
    // TestParent does not override `archiveClassChain()`, so this pins the default chain: the
    // class's own name followed by NSObject.
    EXPECT_EQ(root[QStringLiteral("classes")].toArray(), QJsonArray({"TestParent", "NSObject"}));
    const QJsonObject f = root[QStringLiteral("fields")].toObject();

    // Two references to one record point at one object.
    EXPECT_EQ(f[QStringLiteral("first")], f[QStringLiteral("again")]);
    const QJsonObject first = entry(f[QStringLiteral("first")]).toObject();
    EXPECT_EQ(first[QStringLiteral("class")].toString(), QStringLiteral("TestChild"));
    EXPECT_EQ(first[QStringLiteral("classes")].toArray(), QJsonArray({"TestChild", "TestBase", "NSObject"}));
    // Two steps are needed here because the name is not stored inside the child's record. The
    // field holds a reference, and the text is a separate entry in `objects`.
    EXPECT_EQ(entry(first[QStringLiteral("fields")].toObject()[QStringLiteral("name")]).toString(),
              QStringLiteral("shared"));

    // A conditional reference to a record archived nowhere else is reference 0.
    EXPECT_EQ(f[QStringLiteral("conditionalLost")].toObject()[QStringLiteral("uid")].toInt(), 0);
    EXPECT_NE(f[QStringLiteral("conditionalKept")].toObject()[QStringLiteral("uid")].toInt(), 0);
    // A null string is written as a reference to entry 0, the same as a lost conditional
    // reference, rather than being left out.
    EXPECT_EQ(f[QStringLiteral("nil")].toObject()[QStringLiteral("uid")].toInt(), 0);

    // The list is a mutable array whose members are the same records.
    const QJsonObject list = entry(f[QStringLiteral("children")]).toObject();
    EXPECT_EQ(list[QStringLiteral("class")].toString(), QStringLiteral("NSMutableArray"));
    const QJsonArray members = list[QStringLiteral("fields")].toObject()[QStringLiteral("NS.objects")].toArray();
    ASSERT_EQ(members.size(), 2);
    // Equal references prove that the list points to the record already stored for `first` instead
    // of holding a copy.
    EXPECT_EQ(members[0], f[QStringLiteral("first")]);

    // Inline values and the rectangle string.
    EXPECT_EQ(f[QStringLiteral("count")].toInt(), -42);
    EXPECT_EQ(f[QStringLiteral("flag")].toBool(), true);
    // Pins the number format exactly: one third is written with 16 digits, which is enough to
    // return to the same double, and 2e-7 is written with a two-digit exponent.
    EXPECT_EQ(f[QStringLiteral("frame")].toString(), QStringLiteral("{{0.125, 0.3333333333333333}, {0.5, 2e-07}}"));

    // The colour object with its colour space and component string.
    const QJsonObject color = entry(f[QStringLiteral("color")]).toObject();
    EXPECT_EQ(color[QStringLiteral("class")].toString(), QStringLiteral("NSColor"));
    // Calibrated RGB is written as space 1 and, further down, device white as space 4. The
    // hand-written archive covers the other two: 2 reads as device RGB and 3 as calibrated white.
    EXPECT_EQ(color[QStringLiteral("fields")].toObject()[QStringLiteral("NSColorSpace")].toInt(), 1);
    // The components are text separated by spaces, with alpha as the fourth number, and the data
    // ends in a zero byte that belongs to the expected value.
    EXPECT_EQ(color[QStringLiteral("fields")]
                  .toObject()[QStringLiteral("NSRGB")]
                  .toObject()[QStringLiteral("data")]
                  .toString(),
              QStringLiteral("0.1 0.2 0.3333333333333333 0.75") + QChar(0));
    const QJsonObject white = entry(f[QStringLiteral("white")]).toObject()[QStringLiteral("fields")].toObject();
    EXPECT_EQ(white[QStringLiteral("NSColorSpace")].toInt(), 4);
    // No second number appears, because this colour was made without an alpha. The hand-written
    // archive has a white with alpha 0.5 for the other case.
    EXPECT_EQ(white[QStringLiteral("NSWhite")].toObject()[QStringLiteral("data")].toString(),
              QStringLiteral("0.5") + QChar(0));

    // Number objects live in $objects.
    EXPECT_EQ(entry(f[QStringLiteral("numberUInt")]).toDouble(), 4000000000.0);
    // The default of true makes a missing or non-boolean entry fail, where a plain `toBool()`
    // would return false and pass.
    EXPECT_EQ(entry(f[QStringLiteral("numberBool")]).toBool(true), false);
}

// Uses plistutil as a second independent reader of the binary form. The program must be installed
// on the test machine, since a run that does not return 0 fails the test.
TEST(Archive, BinaryFormIsReadByPlistutil)
{
    const QString folder = test::makeTempFolder(QStringLiteral("plistutil"));
    ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/a.bin"), archiveOf(sampleParent(), Format::Binary)));
    QByteArray out;
    ASSERT_EQ(test::runProgram(QStringLiteral("plistutil"),
                               {QStringLiteral("-i"), folder + QStringLiteral("/a.bin"), QStringLiteral("-o"),
                                folder + QStringLiteral("/a.xml")},
                               &out),
              0)
        << out.constData();
    const QByteArray xml = test::readFile(folder + QStringLiteral("/a.xml"));
    EXPECT_TRUE(xml.contains("<string>NSKeyedArchiver</string>"));
    EXPECT_TRUE(xml.contains("<string>TestParent</string>"));
    // And what plistutil wrote as XML reads back through our XML path.
    KeyedUnarchiver un(xml, registry());
    // Closes the circle: our binary form, converted by another program, has to keep its references
    // in a shape that our XML reader resolves to shared objects.
    const auto p = un.decodeObjectOfClass<TestParent>(QStringLiteral("root"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, p->again);
    EXPECT_EQ(p->count, -42);
}

namespace {
// A hand-written archive in XML form, references spelled as CF$UID dictionaries.
const char *kHandWritten = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>$archiver</key><string>NSKeyedArchiver</string>
  <key>$version</key><integer>100000</integer>
  <key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
  <key>$objects</key>
  <array>
    <string>$null</string>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>2</integer></dict>
      <key>title</key><dict><key>CF$UID</key><integer>3</integer></dict>
      <key>mutableText</key><dict><key>CF$UID</key><integer>4</integer></dict>
      <key>frame</key><string>{{1,2},{3,4}}</string>
      <key>color</key><dict><key>CF$UID</key><integer>6</integer></dict>
      <key>white</key><dict><key>CF$UID</key><integer>7</integer></dict>
      <key>none</key><dict><key>CF$UID</key><integer>0</integer></dict>
      <key>count</key><string>not a number</string>
      <key>opacity</key><integer>1</integer>
      <key>first</key><dict><key>CF$UID</key><integer>99</integer></dict>
      <key>again</key><dict><key>CF$UID</key><integer>1</integer></dict>
      <key>children</key><dict><key>CF$UID</key><integer>3</integer></dict>
    </dict>
    <dict><key>$classname</key><string>TestParent</string><key>$classes</key><array><string>TestParent</string><string>NSObject</string></array></dict>
    <string>hand written</string>
    <dict><key>$class</key><dict><key>CF$UID</key><integer>5</integer></dict><key>NS.string</key><string>a mutable one</string></dict>
    <dict><key>$classname</key><string>NSMutableString</string><key>$classes</key><array><string>NSMutableString</string><string>NSString</string><string>NSObject</string></array></dict>
    <dict><key>$class</key><dict><key>CF$UID</key><integer>8</integer></dict><key>NSColorSpace</key><integer>2</integer><key>NSRGB</key><data>MSAwLjUgMC4yNQA=</data></dict>
    <dict><key>$class</key><dict><key>CF$UID</key><integer>8</integer></dict><key>NSColorSpace</key><integer>3</integer><key>NSWhite</key><data>MC4yNSAwLjUA</data></dict>
    <dict><key>$classname</key><string>NSColor</string><key>$classes</key><array><string>NSColor</string><string>NSObject</string></array></dict>
  </array>
</dict>
</plist>
)";
} // namespace

// Reads an archive our writer did not produce, with correct values, wrong forms and missing keys
// mixed in one record. A bad field must cost only itself: the fields around it still have to read,
// and the root object still has to be built.
TEST(Archive, HandWrittenXmlWithMissingKeysAndWrongForms)
{
    KeyedUnarchiver un(QByteArray(kHandWritten), registry());
    ASSERT_TRUE(un.isValid());
    const auto p = un.decodeObjectOfClass<TestParent>(QStringLiteral("root"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, QStringLiteral("hand written"));
    EXPECT_EQ(p->mutableText, QStringLiteral("a mutable one"));
    // The source text has no spaces after its commas, unlike what `rectString` writes.
    EXPECT_EQ(p->frame, QRectF(1, 2, 3, 4));
    EXPECT_EQ(p->color, Color::deviceRGB(1, 0.5, 0.25));
    EXPECT_EQ(p->white, Color::calibratedWhite(0.25, 0.5));
    // Here the key is present but refers to entry 0, which must read as no colour, just like an
    // absent one.
    EXPECT_FALSE(p->none.has_value());
    // Wrong forms and missing keys take each key's own fallback.
    EXPECT_EQ(p->count, -1) << "a string where an int belongs";
    EXPECT_EQ(p->opacity, 1.0f) << "an integer where a float belongs is still a number";
    EXPECT_EQ(p->ratio, -1.0) << "missing";
    EXPECT_TRUE(p->numberBool) << "missing number object";
    EXPECT_EQ(p->numberUInt, 680u);
    EXPECT_EQ(p->numberInt, 7);
    EXPECT_EQ(p->words, QStringList{QStringLiteral("missing")});
    // `decodeBool` is called without a fallback for this key, so a missing flag reads as false.
    EXPECT_FALSE(p->flag);
    // The reference is 99 while `$objects` has nine entries, 0 to 8, so the index must be checked
    // before it is used.
    EXPECT_EQ(p->first, nullptr) << "reference beyond $objects";
    // Entry 1 is the root record itself, whose `initWithCoder` is still running at this point.
    // Following the reference would begin the same record again without end, so it has to give
    // null.
    EXPECT_EQ(p->again, nullptr) << "reference back into the record being read";
    // The reference leads to entry 3, the title text. The list decoder then returns no value, and
    // `value_or` leaves the vector empty.
    EXPECT_TRUE(p->children.empty()) << "a string where a list belongs";
    EXPECT_TRUE(p->nil.isNull());
}

TEST(Archive, BinaryArchiveWrittenByPlistlib)
{
    // Binary UIDs, written by Python's plistlib rather than by us.
    const QString folder = test::makeTempFolder(QStringLiteral("pyarchive"));
    const QString script = QStringLiteral(R"(
import plistlib, sys
U = plistlib.UID
objects = ["$null",
  {"$class": U(2), "first": U(3), "again": U(3), "conditionalLost": U(0), "title": U(5),
   "frame": "{{0.5, 0.25}, {0.125, 1}}", "count": 12, "flag": True, "ratio": 2.5, "opacity": 0.5,
   "numberBool": U(6), "numberUInt": U(7), "children": U(8)},
  {"$classname": "TestParent", "$classes": ["TestParent", "NSObject"]},
  {"$class": U(4), "name": U(5)},
  {"$classname": "TestChildRenamed", "$classes": ["TestChildRenamed", "TestChild", "NSObject"]},
  "from python", False, 500,
  {"$class": U(9), "NS.objects": [U(3), U(3), U(10)]},
  {"$classname": "NSArray", "$classes": ["NSArray", "NSObject"]},
  {"$class": U(11), "NSColorSpace": 1, "NSRGB": b"1 0 0"},
  {"$classname": "NSColor", "$classes": ["NSColor", "NSObject"]},
]
archive = {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": U(1)}, "$objects": objects}
with open(sys.argv[1], "wb") as f:
    plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
)");
    ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/make.py"), script.toUtf8()));
    QByteArray out;
    ASSERT_EQ(
        test::runProgram(python(), {folder + QStringLiteral("/make.py"), folder + QStringLiteral("/a.bin")}, &out), 0)
        << out.constData();
    KeyedUnarchiver un(test::readFile(folder + QStringLiteral("/a.bin")), registry());
    ASSERT_TRUE(un.isValid());
    const auto p = un.decodeObjectOfClass<TestParent>(QStringLiteral("root"));
    ASSERT_TRUE(p);
    // The record calls itself TestChildRenamed, which `registry()` lacks. The next name in its
    // chain is TestChild, which is registered, so the object is built as that.
    ASSERT_TRUE(p->first) << "an unknown class name falls back along its class chain";
    EXPECT_EQ(p->first->name, QStringLiteral("from python"));
    EXPECT_EQ(p->first, p->again);
    EXPECT_EQ(p->title, QStringLiteral("from python"));
    EXPECT_EQ(p->frame, QRectF(0.5, 0.25, 0.125, 1));
    EXPECT_EQ(p->count, 12);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->ratio, 2.5);
    EXPECT_FALSE(p->numberBool);
    EXPECT_EQ(p->numberUInt, 500u);
    // The list refers to entries 3, 3 and 10. The last is an NSColor record, so two members
    // remain, and both are the same child. The container is an NSArray here, while our writer uses
    // NSMutableArray, and either must be accepted.
    ASSERT_EQ(p->children.size(), 2u) << "a member of another class is skipped";
    EXPECT_EQ(p->children[0], p->first);
}

// Covers the spellings a rectangle may have: with or without spaces, exponents such as 2.25e1 for
// 22.5, and numbers that begin or end with the decimal point. A missing size pair reads as zero
// width and height, but text without any numbers gives no rectangle at all.
TEST(Archive, RectangleStrings)
{
    struct Case
    {
        const char *text;
        // An empty optional means the text cannot be read, which is different from a rectangle of
        // size zero.
        std::optional<QRectF> rect;
    };
    const Case cases[] = {
        {"{{1, 2}, {3, 4}}", QRectF(1, 2, 3, 4)},
        {"{{1,2},{3,4}}", QRectF(1, 2, 3, 4)},
        {" { { -0.5 , 2.25e1 } , { .5 , 4. } } ", QRectF(-0.5, 22.5, 0.5, 4)},
        {"{{0.1, 0.2}}", QRectF(0.1, 0.2, 0, 0)},
        {"{}", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyedUnarchiver::parseRectString(QString::fromLatin1(c.text)), c.rect) << c.text;
    // Checks the writer on its own, since the parser accepts many spellings and would not notice a
    // change of format.
    EXPECT_EQ(KeyedArchiver::rectString(QRectF(0, 0.5, 1, 0.1)), QStringLiteral("{{0, 0.5}, {1, 0.1}}"));
}

TEST(Archive, DamagedInputReadsAsMissing)
{
    // The inputs fail at different depths: nothing at all, plain text, a binary header with no
    // body, a root that is not a dictionary, a dictionary without `$objects`, and a complete
    // outline that names another archiver.
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("not a property list"),
        QByteArray("bplist00"),
        QByteArray(R"(<plist version="1.0"><array><string>x</string></array></plist>)"),
        QByteArray(R"(<plist version="1.0"><dict><key>$top</key><dict/></dict></plist>)"),
        QByteArray(
            R"(<plist version="1.0"><dict><key>$archiver</key><string>Other</string><key>$top</key><dict/><key>$objects</key><array/></dict></plist>)"),
    };
    for (const QByteArray &data : inputs) {
        KeyedUnarchiver un(data, registry());
        EXPECT_FALSE(un.isValid()) << data.constData();
        EXPECT_FALSE(un.errorText().isEmpty());
        // An invalid unarchiver must still answer calls. Each decoder gives its missing value, so
        // code that loads a document does not need to test `isValid()` before every read.
        EXPECT_EQ(un.decodeObject(QStringLiteral("root")), nullptr);
        EXPECT_TRUE(un.decodeString(QStringLiteral("title")).isNull());
        EXPECT_EQ(un.decodeInt32(QStringLiteral("n"), 5), 5);
        EXPECT_FALSE(un.decodeObjectList(QStringLiteral("docs")).has_value());
    }
}

// Values encoded straight on the archiver, outside any record, become top-level keys. The empty
// list must come back as a present, empty list, while a key that was never written gives no value;
// callers depend on that difference to choose a fallback.
TEST(Archive, TopLevelKeysAndEmptyTop)
{
    KeyedArchiver ar;
    ar.encodeString(QStringLiteral("title"), QStringLiteral("Book"));
    ar.encodeObjectList(QStringLiteral("pages"), {});
    KeyedUnarchiver un(ar.finish(Format::Xml), registry());
    ASSERT_TRUE(un.isValid());
    EXPECT_EQ(un.decodeString(QStringLiteral("title")), QStringLiteral("Book"));
    ASSERT_TRUE(un.decodeObjectList(QStringLiteral("pages")).has_value());
    EXPECT_TRUE(un.decodeObjectList(QStringLiteral("pages"))->empty());
    EXPECT_FALSE(un.decodeObjectList(QStringLiteral("gallerys")).has_value());
    EXPECT_FALSE(un.containsKey(QStringLiteral("gallerys")));
}

TEST_P(ArchiveFormats, CharactersXmlCannotCarryAreLeftOut)
{
    // A title pasted with a control character must not make the whole archive unreadable.
    KeyedArchiver ar;
    // XML 1.0 allows tab but not backspace, U+0001 or U+FFFF. The emoji takes two UTF-16 units, so
    // a filter that judged surrogates one at a time would wrongly drop it.
    ar.encodeString(QStringLiteral("title"), QStringLiteral("a\bb\tc\x01") + QChar(0xFFFF) + QStringLiteral("d😀"));
    KeyedUnarchiver un(ar.finish(GetParam()), registry());
    ASSERT_TRUE(un.isValid());
    // The same text is expected from both formats, so the characters are left out of the binary
    // form too, although it could carry them.
    EXPECT_EQ(un.decodeString(QStringLiteral("title")), QStringLiteral("ab\tcd😀"));
}

TEST(Archive, ValuesInTheNeighbouringFormAreTaken)
{
    // Plain values where number objects are expected, and number objects where plain
    // values are expected, as other versions of the program wrote them.
    KeyedArchiver ar;
    ar.encodeBool(QStringLiteral("plainBool"), false);
    ar.encodeInt(QStringLiteral("plainInt"), 500);
    ar.encodeNumberBool(QStringLiteral("objectBool"), true);
    ar.encodeNumberInt(QStringLiteral("objectInt"), -7);
    ar.encodeNumberDouble(QStringLiteral("objectReal"), 0.5);
    ar.encodeString(QStringLiteral("text"), QStringLiteral("12"));
    KeyedUnarchiver un(ar.finish(Format::Binary), registry());
    // In this group each fallback differs from the stored value, so a decoder that refused the
    // other form would return the fallback and be caught.
    EXPECT_FALSE(un.decodeNumberBool(QStringLiteral("plainBool"), true));
    EXPECT_EQ(un.decodeNumberUInt32(QStringLiteral("plainInt"), 680), 500u);
    EXPECT_TRUE(un.decodeBool(QStringLiteral("objectBool"), false));
    EXPECT_EQ(un.decodeInt32(QStringLiteral("objectInt"), 0), -7);
    EXPECT_FLOAT_EQ(un.decodeFloat(QStringLiteral("objectReal"), 0), 0.5f);
    EXPECT_DOUBLE_EQ(un.decodeDouble(QStringLiteral("objectReal"), 0), 0.5);
    // A string is not a number in any form.
    EXPECT_EQ(un.decodeInt32(QStringLiteral("text"), 3), 3);
    EXPECT_TRUE(un.decodeNumberBool(QStringLiteral("text"), true));
}

namespace {

// Our XML archive rewritten in binary form by Python's plistlib: references either kept in
// the XML spelling ({"CF$UID": n} dictionaries, as a plain conversion of the file keeps
// them) or made binary references; equal values stored once and shared by every reference.
QByteArray binaryByPlistlib(const QByteArray &xml, bool binaryReferences)
{
    const QString folder = test::makeTempFolder(QStringLiteral("convert"));
    // `uids` walks the tree and turns each dictionary whose sole key is CF$UID into a binary
    // reference. Without the "uids" argument that step is skipped, and the references stay
    // ordinary dictionaries inside a binary file.
    const QString script = QStringLiteral(R"(
import plistlib, sys
def uids(value):
    if isinstance(value, dict):
        if list(value.keys()) == ["CF$UID"]:
            return plistlib.UID(value["CF$UID"])
        return {k: uids(v) for k, v in value.items()}
    if isinstance(value, list):
        return [uids(v) for v in value]
    return value
with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
if sys.argv[3] == "uids":
    archive = uids(archive)
with open(sys.argv[2], "wb") as f:
    plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
)");
    EXPECT_TRUE(test::writeFile(folder + QStringLiteral("/convert.py"), script.toUtf8()));
    EXPECT_TRUE(test::writeFile(folder + QStringLiteral("/a.xml"), xml));
    QByteArray out;
    EXPECT_EQ(test::runProgram(python(),
                               {folder + QStringLiteral("/convert.py"), folder + QStringLiteral("/a.xml"),
                                folder + QStringLiteral("/a.bin"),
                                binaryReferences ? QStringLiteral("uids") : QStringLiteral("dicts")},
                               &out),
              0)
        << out.constData();
    return test::readFile(folder + QStringLiteral("/a.bin"));
}

} // namespace

// Checks that the reader does not depend on how our own writer lays out a binary file. The XML
// reading serves as the reference, and the converted file must give the same values and the same
// sharing.
TEST(Archive, OurArchiveRewrittenInBinaryFormByPlistlibReadsTheSame)
{
    // A small archive (one-byte references and offsets) and a large one: over 256 objects
    // make references two bytes wide, a long text pushes offsets to three bytes.
    auto large = sampleParent();
    // The 400 extra children have just seven different names, so plistlib stores seven strings and
    // many records refer to each. Every child is still its own object.
    for (int i = 0; i < 400; ++i)
        large->children.push_back(child(QStringLiteral("child %1").arg(i % 7))); // equal names: shared values
    // 70000 characters take the file past 65535 bytes, the largest offset that two bytes can hold,
    // so the offset table needs three.
    large->mutableText = QString(70000, QLatin1Char('x'));
    const struct
    {
        const char *what;
        std::shared_ptr<TestParent> parent;
        // The reference width follows from the number of objects and is compared exactly. The
        // offset width depends on the file's length, so the next field is just a lower bound.
        int refSize;
        int minOffsetSize;
    } books[] = {{"small", sampleParent(), 1, 1}, {"large", large, 2, 3}};
    for (const auto &book : books) {
        for (const bool binaryReferences : {false, true}) {
            SCOPED_TRACE(std::string(book.what) + (binaryReferences ? " with binary references" : " with CF$UID"));
            const QByteArray xml = archiveOf(book.parent, Format::Xml);
            const QByteArray binary = binaryByPlistlib(xml, binaryReferences);
            ASSERT_TRUE(binary.startsWith("bplist00"));
            // A binary property list ends in a 32-byte trailer. Its byte 6 holds the offset width
            // and its byte 7 the reference width, which are 26 and 25 bytes from the end. Checking
            // them proves that the file really has the widths this case is meant to cover.
            EXPECT_EQ(int(uchar(binary[binary.size() - 25])), book.refSize) << "reference width";
            EXPECT_GE(int(uchar(binary[binary.size() - 26])), book.minOffsetSize) << "offset width";

            KeyedUnarchiver fromXml(xml, registry());
            KeyedUnarchiver fromBinary(binary, registry());
            ASSERT_TRUE(fromBinary.isValid()) << fromBinary.errorText().toStdString();
            const auto a = fromXml.decodeObjectOfClass<TestParent>(QStringLiteral("root"));
            const auto b = fromBinary.decodeObjectOfClass<TestParent>(QStringLiteral("root"));
            ASSERT_TRUE(a);
            ASSERT_TRUE(b) << "the root record reads";
            // Must come after the decoding above, because losses are noted as values are read.
            EXPECT_TRUE(fromBinary.losses().isEmpty()) << fromBinary.losses().join(QLatin1Char('\n')).toStdString();
            ASSERT_TRUE(b->first);
            EXPECT_EQ(b->first, b->again) << "one record stays one object";
            // The sizes have to match before the loop below, which indexes both lists by the
            // length of the first.
            ASSERT_EQ(b->children.size(), a->children.size());
            for (size_t i = 0; i < a->children.size(); ++i)
                EXPECT_EQ(b->children[i]->name, a->children[i]->name) << i;
            // Sharing is checked within `b`. The two readers build separate objects, so pointers
            // from `a` and `b` could never be equal.
            EXPECT_EQ(b->children[0], b->first);
            EXPECT_EQ(b->conditionalKept, b->children[1]);
            EXPECT_EQ(b->conditionalLost, nullptr);
            EXPECT_EQ(b->title, a->title);
            EXPECT_EQ(b->mutableText, a->mutableText);
            EXPECT_FALSE(b->empty.isNull());
            EXPECT_TRUE(b->nil.isNull());
            EXPECT_EQ(b->flag, a->flag);
            EXPECT_EQ(b->count, a->count);
            EXPECT_EQ(b->opacity, a->opacity);
            EXPECT_EQ(b->ratio, a->ratio);
            EXPECT_EQ(b->frame, a->frame);
            EXPECT_EQ(b->color, a->color);
            EXPECT_EQ(b->white, a->white);
            EXPECT_EQ(b->numberBool, a->numberBool);
            EXPECT_EQ(b->numberUInt, a->numberUInt);
            EXPECT_EQ(b->numberInt, a->numberInt);
            EXPECT_EQ(b->words, a->words);
        }
    }
}

// Follows the record of what a reader had to drop. A loss means a value was present but unusable;
// a missing key, a null string or a conditional reference written as 0 does not count, as the
// first case shows.
TEST(Archive, WhatWasThereButCouldNotBeReadIsNoted)
{
    // Ours, read whole: nothing noted.
    KeyedUnarchiver whole(archiveOf(sampleParent(), Format::Xml), registry());
    ASSERT_TRUE(whole.decodeObjectOfClass<TestParent>(QStringLiteral("root")));
    EXPECT_TRUE(whole.losses().isEmpty()) << whole.losses().join(QLatin1Char('\n')).toStdString();

    // The hand-written one: each value in a wrong form, each reference to nothing, is named
    // with its key and record; missing keys are not losses.
    KeyedUnarchiver hand(QByteArray(kHandWritten), registry());
    ASSERT_TRUE(hand.decodeObjectOfClass<TestParent>(QStringLiteral("root")));
    const QString losses = hand.losses().join(QLatin1Char('\n'));
    EXPECT_TRUE(losses.contains(QStringLiteral("\"count\" of TestParent: not a 32-bit number")))
        << losses.toStdString();
    EXPECT_TRUE(losses.contains(QStringLiteral("\"first\" of TestParent: object"))) << losses.toStdString();
    EXPECT_TRUE(losses.contains(QStringLiteral("\"children\" of TestParent: not a list"))) << losses.toStdString();
    // `ratio` has no key in the hand-written archive, so it takes its fallback silently, while
    // `count` is present as text and is reported.
    EXPECT_FALSE(losses.contains(QStringLiteral("\"ratio\""))) << "missing, not lost";

    // A record of a class nobody knows is named by its class.
    auto parent = sampleParent();
    QByteArray renamed = archiveOf(parent, Format::Xml);
    // Both names are changed so that the chain offers nothing `registry()` knows. With TestChild
    // left in the chain, the record would still be built through the fallback and nothing would be
    // noted.
    renamed.replace("<string>TestChild</string>", "<string>TestChild2</string>");
    renamed.replace("<string>TestBase</string>", "<string>TestBase2</string>");
    KeyedUnarchiver unknown(renamed, registry());
    // The root must still read although its children cannot be built.
    ASSERT_TRUE(unknown.decodeObjectOfClass<TestParent>(QStringLiteral("root")));
    EXPECT_TRUE(unknown.losses().join(QLatin1Char('\n')).contains(QStringLiteral("unknown class TestChild2")))
        << unknown.losses().join(QLatin1Char('\n')).toStdString();
}

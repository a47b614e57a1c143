// Feeds arbitrary bytes to the keyed archive reader, as a settings or project file
// exchanged between users might be, and writes whatever it read back out again.
#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"

#include <QFile>

#include <cstddef>
#include <cstdlib>
#include <cstdint>

using namespace bw::archive;

namespace {

// One record type plays every class in the registry. Its fields go through the coder's different
// value kinds, and encodeWithCoder() and initWithCoder() must use the same keys for a value to
// survive the round trip.
class FuzzRecord : public Coding
{
public:
    // The registry's factory overwrites this with the name the record was made for, so it is
    // written back under that class name.
    QString className = QStringLiteral("FuzzRecord");
    CodingPtr object, conditional;
    std::vector<CodingPtr> list;
    QStringList strings;
    QString text;
    bool flag = false;
    qint32 integer = 0;
    qint64 wide = 0;
    float single = 0;
    double real = 0;
    QRectF rect;
    std::optional<bw::Color> color;
    bool numberBool = false;
    qint32 numberInt = 0;
    quint32 numberUInt = 0;
    double numberReal = 0;

    QString archiveClassName() const override { return className; }
    void encodeWithCoder(KeyedArchiver &c) const override
    {
        c.encodeObject(QStringLiteral("o"), object);
        c.encodeConditionalObject(QStringLiteral("co"), conditional);
        c.encodeObjectList(QStringLiteral("l"), list);
        c.encodeStringList(QStringLiteral("sl"), strings);
        c.encodeString(QStringLiteral("s"), text);
        // The text is written a second time under another key with the extra flag set, so both
        // forms of string encoding run.
        c.encodeString(QStringLiteral("ms"), text, true);
        c.encodeBool(QStringLiteral("b"), flag);
        c.encodeInt(QStringLiteral("i"), integer);
        c.encodeInt(QStringLiteral("w"), wide);
        c.encodeFloat(QStringLiteral("f"), single);
        c.encodeDouble(QStringLiteral("d"), real);
        c.encodeRect(QStringLiteral("r"), rect);
        c.encodeColor(QStringLiteral("c"), color);
        c.encodeNumberBool(QStringLiteral("nb"), numberBool);
        c.encodeNumberInt(QStringLiteral("ni"), numberInt);
        c.encodeNumberUInt(QStringLiteral("nu"), numberUInt);
        c.encodeNumberDouble(QStringLiteral("nd"), numberReal);
    }
    void initWithCoder(KeyedUnarchiver &c) override
    {
        object = c.decodeObject(QStringLiteral("o"));
        // Read just like "o"; the two differ only in how they are written.
        conditional = c.decodeObject(QStringLiteral("co"));
        // A list that cannot be read becomes an empty one, so the record can still be encoded.
        list = c.decodeObjectList(QStringLiteral("l")).value_or(std::vector<CodingPtr>{});
        strings = c.decodeStringList(QStringLiteral("sl")).value_or(QStringList{});
        text = c.decodeString(QStringLiteral("s"));
        // The second key is tried only when the first gives a null string; an empty but present
        // string is kept.
        if (text.isNull())
            text = c.decodeString(QStringLiteral("ms"));
        flag = c.decodeBool(QStringLiteral("b"), true);
        // The fallbacks differ from the members' initial values. A record without "i" holds 3
        // instead of 0, and 3 is then written out as an ordinary value.
        integer = c.decodeInt32(QStringLiteral("i"), 3);
        wide = c.decodeInt64(QStringLiteral("w"), 4);
        single = c.decodeFloat(QStringLiteral("f"), 0.5f);
        real = c.decodeDouble(QStringLiteral("d"), 0.25);
        rect = c.decodeRect(QStringLiteral("r"));
        color = c.decodeColor(QStringLiteral("c"));
        numberBool = c.decodeNumberBool(QStringLiteral("nb"), true);
        numberInt = c.decodeNumberInt32(QStringLiteral("ni"), 680);
        numberUInt = c.decodeNumberUInt32(QStringLiteral("nu"), 500);
        numberReal = c.decodeNumberDouble(QStringLiteral("nd"), 5);
    }
};

const ClassRegistry &registry()
{
    // Built once on the first call and kept for the life of the program, as the fuzzer calls the
    // entry point many times and every unarchiver uses this registry.
    static const ClassRegistry r = [] {
        ClassRegistry reg;
        for (const char *name : {"FuzzRecord", "BWPage", "BWDocSource", "BWProjectConfig", "NSObject"}) {
            const QString n = QString::fromLatin1(name);
            // The name is captured by copy because the loop variable is gone by the time the
            // factory runs.
            reg.add(n, [n] {
                auto rec = std::make_shared<FuzzRecord>();
                rec->className = n;
                return rec;
            });
        }
        return reg;
    }();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData() does not copy, so the input must outlive the byte array. It does, since
    // everything reading it ends with this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    KeyedUnarchiver un(bytes, registry());
    (void)un.isValid();
    // Decoding goes on whatever isValid() answered, so the decode calls also run on input that is
    // not a valid archive.
    KeyedArchiver out;
    // Each key is read as six different kinds of value, so most reads meet a type they did not ask
    // for. The suffixes keep the results apart in the output: "root", "rootList", "rootText" and
    // so on.
    for (const char *key : {"root", "docs", "pages", "title"}) {
        const QString k = QString::fromLatin1(key);
        out.encodeObject(k, un.decodeObject(k));
        out.encodeObjectList(k + QStringLiteral("List"), un.decodeObjectList(k).value_or(std::vector<CodingPtr>{}));
        out.encodeString(k + QStringLiteral("Text"), un.decodeString(k));
        out.encodeColor(k + QStringLiteral("Color"), un.decodeColor(k));
        out.encodeRect(k + QStringLiteral("Rect"), un.decodeRect(k));
        out.encodeInt(k + QStringLiteral("Int"), un.decodeInt32(k));
    }
    // The same archiver is finished twice, once for each format, so both writers get the same
    // content.
    const QByteArray xml = out.finish(Format::Xml);
    const QByteArray binary = out.finish(Format::Binary);
    // The files are written before the check below, so they are there even when it stops the
    // program. A value of "out" gives out.xml and out.bin.
    if (const char *dump = getenv("ARCHIVE_FUZZER_DUMP")) { // for looking into a failing input
        QFile x(QString::fromLocal8Bit(dump) + QStringLiteral(".xml"));
        if (x.open(QIODevice::WriteOnly))
            x.write(xml);
        QFile b(QString::fromLocal8Bit(dump) + QStringLiteral(".bin"));
        if (b.open(QIODevice::WriteOnly))
            b.write(binary);
    }
    // What we wrote must itself be a readable archive.
    if (!KeyedUnarchiver(xml, registry()).isValid() || !KeyedUnarchiver(binary, registry()).isValid())
        __builtin_trap();
    // Only a trap or a crash marks an input as failing; input that could not be read also ends
    // here.
    return 0;
}

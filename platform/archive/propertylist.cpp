/*
 * Turns the bytes of a property list into a tree of shared, read-only Value nodes. parse() looks
 * at the first bytes and hands the data to one of two recursive readers: the binary one jumps
 * between objects through an offset table, the XML one pulls elements from a stream in order. Both
 * pass finished dictionaries through referenceOr(), so an object reference comes out the same from
 * either form. A value that cannot be read gives nullptr, which each enclosing collection passes
 * up, so the caller gets the whole tree or nothing.
 */
#include "propertylist.h"

#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace bw::archive::plist {

namespace {

// Deeper than any list we write; a guard for the recursive readers.
constexpr int kMaxDepth = 512;

std::shared_ptr<Value> make(Value::Type type)
{
    auto v = std::make_shared<Value>();
    v->type = type;
    return v;
}

// A dictionary as read, or the object reference it spells: {"CF$UID": n} is how the XML form
// writes a reference, and a binary list converted from the XML form by another writer keeps
// that spelling.
ValuePtr referenceOr(std::shared_ptr<Value> dict)
{
    // Only a dictionary with exactly this one entry is a reference: {"CF$UID": 5} becomes a Uid
    // with number 5, while a second key or a string value leaves it a plain dictionary.
    if (dict->dict.size() == 1 && dict->dict[0].first == QLatin1String("CF$UID")
        && dict->dict[0].second->type == Value::Type::Integer) {
        auto uid = make(Value::Type::Uid);
        uid->integer = dict->dict[0].second->integer;
        return uid;
    }
    return dict;
}

// ---------------------------------------------------------------- binary form

class BinaryReader
{
public:
    // Keeps a bare pointer into the array's buffer, so the array must outlive the reader and stay
    // unchanged while it reads.
    explicit BinaryReader(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size()))
    {}

    ValuePtr read()
    {
        // Eight header bytes and a 32-byte trailer are the least there can be; the size test also
        // keeps the subtraction of 32 below from wrapping around.
        if (m_size < 8 + 32 || std::memcmp(m_data, "bplist0", 7) != 0)
            return nullptr;
        const uchar *trailer = m_data + m_size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = be(trailer + 8, 8);
        const quint64 top = be(trailer + 16, 8);
        m_tableOffset = be(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_count == 0 || top >= m_count)
            return nullptr;
        // The offset table must lie between the header and the trailer.
        if (m_tableOffset < 8 || m_tableOffset > m_size - 32)
            return nullptr;
        // Divides instead of multiplying, since a count of 2^61 with eight-byte entries would wrap
        // to 0 and pass. Once this holds, the table entry of an index below m_count can be read
        // without another check.
        if (m_count > (m_size - 32 - m_tableOffset) / m_offsetSize)
            return nullptr;
        return object(top, 0);
    }

private:
    static quint64 be(const uchar *p, int n)
    {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // Whether [offset, offset + length) lies within the object area.
    bool inside(quint64 offset, quint64 length) const
    {
        // The order of the tests matters: offset is known to be at most m_tableOffset before it is
        // subtracted. With a table at 100, offset 98 takes a length of 2 but not of 3.
        return offset >= 8 && offset <= m_tableOffset && length <= m_tableOffset - offset;
    }

    // The count of a data, string or collection marker, which may follow as an integer.
    bool count(quint64 &pos, uchar marker, quint64 &n) const
    {
        // Counts up to 14 sit in the marker's low four bits; 15 says that an integer with the
        // count follows. After marker 5F the bytes 10 14 give n = 20, and pos ends up on the first
        // byte of content.
        n = marker & 0x0F;
        if (n != 0x0F)
            return true;
        if (!inside(pos, 1))
            return false;
        const uchar intMarker = m_data[pos++];
        if ((intMarker & 0xF0) != 0x10)
            return false;
        const int bytes = 1 << (intMarker & 0x0F);
        if (bytes > 8 || !inside(pos, quint64(bytes)))
            return false;
        n = be(m_data + pos, bytes);
        pos += quint64(bytes);
        return true;
    }

    bool ref(quint64 pos, quint64 index, quint64 &out) const
    {
        const quint64 at = pos + index * m_refSize;
        if (!inside(at, m_refSize))
            return false;
        out = be(m_data + at, m_refSize);
        return out < m_count;
    }

    // Answers a stored object by its number, from m_done when it was read before, so that repeated
    // references share one node. Failures are not remembered, but one is enough to end the whole
    // parse.
    ValuePtr object(quint64 index, int depth)
    {
        if (depth > kMaxDepth || index >= m_count)
            return nullptr;
        if (const auto it = m_done.find(index); it != m_done.end())
            return it->second;
        // The object stays marked until its members are read. Meeting it again in that time means
        // that it leads back to itself; without the mark the recursion would run on until the
        // depth limit stopped it.
        if (!m_busy.insert({index, true}).second)
            return nullptr; // a collection that contains itself
        ValuePtr v = parseObject(index, depth);
        m_busy.erase(index);
        if (v)
            m_done.emplace(index, v);
        return v;
    }

    ValuePtr parseObject(quint64 index, int depth)
    {
        quint64 pos = be(m_data + m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (!inside(pos, 1))
            return nullptr;
        const uchar marker = m_data[pos++];
        const uchar low = marker & 0x0F;
        switch (marker & 0xF0) {
        case 0x00: {
            if (marker != 0x08 && marker != 0x09)
                return nullptr;
            auto v = make(Value::Type::Bool);
            v->boolean = marker == 0x09;
            return v;
        }
        case 0x10: {
            const int bytes = 1 << low;
            if (low > 4 || !inside(pos, quint64(bytes)))
                return nullptr;
            // Shorter integers are widened with zeros, so only those of eight bytes or more can
            // come out negative: 10 FF is 255.
            auto v = make(Value::Type::Integer);
            // 16-byte integers carry the value in their low eight bytes.
            v->integer = qint64(be(m_data + pos + (bytes == 16 ? 8 : 0), bytes == 16 ? 8 : bytes));
            return v;
        }
        case 0x20: {
            if ((low != 2 && low != 3) || !inside(pos, low == 2 ? 4 : 8))
                return nullptr;
            auto v = make(Value::Type::Real);
            v->real = realAt(pos, low == 2 ? 4 : 8);
            return v;
        }
        case 0x30: {
            if (marker != 0x33 || !inside(pos, 8))
                return nullptr;
            auto v = make(Value::Type::Date);
            v->real = realAt(pos, 8);
            return v;
        }
        case 0x40:
        case 0x50:
        case 0x60: {
            quint64 n = 0;
            if (!count(pos, marker, n))
                return nullptr;
            // For marker 6x the count is in UTF-16 units of two bytes. The division below comes
            // first so that n * unit cannot overflow.
            const quint64 unit = (marker & 0xF0) == 0x60 ? 2 : 1;
            if (n > m_size / unit || !inside(pos, n * unit))
                return nullptr;
            const char *p = reinterpret_cast<const char *>(m_data + pos);
            if ((marker & 0xF0) == 0x40) {
                auto v = make(Value::Type::Data);
                v->data = QByteArray(p, qsizetype(n));
                return v;
            }
            auto v = make(Value::Type::String);
            if (unit == 1) {
                v->string = QString::fromLatin1(p, qsizetype(n));
            } else {
                v->string.resize(qsizetype(n));
                for (quint64 i = 0; i < n; ++i)
                    v->string[qsizetype(i)] = QChar(ushort(be(m_data + pos + 2 * i, 2)));
            }
            return v;
        }
        case 0x80: {
            // Unlike an integer's width, this one is not a power of two: 80 has one byte, 81 two,
            // 82 three.
            const quint64 bytes = quint64(low) + 1;
            if (bytes > 8 || !inside(pos, bytes))
                return nullptr;
            auto v = make(Value::Type::Uid);
            v->integer = qint64(be(m_data + pos, int(bytes)));
            return v;
        }
        case 0xA0:
        case 0xC0:
        case 0xD0: {
            quint64 n = 0;
            if (!count(pos, marker, n))
                return nullptr;
            const bool isDict = (marker & 0xF0) == 0xD0;
            const quint64 refs = isDict ? 2 : 1;
            // Bounds n before the product is formed, so that it cannot wrap, then asks for room
            // for all the references at once. A huge count fails here instead of in the loop.
            if (n > m_size / (m_refSize * refs) || !inside(pos, n * m_refSize * refs))
                return nullptr;
            auto v = make(isDict ? Value::Type::Dict : Value::Type::Array);
            for (quint64 i = 0; i < n; ++i) {
                quint64 r = 0;
                if (!ref(pos, i, r))
                    return nullptr;
                ValuePtr member = object(r, depth + 1);
                if (!member)
                    return nullptr;
                if (!isDict) {
                    v->array.push_back(std::move(member));
                    continue;
                }
                // A dictionary stores all n key references first and the n value references after
                // them: with n = 3, key 1 is at place 1 and its value at place 4.
                quint64 valueRef = 0;
                if (member->type != Value::Type::String || !ref(pos, n + i, valueRef))
                    return nullptr;
                ValuePtr value = object(valueRef, depth + 1);
                if (!value)
                    return nullptr;
                v->dict.emplace_back(member->string, std::move(value));
            }
            if (isDict)
                return referenceOr(std::move(v));
            return v;
        }
        default:
            return nullptr;
        }
    }

    // The caller has checked the range. be() gives the bits as a number in host order, and memcpy
    // reinterprets them without breaking the aliasing rules: 3F000000 is 0.5.
    double realAt(quint64 pos, int bytes) const
    {
        const quint64 bits = be(m_data + pos, bytes);
        if (bytes == 4) {
            float f;
            const quint32 b = quint32(bits);
            std::memcpy(&f, &b, 4);
            return double(f);
        }
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    const uchar *m_data;
    quint64 m_size;
    int m_offsetSize = 0;
    quint64 m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_tableOffset = 0;
    std::unordered_map<quint64, ValuePtr> m_done;
    std::unordered_map<quint64, bool> m_busy;
};

// ------------------------------------------------------------------- XML form

class XmlReader
{
public:
    explicit XmlReader(const QByteArray &data) : m_xml(data) {}

    ValuePtr read()
    {
        // Up to the root element; a bare value without <plist> is taken too.
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (m_xml.name() == QLatin1String("plist")) {
                if (!nextElement())
                    return nullptr;
            }
            ValuePtr v = value(0);
            return m_xml.hasError() ? nullptr : v;
        }
        return nullptr;
    }

private:
    // Moves to the next start element inside the current one; false at its end.
    bool nextElement()
    {
        // Relies on value() stopping at the end element of what it read; otherwise a child's end
        // would be taken for the end of the collection. False can also mean a stream error, so the
        // collection loops test hasError() afterwards.
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::Invalid)
                return false;
        }
        return false;
    }

    // Reads the value whose start element is current, up to its end element.
    ValuePtr value(int depth)
    {
        if (depth > kMaxDepth)
            return nullptr;
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict")) {
            auto v = make(Value::Type::Dict);
            while (nextElement()) {
                if (m_xml.name() != QLatin1String("key"))
                    return nullptr;
                const QString key = m_xml.readElementText();
                if (m_xml.hasError() || !nextElement())
                    return nullptr;
                ValuePtr member = value(depth + 1);
                if (!member)
                    return nullptr;
                v->dict.emplace_back(key, std::move(member));
            }
            if (m_xml.hasError())
                return nullptr;
            return referenceOr(std::move(v));
        }
        if (name == QLatin1String("array")) {
            auto v = make(Value::Type::Array);
            while (nextElement()) {
                ValuePtr member = value(depth + 1);
                if (!member)
                    return nullptr;
                v->array.push_back(std::move(member));
            }
            return m_xml.hasError() ? nullptr : v;
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            auto v = make(Value::Type::Bool);
            v->boolean = name == QLatin1String("true");
            // Moves on to the end element, from where nextElement() can find the next member.
            m_xml.skipCurrentElement();
            return v;
        }
        const bool isString = name == QLatin1String("string");
        const bool isInteger = name == QLatin1String("integer");
        const bool isReal = name == QLatin1String("real");
        const bool isData = name == QLatin1String("data");
        const bool isDate = name == QLatin1String("date");
        if (!isString && !isInteger && !isReal && !isData && !isDate)
            return nullptr;
        const QString text = m_xml.readElementText();
        if (m_xml.hasError())
            return nullptr;
        if (isString) {
            auto v = make(Value::Type::String);
            v->string = text;
            return v;
        }
        if (isInteger) {
            bool ok = false;
            const QString t = text.trimmed();
            // Numbers above the signed range are tried as unsigned and keep their bits:
            // 18446744073709551615 becomes -1, just as its eight bytes would in the binary form.
            qint64 i = t.toLongLong(&ok);
            if (!ok)
                i = qint64(t.toULongLong(&ok));
            if (!ok)
                return nullptr;
            auto v = make(Value::Type::Integer);
            v->integer = i;
            return v;
        }
        if (isReal) {
            bool ok = false;
            const double r = text.trimmed().toDouble(&ok);
            if (!ok)
                return nullptr;
            auto v = make(Value::Type::Real);
            v->real = r;
            return v;
        }
        if (isData) {
            // Base64 text is often wrapped and indented; simplified() turns each run of blanks
            // into one space, and replace() removes those.
            const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1().simplified().replace(' ', ""));
            if (!decoded)
                return nullptr;
            auto v = make(Value::Type::Data);
            v->data = *decoded;
            return v;
        }
        auto v = make(Value::Type::Date); // kept as text-less; no record of ours stores dates
        return v;
    }

    QXmlStreamReader m_xml;
};

} // namespace

// Searches from the front, so the first of repeated keys wins. The plain pointer holds no share of
// the node, so the tree must be kept alive while it is used.
const Value *Value::get(const QString &key) const
{
    if (type != Type::Dict)
        return nullptr;
    for (const auto &[k, v] : dict)
        if (k == key)
            return v.get();
    return nullptr;
}

ValuePtr parse(const QByteArray &data)
{
    // The prefix alone decides: data that starts with it but is damaged or of another version
    // gives nullptr and is not tried as XML.
    if (data.startsWith("bplist"))
        return BinaryReader(data).read();
    return XmlReader(data).read();
}

} // namespace bw::archive::plist

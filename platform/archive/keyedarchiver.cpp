/*
 * Builds the archive as one property list tree in memory and turns it into XML or binary bytes at
 * the end. Each encode call sets one key in the current dictionary: plain values go in directly,
 * while objects are appended to "$objects" and the key holds their number. Encoding a record makes
 * its own dictionary current, calls back its encodeWithCoder and then restores the old one, so
 * nested records recurse through the same public methods. References to records not yet stored go
 * in as 0 and are filled in by finish(), which therefore has to come last.
 */
#include "keyedarchiver.h"

#include "plistnode.h"

#include <QHash>

#include <unordered_map>

namespace bw::archive {

using namespace detail;

struct KeyedArchiver::Private
{
    // Owns the whole tree. The plist_t members below, and the nodes kept for later, only point
    // into it and must not be freed on their own.
    PlistPtr root{plist_new_dict()};
    plist_t top = nullptr;
    plist_t objects = nullptr;
    plist_t current = nullptr; // dictionary being filled: "$top" or the record being encoded
    // Keyed by address without sharing ownership: a record has to stay alive until finish(), or a
    // new one at the same address would be taken for it.
    std::unordered_map<const Coding *, quint64> objectIds;
    QHash<QString, quint64> classIds;
    QHash<QString, quint64> stringIds;
    QHash<QString, quint64> numberIds; // keyed by kind and value text
    struct Pending
    {
        // Already placed in its dictionary, which owns it. Writing the same key again before
        // finish() would free this node while it is still listed here.
        plist_t uidNode;
        const Coding *object;
    };
    std::vector<Pending> pendingConditionals;
    bool finished = false;

    Private()
    {
        plist_dict_set_item(root.get(), "$version", plist_new_uint(100000));
        plist_dict_set_item(root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
        top = plist_new_dict();
        plist_dict_set_item(root.get(), "$top", top);
        objects = plist_new_array();
        plist_dict_set_item(root.get(), "$objects", objects);
        // Takes index 0, which is why the number 0 means nil throughout.
        plist_array_append_item(objects, plist_new_string("$null"));
        current = top;
    }

    // The size before appending is the index the node gets, so the first object after "$null" is
    // number 1. The tree takes over the node.
    quint64 append(plist_t node)
    {
        const quint64 uid = plist_array_get_size(objects);
        plist_array_append_item(objects, node);
        return uid;
    }

    void set(const QString &key, plist_t node) { plist_dict_set_item(current, key.toUtf8().constData(), node); }

    // Looked up by name alone: the chain given with the first record of a class is the one stored,
    // and later chains for that name are ignored.
    quint64 classId(const QString &name, const QStringList &chain)
    {
        const auto it = classIds.constFind(name);
        if (it != classIds.constEnd())
            return *it;
        plist_t cls = plist_new_dict();
        plist_dict_set_item(cls, "$classname", newString(name));
        plist_t list = plist_new_array();
        for (const QString &c : chain)
            plist_array_append_item(list, newString(c));
        plist_dict_set_item(cls, "$classes", list);
        const quint64 uid = append(cls);
        classIds.insert(name, uid);
        return uid;
    }

    // A new dictionary record in "$objects" with its class set; answers its number.
    quint64 newRecord(const QString &name, const QStringList &chain, plist_t *dict)
    {
        *dict = plist_new_dict();
        // The record is appended before its class, so in a fresh archive the first record is 1 and
        // its class is 2. A second record of that class becomes the next number and refers to 2
        // again.
        const quint64 uid = append(*dict);
        plist_dict_set_item(*dict, "$class", plist_new_uid(classId(name, chain)));
        return uid;
    }

    quint64 objectId(const CodingPtr &object)
    {
        if (!object)
            return 0;
        const auto it = objectIds.find(object.get());
        if (it != objectIds.end())
            return it->second;
        plist_t dict = nullptr;
        const quint64 uid = newRecord(object->archiveClassName(), object->archiveClassChain(), &dict);
        // Must come before encodeWithCoder: a field that leads back to this record then finds its
        // number instead of encoding it again without end.
        objectIds.emplace(object.get(), uid);
        // Kept on the call stack, so records nested to any level return to the dictionary of the
        // record that holds them.
        plist_t saved = current;
        current = dict;
        object->encodeWithCoder(*q);
        current = saved;
        return uid;
    }

    quint64 stringId(const QString &value, bool mutableString)
    {
        if (value.isNull())
            return 0;
        // Mutable strings get a new record on each call, even for equal text. Only plain strings
        // are shared through stringIds.
        if (mutableString) {
            plist_t dict = nullptr;
            const quint64 uid = newRecord(
                QStringLiteral("NSMutableString"),
                {QStringLiteral("NSMutableString"), QStringLiteral("NSString"), QStringLiteral("NSObject")}, &dict);
            plist_dict_set_item(dict, "NS.string", newString(value));
            return uid;
        }
        const auto it = stringIds.constFind(value);
        if (it != stringIds.constEnd())
            return *it;
        const quint64 uid = append(newString(value));
        stringIds.insert(value, uid);
        return uid;
    }

    // Takes ownership of the node: it is either appended to "$objects" or freed when an equal
    // number is already there. The kind letter keeps true, 1 and 1.0 apart as "b1", "i1" and "r"
    // plus its text.
    quint64 numberId(const QString &identity, plist_t node)
    {
        const auto it = numberIds.constFind(identity);
        if (it != numberIds.constEnd()) {
            plist_free(node);
            return *it;
        }
        const quint64 uid = append(node);
        numberIds.insert(identity, uid);
        return uid;
    }

    // Takes finished numbers, so the members are already in "$objects" before the list record is
    // appended. A list is never shared, even when its members equal those of another.
    quint64 listId(const std::vector<quint64> &members)
    {
        plist_t dict = nullptr;
        const quint64 uid =
            newRecord(QStringLiteral("NSMutableArray"),
                      {QStringLiteral("NSMutableArray"), QStringLiteral("NSArray"), QStringLiteral("NSObject")}, &dict);
        plist_t array = plist_new_array();
        plist_dict_set_item(dict, "NS.objects", array);
        for (quint64 m : members)
            plist_array_append_item(array, plist_new_uid(m));
        return uid;
    }

    KeyedArchiver *q = nullptr;
};

KeyedArchiver::KeyedArchiver() : d(std::make_unique<Private>())
{
    d->q = this;
}

KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::encodeObject(const QString &key, const CodingPtr &object)
{
    // The record gets its number before its fields are written, so the reference
    // is set after encoding (the current dictionary is restored by then).
    const quint64 uid = d->objectId(object);
    d->set(key, plist_new_uid(uid));
}

void KeyedArchiver::encodeConditionalObject(const QString &key, const CodingPtr &object)
{
    if (!object) {
        d->set(key, plist_new_uid(0));
        return;
    }
    const auto it = d->objectIds.find(object.get());
    plist_t node = plist_new_uid(it == d->objectIds.end() ? 0 : it->second);
    d->set(key, node);
    // The dictionary keeps this same node, so changing its number in finish() changes the stored
    // reference. Here the target has no number yet and 0 stands in for it.
    if (it == d->objectIds.end())
        d->pendingConditionals.push_back({node, object.get()});
}

void KeyedArchiver::encodeObjectList(const QString &key, const std::vector<CodingPtr> &list)
{
    std::vector<quint64> members;
    members.reserve(list.size());
    // A null record keeps its place in the list as a reference to 0.
    for (const CodingPtr &o : list)
        members.push_back(d->objectId(o));
    d->set(key, plist_new_uid(d->listId(members)));
}

void KeyedArchiver::encodeStringList(const QString &key, const QStringList &list)
{
    std::vector<quint64> members;
    members.reserve(size_t(list.size()));
    for (const QString &s : list)
        members.push_back(d->stringId(s, false));
    d->set(key, plist_new_uid(d->listId(members)));
}

void KeyedArchiver::encodeString(const QString &key, const QString &value, bool mutableString)
{
    d->set(key, plist_new_uid(d->stringId(value, mutableString)));
}

void KeyedArchiver::encodeBool(const QString &key, bool value)
{
    d->set(key, plist_new_bool(value));
}

void KeyedArchiver::encodeInt(const QString &key, qint64 value)
{
    d->set(key, plist_new_uint(uint64_t(value)));
}

void KeyedArchiver::encodeFloat(const QString &key, float value)
{
    d->set(key, plist_new_real(double(value)));
}

void KeyedArchiver::encodeDouble(const QString &key, double value)
{
    d->set(key, plist_new_real(value));
}

void KeyedArchiver::encodeRect(const QString &key, const QRectF &rect)
{
    d->set(key, newString(rectString(rect)));
}

void KeyedArchiver::encodeNumberBool(const QString &key, bool value)
{
    const quint64 uid = d->numberId(value ? QStringLiteral("b1") : QStringLiteral("b0"), plist_new_bool(value));
    d->set(key, plist_new_uid(uid));
}

void KeyedArchiver::encodeNumberInt(const QString &key, qint64 value)
{
    const quint64 uid = d->numberId(QStringLiteral("i") + QString::number(value), plist_new_uint(uint64_t(value)));
    d->set(key, plist_new_uid(uid));
}

void KeyedArchiver::encodeNumberUInt(const QString &key, quint64 value)
{
    // Uses the same "i" prefix as encodeNumberInt, so 7 written through either method ends up as
    // one object.
    const quint64 uid = d->numberId(QStringLiteral("i") + QString::number(value), plist_new_uint(value));
    d->set(key, plist_new_uid(uid));
}

void KeyedArchiver::encodeNumberDouble(const QString &key, double value)
{
    const quint64 uid = d->numberId(QStringLiteral("r") + numberText(value), plist_new_real(value));
    d->set(key, plist_new_uid(uid));
}

void KeyedArchiver::encodeColor(const QString &key, const std::optional<Color> &color)
{
    if (!color) {
        d->set(key, plist_new_uid(0));
        return;
    }
    plist_t dict = nullptr;
    const quint64 uid =
        d->newRecord(QStringLiteral("NSColor"), {QStringLiteral("NSColor"), QStringLiteral("NSObject")}, &dict);
    plist_dict_set_item(dict, "NSColorSpace", plist_new_uint(uint64_t(color->space())));
    QStringList parts;
    const char *dataKey = "NSRGB";
    if (color->isWhiteSpace()) {
        dataKey = "NSWhite";
        parts << numberText(color->white());
    } else {
        parts << numberText(color->red()) << numberText(color->green()) << numberText(color->blue());
    }
    // Full opacity is left out, and the reader takes a missing alpha as 1.
    if (color->alpha() != 1.0)
        parts << numberText(color->alpha());
    QByteArray text = parts.join(QLatin1Char(' ')).toLatin1();
    // The component text is stored with a closing zero byte, which the reader cuts off. Red at
    // half opacity is "1 0 0 0.5" plus that byte, ten bytes in all.
    text.append('\0');
    plist_dict_set_item(dict, dataKey, plist_new_data(text.constData(), uint64_t(text.size())));
    d->set(key, plist_new_uid(uid));
}

QByteArray KeyedArchiver::finish(Format format)
{
    // The references are filled in once; a further call only writes the same tree out again.
    // Targets that never got a number keep 0 and read back as nil.
    if (!d->finished) {
        d->finished = true;
        for (const auto &p : d->pendingConditionals) {
            const auto it = d->objectIds.find(p.object);
            if (it != d->objectIds.end())
                plist_set_uid_val(p.uidNode, it->second);
        }
    }
    return format == Format::Xml ? toXml(d->root.get()) : toBinary(d->root.get());
}

// A rectangle at 10, 20.5 sized 100 by 50 gives "{{10, 20.5}, {100, 50}}", which
// KeyedUnarchiver::parseRectString reads back.
QString KeyedArchiver::rectString(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(numberText(rect.x()), numberText(rect.y()), numberText(rect.width()), numberText(rect.height()));
}

} // namespace bw::archive

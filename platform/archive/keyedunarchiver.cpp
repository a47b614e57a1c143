/*
 * Parses an archive into a tree of values and answers decode calls from the dictionary that is
 * current, first "$top". Following a reference to a record makes an object through the class
 * registry, makes the record's dictionary current and calls initWithCoder, which reads its fields
 * through the same decode methods. Numbers already read are kept, so two references to one record
 * give the same object. Content that does not fit is not an error: the caller gets a fallback, nil
 * or a shorter list, and a line is added to the losses. Only a wrong outer structure makes the
 * archive invalid, and then each key reads as missing.
 */
#include "keyedunarchiver.h"

#include "propertylist.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace bw::archive {

namespace {

using plist::Value;
using Node = const Value *;

// Deeper nesting than any file of ours has; a guard against damaged input.
constexpr int kMaxDepth = 256;

// Accepts nullptr, so the result of a lookup can be tested without a check of its own.
bool is(Node node, Value::Type type)
{
    return node && node->type == type;
}

std::optional<QString> stringValue(Node node)
{
    if (!is(node, Value::Type::String))
        return std::nullopt;
    // An empty string is not nil, however the reader made it.
    return node->string.isNull() ? QStringLiteral("") : node->string;
}

std::optional<QByteArray> dataValue(Node node)
{
    return is(node, Value::Type::Data) ? std::optional<QByteArray>(node->data) : std::nullopt;
}

// Integers and booleans; reals are not taken.
std::optional<qint64> integerValue(Node node)
{
    if (is(node, Value::Type::Integer))
        return node->integer;
    if (is(node, Value::Type::Bool))
        return node->boolean ? 1 : 0;
    return std::nullopt;
}

// Integers are taken too. Beyond 2^53 they may round: 9007199254740993 becomes 9007199254740992.
std::optional<double> realValue(Node node)
{
    if (is(node, Value::Type::Real))
        return node->real;
    if (const auto i = integerValue(node))
        return double(*i);
    return std::nullopt;
}

std::optional<bool> boolValue(Node node)
{
    if (is(node, Value::Type::Bool))
        return node->boolean;
    // Any number other than zero counts as true, 0.5 included.
    if (const auto r = realValue(node))
        return *r != 0.0;
    return std::nullopt;
}

// An integer, or a real truncated towards zero when it fits.
std::optional<qint64> wholeNumber(Node node)
{
    // Integers are tried first so that large ones do not pass through double and lose digits.
    if (const auto i = integerValue(node))
        return i;
    // The bounds lie just inside the range of qint64, about 9.22e18, so the cast is defined. NaN
    // fails both comparisons and gives nothing; -2.7 gives -2.
    if (const auto r = realValue(node); r && *r >= -9.2e18 && *r <= 9.2e18)
        return qint64(*r);
    return std::nullopt;
}

// The number when it fits the type; a number out of range counts as another form.
template<class T>
std::optional<T> inRange(std::optional<qint64> v)
{
    // The limits are compared as qint64, so T must be a type whose limits fit there, as both
    // 32-bit types do. 3000000000 passes for quint32 but not for qint32.
    if (!v || *v < qint64(std::numeric_limits<T>::min()) || *v > qint64(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(*v);
}

// An object reference (binary UIDs and XML {"CF$UID": n} both arrive as Uid).
std::optional<quint64> uidValue(Node node)
{
    // A negative number is refused here, because as quint64 it would turn into a huge index.
    if (is(node, Value::Type::Uid) && node->integer >= 0)
        return quint64(node->integer);
    return std::nullopt;
}

} // namespace

struct KeyedUnarchiver::Private
{
    const ClassRegistry classes; // a copy: callers may pass a temporary
    // Owns the parsed tree. The Node members, and the nodes and member lists handed around below,
    // point into it and are valid as long as it lives.
    plist::ValuePtr root;
    Node objects = nullptr;
    // Stays 0 until the constructor has accepted the archive, so object() finds nothing before
    // that.
    quint64 objectCount = 0;
    Node current = nullptr; // "$top" or the dictionary of the record being read
    QString error;
    QString recordName = QStringLiteral("$top"); // the class of the record being read
    QStringList losses;
    // Finished records by number. Failures are not kept, so each reference to an unreadable record
    // is noted as its own loss.
    std::unordered_map<quint64, CodingPtr> decoded;
    std::unordered_set<quint64> inProgress;
    int depth = 0;

    explicit Private(const ClassRegistry &c) : classes(c) {}

    Node value(const QString &key) const { return current ? current->get(key) : nullptr; }

    void lose(const QString &key, const QString &what)
    {
        // Enough to tell what went wrong; a damaged archive may hold thousands.
        if (losses.size() < 20)
            losses << QStringLiteral("\"%1\" of %2: %3").arg(key, recordName, what);
    }

    // The value read from the key; a key that held something else is noted as lost.
    template<class T>
    std::optional<T> read(const QString &key, std::optional<T> v, const char *form)
    {
        // A missing key or a stored nil is normal and leaves no trace; only a value that is there
        // but unusable is noted, for example as "frame" of $top: not a rectangle.
        if (!v && holdsValue(key))
            lose(key, QStringLiteral("not %1").arg(QLatin1String(form)));
        return v;
    }

    // Whether the key holds something other than nil: a value, or a reference to an object.
    bool holdsValue(const QString &key) const
    {
        Node node = value(key);
        if (!node)
            return false;
        // Reference 0 is nil. An inline value is no reference and counts as held, whatever its
        // type.
        const auto uid = uidValue(node);
        return !uid || *uid != 0;
    }

    // The "$objects" entry a reference points at; nullptr for nil or a bad number.
    Node object(quint64 uid) const
    {
        // Checked as quint64 before the index is narrowed to size_t, so a huge number cannot wrap
        // round to a real entry.
        if (uid == 0 || uid >= objectCount)
            return nullptr;
        return objects->array[size_t(uid)].get();
    }

    // The entry under the key when it holds a reference, else the inline value.
    Node resolved(const QString &key) const
    {
        Node node = value(key);
        // Follows one reference only. One that points nowhere gives nullptr, while holdsValue()
        // still answers true, so read() notes the loss.
        if (const auto uid = uidValue(node))
            return object(*uid);
        return node;
    }

    // The class names of a record entry: "$classname" then "$classes".
    QStringList classNames(Node record) const
    {
        if (!is(record, Value::Type::Dict))
            return {};
        const auto uid = uidValue(record->get("$class"));
        if (!uid)
            return {};
        Node cls = object(*uid);
        if (!is(cls, Value::Type::Dict))
            return {};
        QStringList names;
        if (const auto name = stringValue(cls->get("$classname")))
            names << *name;
        Node chain = cls->get("$classes");
        if (is(chain, Value::Type::Array)) {
            // Bounded, so a damaged class entry cannot supply an endless list of names. Members
            // that are not strings are skipped.
            for (size_t i = 0; i < chain->array.size() && i < 64; ++i)
                if (const auto c = stringValue(chain->array[i].get()))
                    names << *c;
        }
        return names;
    }

    // The record a reference points at; nullptr, with *why, when it cannot be read.
    CodingPtr decodeUid(quint64 uid, QString *why = nullptr)
    {
        const auto fail = [why](const QString &text) -> CodingPtr {
            if (why)
                *why = text;
            return nullptr;
        };
        Node record = object(uid);
        if (!record)
            return fail(QStringLiteral("object %1 does not exist").arg(uid));
        if (!is(record, Value::Type::Dict))
            return fail(QStringLiteral("object %1 is not a record").arg(uid));
        // Looked up before the depth check, so a record that has been read is available at any
        // depth.
        if (const auto it = decoded.find(uid); it != decoded.end())
            return it->second;
        // A reference back into a record still being read would make a cycle of
        // owners; our formats have none, so it reads as nil.
        if (inProgress.count(uid))
            return fail(QStringLiteral("object %1 contains itself").arg(uid));
        // Each level is a real nested call through initWithCoder, so this limit keeps damaged
        // input from using up the stack.
        if (depth >= kMaxDepth)
            return fail(QStringLiteral("object %1 lies too deep").arg(uid));
        CodingPtr made;
        const QStringList names = classNames(record);
        // The stored class is tried first, then its bases in order. With the names Circle, Circle,
        // Shape, NSObject and only Shape registered, the record is read as a Shape.
        for (const QString &name : names) {
            if ((made = classes.make(name)))
                break;
        }
        if (!made) {
            return fail(names.isEmpty()
                            ? QStringLiteral("object %1 has no class").arg(uid)
                            : QStringLiteral("object %1 is of the unknown class %2").arg(uid).arg(names.first()));
        }
        // Everything set from here to initWithCoder is put back afterwards, so the caller goes on
        // reading its own keys and its losses carry its own class name.
        inProgress.insert(uid);
        ++depth;
        Node saved = current;
        const QString savedName = recordName;
        current = record;
        // The stored name, even when a base class was made. A record could only be made from one
        // of the names, so the list is not empty here.
        recordName = names.first();
        made->initWithCoder(*q);
        current = saved;
        recordName = savedName;
        --depth;
        inProgress.erase(uid);
        // Entered only once the fields are read, so a half-read record is never handed out from
        // the table.
        decoded.emplace(uid, made);
        return made;
    }

    // The member references of a list record (NSArray and its kin, NSSet).
    static const std::vector<plist::ValuePtr> *listMembers(Node record)
    {
        if (!is(record, Value::Type::Dict))
            return nullptr;
        Node array = record->get("NS.objects");
        return is(array, Value::Type::Array) ? &array->array : nullptr;
    }

    // A string entry: a plain string or a string record ("NS.string", or UTF-8 "NS.bytes").
    static std::optional<QString> stringOf(Node node)
    {
        if (const auto s = stringValue(node))
            return s;
        if (!is(node, Value::Type::Dict))
            return std::nullopt;
        if (const auto s = stringValue(node->get("NS.string")))
            return s;
        if (const auto bytes = dataValue(node->get("NS.bytes")))
            return QString::fromUtf8(*bytes);
        return std::nullopt;
    }

    // The nesting count starts at 0 and ends the search after five records, which also stops a
    // colour that refers to itself.
    std::optional<Color> colorOf(Node record, int nesting)
    {
        if (!is(record, Value::Type::Dict) || nesting > 4)
            return std::nullopt;
        const auto space = integerValue(record->get("NSColorSpace"));
        if (!space)
            return std::nullopt;
        const auto components = [&](const char *key) -> std::vector<double> {
            const auto bytes = dataValue(record->get(key));
            std::vector<double> out;
            if (!bytes)
                return out;
            // Reads up to the zero byte, or the whole data when there is none. "0.5 0.25 1" gives
            // three numbers.
            const qsizetype end = bytes->indexOf('\0');
            const QByteArray text = end < 0 ? *bytes : bytes->left(end);
            for (const QByteArray &part : text.simplified().split(' ')) {
                bool ok = false;
                const double v = part.toDouble(&ok);
                // One bad part discards the whole list, so a colour is never put together from the
                // numbers that happened to parse. Empty text ends here as well.
                if (!ok || !std::isfinite(v))
                    return {};
                out.push_back(v);
            }
            return out;
        };
        switch (*space) {
        case 1:
        case 2: {
            const auto c = components("NSRGB");
            if (c.size() < 3)
                return std::nullopt;
            // A fourth number is the alpha; without it the colour is opaque.
            const double a = c.size() > 3 ? c[3] : 1.0;
            return *space == 1 ? Color::calibratedRGB(c[0], c[1], c[2], a) : Color::deviceRGB(c[0], c[1], c[2], a);
        }
        case 3:
        case 4: {
            const auto c = components("NSWhite");
            if (c.empty())
                return std::nullopt;
            const double a = c.size() > 1 ? c[1] : 1.0;
            return *space == 3 ? Color::calibratedWhite(c[0], a) : Color::deviceWhite(c[0], a);
        }
        case 5: {
            const auto c = components("NSCMYK");
            if (c.size() < 4)
                return std::nullopt;
            // Turned into device RGB, since each channel is what its ink and the black leave over.
            // With 0.2, 0, 0.5 and black 0.5 the result is 0.4, 0.5, 0.25.
            const double k = 1.0 - c[3];
            return Color::deviceRGB((1.0 - c[0]) * k, (1.0 - c[1]) * k, (1.0 - c[2]) * k, c.size() > 4 ? c[4] : 1.0);
        }
        default: {
            // A named or otherwise special colour carries its plain equivalent under "NSColor".
            const auto uid = uidValue(record->get("NSColor"));
            return uid ? colorOf(object(*uid), nesting + 1) : std::nullopt;
        }
        }
    }

    KeyedUnarchiver *q = nullptr;
};

KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data, const ClassRegistry &classes)
    : d(std::make_unique<Private>(classes))
{
    d->q = this;
    d->root = plist::parse(data);
    Node root = d->root.get();
    if (!is(root, Value::Type::Dict)) {
        d->error = QStringLiteral("not a property list");
        return;
    }
    Node archiver = root->get("$archiver");
    // A missing "$archiver" is accepted. Another name, or a value that is not a string, is
    // refused.
    if (archiver && stringValue(archiver) != QStringLiteral("NSKeyedArchiver")) {
        d->error = QStringLiteral("not a keyed archive");
        return;
    }
    Node objects = root->get("$objects");
    Node top = root->get("$top");
    if (!is(objects, Value::Type::Array) || !is(top, Value::Type::Dict)) {
        d->error = QStringLiteral("not a keyed archive");
        return;
    }
    d->objects = objects;
    d->objectCount = objects->array.size();
    // Set last: after an early return above it is still nullptr, so value() finds no key and the
    // decode methods give their fallbacks.
    d->current = top;
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

bool KeyedUnarchiver::isValid() const
{
    // Speaks only for the outer structure checked in the constructor. Damage inside records shows
    // up in losses() as they are read.
    return d->error.isEmpty();
}

QString KeyedUnarchiver::errorText() const
{
    return d->error;
}

bool KeyedUnarchiver::containsKey(const QString &key) const
{
    // Also true for a stored nil, which the decode methods do not tell apart from a missing key.
    return d->value(key) != nullptr;
}

QStringList KeyedUnarchiver::losses() const
{
    return d->losses;
}

// Lets a record report a value it could read but not use. The entry names the class being read at
// the time of the call and falls under the same limit of 20.
void KeyedUnarchiver::noteLoss(const QString &key, const QString &what)
{
    d->lose(key, what);
}

CodingPtr KeyedUnarchiver::decodeObject(const QString &key)
{
    // Nil and a missing key give nullptr without a loss; each nullptr returned further down comes
    // with one.
    if (!d->holdsValue(key))
        return nullptr;
    const auto uid = uidValue(d->value(key));
    if (!uid) {
        d->lose(key, QStringLiteral("not a reference to an object"));
        return nullptr;
    }
    QString why;
    CodingPtr made = d->decodeUid(*uid, &why);
    if (!made)
        d->lose(key, why);
    return made;
}

// No value means there was no list to read, while an empty vector means the list was there but
// gave no records.
std::optional<std::vector<CodingPtr>> KeyedUnarchiver::decodeObjectList(const QString &key)
{
    const auto *members = Private::listMembers(d->resolved(key));
    if (!members) {
        const auto uid = uidValue(d->value(key));
        // A reference to a number outside "$objects" gets its own message, apart from an entry
        // that exists but is not a list.
        if (uid && *uid != 0 && !d->object(*uid))
            d->lose(key, QStringLiteral("object %1 does not exist").arg(*uid));
        else if (d->holdsValue(key))
            d->lose(key, QStringLiteral("not a list"));
        return std::nullopt;
    }
    std::vector<CodingPtr> out;
    out.reserve(members->size());
    // Unreadable members are left out and noted, so the result can be shorter than the stored list
    // and positions may shift. A reference to 0 is treated the same way.
    for (const auto &m : *members) {
        const auto uid = uidValue(m.get());
        if (!uid) {
            d->lose(key, QStringLiteral("a member is not a reference to an object"));
            continue;
        }
        QString why;
        if (CodingPtr o = d->decodeUid(*uid, &why))
            out.push_back(std::move(o));
        else
            d->lose(key, why);
    }
    return out;
}

std::optional<QStringList> KeyedUnarchiver::decodeStringList(const QString &key)
{
    const auto *members = Private::listMembers(d->resolved(key));
    if (!members) {
        if (d->holdsValue(key))
            d->lose(key, QStringLiteral("not a list"));
        return std::nullopt;
    }
    QStringList out;
    for (const auto &m : *members) {
        const auto uid = uidValue(m.get());
        // Members must be references; a string placed directly in the list is noted as lost. So is
        // a nil member, which leaves the result one shorter.
        if (const auto s = uid ? Private::stringOf(d->object(*uid)) : std::nullopt)
            out << *s;
        else
            d->lose(key, QStringLiteral("a member is not a string"));
    }
    return out;
}

QString KeyedUnarchiver::decodeString(const QString &key)
{
    const auto s = d->read(key, Private::stringOf(d->resolved(key)), "a string");
    // A null QString stands for nil, a missing key and a value of another form, while a stored
    // plain empty string comes back empty but not null.
    return s ? *s : QString();
}

bool KeyedUnarchiver::decodeBool(const QString &key, bool fallback)
{
    // resolved() accepts a number stored inline as well as a number object, so decodeNumberBool
    // can simply forward here.
    return d->read(key, boolValue(d->resolved(key)), "a number").value_or(fallback);
}

qint64 KeyedUnarchiver::decodeInt64(const QString &key, qint64 fallback)
{
    return d->read(key, wholeNumber(d->resolved(key)), "a number").value_or(fallback);
}

qint32 KeyedUnarchiver::decodeInt32(const QString &key, qint32 fallback)
{
    // A number too large for 32 bits gives the fallback and a loss rather than a wrapped value.
    return d->read(key, inRange<qint32>(wholeNumber(d->resolved(key))), "a 32-bit number").value_or(fallback);
}

double KeyedUnarchiver::decodeDouble(const QString &key, double fallback)
{
    return d->read(key, realValue(d->resolved(key)), "a number").value_or(fallback);
}

float KeyedUnarchiver::decodeFloat(const QString &key, float fallback)
{
    auto v = realValue(d->resolved(key));
    // Tested before narrowing, since a double such as 1e39 has no float value. Clearing it makes
    // read() note the loss; infinity and NaN are turned away too, unlike in decodeDouble.
    if (v && (!std::isfinite(*v) || std::fabs(*v) > double(std::numeric_limits<float>::max())))
        v.reset();
    return float(d->read(key, v, "a 32-bit number").value_or(double(fallback)));
}

QRectF KeyedUnarchiver::decodeRect(const QString &key, const QRectF &fallback)
{
    const auto text = Private::stringOf(d->resolved(key));
    // Text without any number gives no rectangle, so it is noted as lost and the fallback is used.
    return d->read(key, text ? parseRectString(*text) : std::nullopt, "a rectangle").value_or(fallback);
}

bool KeyedUnarchiver::decodeNumberBool(const QString &key, bool fallback)
{
    return decodeBool(key, fallback);
}

qint32 KeyedUnarchiver::decodeNumberInt32(const QString &key, qint32 fallback)
{
    return decodeInt32(key, fallback);
}

quint32 KeyedUnarchiver::decodeNumberUInt32(const QString &key, quint32 fallback)
{
    // Takes values up to 4294967295, which decodeInt32 would refuse; -1 gives the fallback.
    return d->read(key, inRange<quint32>(wholeNumber(d->resolved(key))), "a 32-bit number").value_or(fallback);
}

double KeyedUnarchiver::decodeNumberDouble(const QString &key, double fallback)
{
    return decodeDouble(key, fallback);
}

std::optional<Color> KeyedUnarchiver::decodeColor(const QString &key)
{
    // Colours are read only through a reference; one stored inline is noted as lost.
    const auto uid = uidValue(d->value(key));
    return d->read(key, uid ? d->colorOf(d->object(*uid), 0) : std::nullopt, "a colour");
}

// Takes the first four numbers in order and ignores the braces and commas. "{{10, 20}, {30, 40}}"
// gives x 10, y 20, width 30, height 40; "{5, 6}" gives a rectangle at 5, 6 with no size.
std::optional<QRectF> KeyedUnarchiver::parseRectString(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    double v[4] = {0, 0, 0, 0};
    int found = 0;
    auto it = number.globalMatch(text);
    while (it.hasNext() && found < 4) {
        bool ok = false;
        const double x = it.next().captured(0).toDouble(&ok);
        // A number too large for a double, such as 1e999, becomes 0 but keeps its place, so those
        // after it do not move up.
        v[found++] = (ok && std::isfinite(x)) ? x : 0.0;
    }
    if (found == 0)
        return std::nullopt;
    return QRectF(v[0], v[1], v[2], v[3]);
}

} // namespace bw::archive

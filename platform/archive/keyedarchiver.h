#pragma once

#include "platform/archive/coding.h"
#include "platform/color.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace bw::archive {

enum class Format { Xml, Binary };

// Writes records into a keyed archive: "$archiver", "$version", "$top" and
// "$objects" with "$null" first. Each record is stored once with its class and
// referred to by number wherever it is reached again. Keys written before any
// record is being encoded go into "$top".
//
// A null QString is stored as nil ("$null"); an empty one as an empty string.
class KeyedArchiver
{
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

    // A record, stored once however often it is reached; nullptr stores nil.
    void encodeObject(const QString &key, const CodingPtr &object);
    // A reference that resolves only when the record is also stored unconditionally
    // somewhere in this archive (before or after); otherwise it reads back as nil.
    void encodeConditionalObject(const QString &key, const CodingPtr &object);
    // A mutable list of records (each stored once, as with encodeObject).
    template<class T>
    void encodeList(const QString &key, const std::vector<std::shared_ptr<T>> &list)
    {
        std::vector<CodingPtr> objects(list.begin(), list.end());
        encodeObjectList(key, objects);
    }
    void encodeObjectList(const QString &key, const std::vector<CodingPtr> &list);
    // A list of strings, stored as a mutable list of string objects.
    void encodeStringList(const QString &key, const QStringList &list);

    // A string object; a null QString stores nil. `mutableString` stores the
    // mutable string class ({"NS.string": ...}) instead of a plain string.
    void encodeString(const QString &key, const QString &value, bool mutableString = false);

    // Plain values, stored inline in the record.
    void encodeBool(const QString &key, bool value);
    void encodeInt(const QString &key, qint64 value);
    void encodeFloat(const QString &key, float value);
    void encodeDouble(const QString &key, double value);
    // A rectangle as the archiver's "{{x, y}, {w, h}}" string.
    void encodeRect(const QString &key, const QRectF &rect);

    // Number objects, stored in "$objects" and referred to under the key.
    void encodeNumberBool(const QString &key, bool value);
    void encodeNumberInt(const QString &key, qint64 value);
    void encodeNumberUInt(const QString &key, quint64 value);
    void encodeNumberDouble(const QString &key, double value);

    // A colour object with its colour space and component string; nullopt stores nil.
    void encodeColor(const QString &key, const std::optional<Color> &color);

    // Ends the archive and answers its bytes. The archiver is spent afterwards.
    QByteArray finish(Format format);

    // "{{x, y}, {w, h}}" with the shortest exact numbers.
    static QString rectString(const QRectF &rect);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace bw::archive

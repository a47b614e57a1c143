#pragma once
// Helpers shared by the page objects and the actions: where their stored paths
// land in the current project, and the tables that declare their stored fields.

#include "model/project.h"
#include "model/share.h"
#include "model/storedpaths.h"
#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/color.h"

#include <QChar>
#include <QRectF>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace bw::entity_detail {

// A path read from an archive, moved into the current project's assets folder: a
// project-relative one to its place there, an absolute one (earlier archives) by its
// file name; the stored path itself when it names no file or no project is current.
inline QString placedInAssets(const QString &stored)
{
    if (bw::stored::isProjectRelative(stored))
        return bw::stored::placed(stored);
    const QString placed = BWProject::currentAssetsPath(stored);
    return placed.isNull() ? stored : placed;
}

// The file name of a path without its extension ("clip.mov" gives "clip",
// ".hidden" stays ".hidden"); null when the path names no file.
inline QString fileStem(const QString &path)
{
    const QString name = BWProject::lastPathComponent(path);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return QString();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The file name a record stored for a file of its own in the assets/videos folder: its
// last path component; null when that is no plain file name.
inline QString storedVideosName(const QString &stored)
{
    const QString name = BWProject::lastPathComponent(stored);
    return fileStem(name).isNull() || name.contains(QLatin1Char('/')) ? QString() : name;
}

// "<current project>/assets/videos/<file>"; null when no project is current, the
// project has no folder, or the file name is not one.
inline QString videosPath(const QString &file)
{
    const auto project = BWShare::project();
    if (!project || project->path().isEmpty() || file.isEmpty() || file == QLatin1String(".")
        || file == QLatin1String("..") || file.contains(QLatin1Char('/')) || file.contains(QChar(0)))
        return QString();
    return project->path() + QStringLiteral("/assets/videos/") + file;
}

// A record's own file in the assets/videos folder (a video's imported file, a play-video
// action's converted file) is kept as its plain file name only, so that it is found again in
// whatever folder the project is opened from.

// The name to record for the file at destination; null for an empty destination.
inline QString recordedVideosName(const QString &destination)
{
    return destination.isEmpty() ? QString() : BWProject::lastPathComponent(destination);
}

// The recorded file in the current project's videos folder; fallback when none is recorded.
inline QString recordedVideosPath(const QString &recorded, const QString &fallback)
{
    return recorded.isNull() ? fallback : videosPath(recorded);
}

} // namespace bw::entity_detail

// The stored fields of a record, declared once each in a table that drives copying,
// encoding and decoding. A row names the archive key, the member, how the value is
// stored (one of the codecs below) and the value a missing key stands for; the rows
// are encoded in table order, which is the order of the keys in the archive.
//
//     static const Table<BWEntity> table({
//         field<as::Double>("overOpacity", &BWLink::m_overOpacity),
//         field<as::NumberBool>("enableClickSound", &BWLink::m_enableClickSound, true),
//     });
//
// A row may change how it is written (writtenAs: from the whole record, e.g. a path in
// its stored form), read (readAs), whether it is written (onlyWhenSet) and copied
// (notCopied, copiedAs); path() is the treatment of a file path of the project. A step
// that needs several fields read (placing a path by its copy) is a row of its own,
// afterReading(), put last.
namespace bw::fields {

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;

// One row, for records handled as Owner.
template<class Owner>
struct Field
{
    std::function<void(const Owner &, KeyedArchiver &)> encode; // empty: not written
    std::function<void(Owner &, KeyedUnarchiver &)> decode;     // empty: not read
    std::function<void(Owner &, const Owner &)> copy;           // empty: not copied
};

template<class Owner>
class Table
{
public:
    Table() = default;
    Table(std::initializer_list<Field<Owner>> fields) : m_fields(fields) {}

    void copy(Owner &to, const Owner &from) const
    {
        for (const Field<Owner> &field : m_fields)
            if (field.copy)
                field.copy(to, from);
    }
    void encode(const Owner &from, KeyedArchiver &coder) const
    {
        for (const Field<Owner> &field : m_fields)
            if (field.encode)
                field.encode(from, coder);
    }
    void decode(Owner &to, KeyedUnarchiver &coder) const
    {
        for (const Field<Owner> &field : m_fields)
            if (field.decode)
                field.decode(to, coder);
    }

private:
    std::vector<Field<Owner>> m_fields;
};

// How a value is stored: write() puts it under a key, read() takes it back, or the
// missing value when the key is not there.
namespace as {

template<class V, auto Write, auto Read>
struct Plain
{
    using Value = V;
    static void write(KeyedArchiver &coder, const QString &key, const V &value) { (coder.*Write)(key, value); }
    static V read(KeyedUnarchiver &coder, const QString &key, const V &missing)
    {
        return V((coder.*Read)(key, missing));
    }
};

using Bool = Plain<bool, &KeyedArchiver::encodeBool, &KeyedUnarchiver::decodeBool>;
using NumberBool = Plain<bool, &KeyedArchiver::encodeNumberBool, &KeyedUnarchiver::decodeNumberBool>;
using Int = Plain<int, &KeyedArchiver::encodeInt, &KeyedUnarchiver::decodeInt32>;
// An unsigned number stored as an integer key.
using UInt = Plain<unsigned int, &KeyedArchiver::encodeInt, &KeyedUnarchiver::decodeInt64>;
using NumberUInt = Plain<unsigned int, &KeyedArchiver::encodeNumberUInt, &KeyedUnarchiver::decodeNumberUInt32>;
using Double = Plain<double, &KeyedArchiver::encodeDouble, &KeyedUnarchiver::decodeDouble>;
using Float = Plain<float, &KeyedArchiver::encodeFloat, &KeyedUnarchiver::decodeFloat>;
using Rect = Plain<QRectF, &KeyedArchiver::encodeRect, &KeyedUnarchiver::decodeRect>;

// A stored nil stays nil; only a missing key is the missing value.
struct String
{
    using Value = QString;
    static void write(KeyedArchiver &coder, const QString &key, const QString &value)
    {
        coder.encodeString(key, value);
    }
    static QString read(KeyedUnarchiver &coder, const QString &key, const QString &missing)
    {
        return coder.containsKey(key) ? coder.decodeString(key) : missing;
    }
};

// nullopt is none; a stored nil stays none, only a missing key is the missing value.
struct Color
{
    using Value = std::optional<bw::Color>;
    static void write(KeyedArchiver &coder, const QString &key, const Value &value) { coder.encodeColor(key, value); }
    static Value read(KeyedUnarchiver &coder, const QString &key, const Value &missing)
    {
        return coder.containsKey(key) ? coder.decodeColor(key) : missing;
    }
};

// A record of class T (or of a kind of it).
template<class T>
struct Object
{
    using Value = std::shared_ptr<T>;
    static void write(KeyedArchiver &coder, const QString &key, const Value &value) { coder.encodeObject(key, value); }
    static Value read(KeyedUnarchiver &coder, const QString &key, const Value &missing)
    {
        return coder.containsKey(key) ? coder.decodeObjectOfClass<T>(key) : missing;
    }
};

// A list of records of class T.
template<class T>
struct List
{
    using Value = std::vector<std::shared_ptr<T>>;
    static void write(KeyedArchiver &coder, const QString &key, const Value &value) { coder.encodeList(key, value); }
    static Value read(KeyedUnarchiver &coder, const QString &key, const Value &missing)
    {
        return coder.decodeList<T>(key).value_or(missing);
    }
};

} // namespace as

template<class V>
bool isNull(const V &)
{
    return false;
}
inline bool isNull(const QString &value)
{
    return value.isNull();
}

// A row for a member of Kind (the record's class, or the class that declares the member).
template<class Kind, class Codec>
class Stored
{
public:
    using Value = typename Codec::Value;

    Stored(const char *key, Value Kind::*member, Value missing)
        : m_key(QString::fromLatin1(key)), m_member(member), m_missing(std::move(missing))
    {}

    // Written as what written makes of the record instead of the member.
    Stored &writtenAs(std::function<Value(const Kind &)> written)
    {
        m_written = std::move(written);
        return *this;
    }
    // Read through placed.
    Stored &readAs(std::function<Value(const Value &)> placed)
    {
        m_placed = std::move(placed);
        return *this;
    }
    // Written only when what is written is not null.
    Stored &onlyWhenSet()
    {
        m_onlyWhenSet = true;
        return *this;
    }
    // A path of the project: written in its stored form, read placed in the current
    // project (or as the project's own copy).
    Stored &path()
    {
        const auto member = m_member;
        writtenAs([member](const Kind &record) { return bw::stored::storedPath(record.*member); });
        return readAs([](const Value &stored) { return bw::stored::placedOrOwnCopy(stored); });
    }
    Stored &notCopied()
    {
        m_copied = false;
        return *this;
    }
    Stored &copiedAs(std::function<void(Kind &to, const Kind &from)> copy)
    {
        m_copy = std::move(copy);
        return *this;
    }

    template<class Owner>
    operator Field<Owner>() const
    {
        Field<Owner> field;
        field.encode = [row = *this](const Owner &record, KeyedArchiver &coder) {
            const Kind &from = static_cast<const Kind &>(record);
            const Value value = row.m_written ? row.m_written(from) : from.*row.m_member;
            if (!row.m_onlyWhenSet || !isNull(value))
                Codec::write(coder, row.m_key, value);
        };
        field.decode = [row = *this](Owner &record, KeyedUnarchiver &coder) {
            Value value = Codec::read(coder, row.m_key, row.m_missing);
            static_cast<Kind &>(record).*row.m_member = row.m_placed ? row.m_placed(value) : std::move(value);
        };
        if (m_copy)
            field.copy = [copy = m_copy](Owner &to, const Owner &from) {
                copy(static_cast<Kind &>(to), static_cast<const Kind &>(from));
            };
        else if (m_copied)
            field.copy = [member = m_member](Owner &to, const Owner &from) {
                static_cast<Kind &>(to).*member = static_cast<const Kind &>(from).*member;
            };
        return field;
    }

private:
    QString m_key;
    Value Kind::*m_member;
    Value m_missing;
    std::function<Value(const Kind &)> m_written;
    std::function<Value(const Value &)> m_placed;
    bool m_onlyWhenSet = false;
    bool m_copied = true;
    std::function<void(Kind &, const Kind &)> m_copy;
};

// The row of a member stored as Codec says.
template<class Codec, class Kind>
Stored<Kind, Codec> field(const char *key, typename Codec::Value Kind::*member, typename Codec::Value missing = {})
{
    return Stored<Kind, Codec>(key, member, std::move(missing));
}

// A step after every row before it was read: a row of its own, put last.
template<class Kind>
struct AfterReading
{
    std::function<void(Kind &)> step;
    template<class Owner>
    operator Field<Owner>() const
    {
        return {{}, [step = step](Owner &record, KeyedUnarchiver &) { step(static_cast<Kind &>(record)); }, {}};
    }
};

template<class Kind>
AfterReading<Kind> afterReading(std::function<void(Kind &)> step)
{
    return {std::move(step)};
}

} // namespace bw::fields

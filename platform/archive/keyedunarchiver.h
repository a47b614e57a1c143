#pragma once

#include "platform/archive/coding.h"
#include "platform/color.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace bw::archive {

// Reads a keyed archive in XML or binary property-list form. Object references
// may be binary UIDs or XML {"CF$UID": n} dictionaries; strings may be plain or
// mutable string records. Every decode call takes a key of the record being read
// (of "$top" outside any record) and answers the given fallback when the key is
// missing or holds a value of another form. Nothing throws; damaged input reads
// as missing values, and each value that was there but could not be read (a
// reference to no object or to a record of no known class, a value of another form)
// is noted in losses(), so that a reader that needs every value can refuse the archive.
class KeyedUnarchiver
{
public:
    KeyedUnarchiver(const QByteArray &data, const ClassRegistry &classes);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver &) = delete;
    KeyedUnarchiver &operator=(const KeyedUnarchiver &) = delete;

    // True when the data is a keyed archive ("$objects", "$top", and "$archiver" when present).
    bool isValid() const;
    // Why the data is not a keyed archive; empty when it is.
    QString errorText() const;

    bool containsKey(const QString &key) const;

    // What was there but could not be read so far, one line each: the key, the record
    // it belongs to, and why. Empty when everything decoded was read whole.
    QStringList losses() const;
    // Notes a value of the record being read that its reader could not take.
    void noteLoss(const QString &key, const QString &what);

    // The record under the key: one object per stored record (two references to it
    // give the same pointer); nullptr for nil, an unknown class, or a reference that
    // leads back into a record still being read.
    CodingPtr decodeObject(const QString &key);
    template<class T>
    std::shared_ptr<T> decodeObjectOfClass(const QString &key)
    {
        return std::dynamic_pointer_cast<T>(decodeObject(key));
    }
    // The records of a stored list that are of class T, in order; nullopt when the
    // key is missing or holds no list.
    template<class T>
    std::optional<std::vector<std::shared_ptr<T>>> decodeList(const QString &key)
    {
        const auto all = decodeObjectList(key);
        if (!all)
            return std::nullopt;
        std::vector<std::shared_ptr<T>> out;
        out.reserve(all->size());
        for (const CodingPtr &o : *all) {
            if (auto t = std::dynamic_pointer_cast<T>(o))
                out.push_back(std::move(t));
            else
                noteLoss(key, QStringLiteral("a member is a record of another kind"));
        }
        return out;
    }
    std::optional<std::vector<CodingPtr>> decodeObjectList(const QString &key);
    // The strings of a stored list of strings; nullopt when missing or not a list.
    std::optional<QStringList> decodeStringList(const QString &key);

    // A string object (plain or mutable); a null QString when missing or nil.
    QString decodeString(const QString &key);

    // Plain values; a reference to a number object is taken too.
    bool decodeBool(const QString &key, bool fallback = false);
    qint32 decodeInt32(const QString &key, qint32 fallback = 0);
    qint64 decodeInt64(const QString &key, qint64 fallback = 0);
    float decodeFloat(const QString &key, float fallback = 0.0f);
    double decodeDouble(const QString &key, double fallback = 0.0);
    // A rectangle string; the zero rectangle when missing.
    QRectF decodeRect(const QString &key, const QRectF &fallback = QRectF());

    // Number objects (also taken when the value is stored inline).
    bool decodeNumberBool(const QString &key, bool fallback);
    qint32 decodeNumberInt32(const QString &key, qint32 fallback);
    quint32 decodeNumberUInt32(const QString &key, quint32 fallback);
    double decodeNumberDouble(const QString &key, double fallback);

    // A colour object in calibrated or device RGB, white, or CMYK (taken as device RGB).
    std::optional<Color> decodeColor(const QString &key);

    // Reads "{{x, y}, {w, h}}" with or without blanks; nullopt when it holds no number.
    static std::optional<QRectF> parseRectString(const QString &text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace bw::archive

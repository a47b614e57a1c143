#pragma once
// Our own reader of property lists (XML and binary). Files that users exchange
// pass through it, so it checks every offset, count and nesting level and answers
// nothing rather than trusting the input. Values are shared, never copied: a
// binary list that refers to one object many times costs that object once.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bw::archive::plist {

struct Value;
using ValuePtr = std::shared_ptr<const Value>;

struct Value
{
    enum class Type { Bool, Integer, Real, Date, String, Data, Uid, Array, Dict };
    Type type = Type::Bool;
    bool boolean = false;
    qint64 integer = 0; // also the number of a Uid
    double real = 0;    // also the seconds of a Date
    QString string;
    QByteArray data;
    std::vector<ValuePtr> array;
    std::vector<std::pair<QString, ValuePtr>> dict;

    // The value under a key of a dictionary; nullptr when absent or not a dictionary.
    const Value *get(const QString &key) const;
    const Value *get(const char *key) const { return get(QString::fromLatin1(key)); }
};

// Parses an XML or binary property list; nullptr when the data is neither.
ValuePtr parse(const QByteArray &data);

} // namespace bw::archive::plist

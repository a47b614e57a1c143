#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace bw::archive {

class KeyedArchiver;
class KeyedUnarchiver;

// A record that writes itself into a keyed archive field by field and reads
// itself back. The class name and its chain are part of the stored format.
class Coding
{
public:
    virtual ~Coding() = default;
    // The name stored as "$classname" and looked up when reading.
    virtual QString archiveClassName() const = 0;
    // The names stored as "$classes": the class, its bases, then "NSObject".
    virtual QStringList archiveClassChain() const { return {archiveClassName(), QStringLiteral("NSObject")}; }
    // Writes every field under its key.
    virtual void encodeWithCoder(KeyedArchiver &coder) const = 0;
    // Reads every field back; a missing key or a value of another form gives the field's fallback.
    virtual void initWithCoder(KeyedUnarchiver &coder) = 0;
};

using CodingPtr = std::shared_ptr<Coding>;

// Which record class to make for a stored class name.
class ClassRegistry
{
public:
    using Factory = std::function<CodingPtr()>;

    // Registers (or replaces) the factory of a class name.
    void add(const QString &className, Factory factory) { m_factories.insert(className, std::move(factory)); }
    template<class T>
    void add(const QString &className)
    {
        add(className, [] { return std::make_shared<T>(); });
    }
    bool contains(const QString &className) const { return m_factories.contains(className); }
    // A new record of that class, or nullptr when the name is not registered.
    CodingPtr make(const QString &className) const
    {
        const auto it = m_factories.constFind(className);
        return it == m_factories.constEnd() ? nullptr : (*it)();
    }

private:
    QHash<QString, Factory> m_factories;
};

} // namespace bw::archive

#pragma once
// Helpers of the settings tests: a reader we did not write for the files we write,
// a bundle folder of our own, and the credential store the tests use.

#include "platform/bundle.h"
#include "platform/credentials.h"

#include "support/testenv.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>

#include <gtest/gtest.h>

namespace bw::test {

inline QString python()
{
    // Debian's own interpreter when there is one; plistlib is in every Python.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// What Python's plistlib finds in a keyed archive file (see settings_file_records.py).
inline QJsonObject settingsFileRecords(const QString &path)
{
    QByteArray out;
    const int code =
        runProgram(python(), {sourcePath(QStringLiteral("tests/model/settings_file_records.py")), path}, &out);
    EXPECT_EQ(code, 0) << "plistlib could not read " << path.toStdString();
    return QJsonDocument::fromJson(out).object();
}

// One record as plistlib found it: its keys in file order and each key's form and value.
struct StoredRecord
{
    QStringList keys;
    QHash<QString, QPair<QString, QJsonValue>> fields;
    QString form(const QString &key) const { return fields.value(key).first; }
    QJsonValue value(const QString &key) const { return fields.value(key).second; }
};

// The index-th record of a class in the file's summary; empty when there is none.
inline StoredRecord storedRecord(const QJsonObject &summary, const QString &className, int index = 0)
{
    StoredRecord record;
    for (const QJsonValue &r : summary.value(QStringLiteral("records")).toArray()) {
        if (r[QStringLiteral("class")].toString() != className || index-- > 0)
            continue;
        for (const QJsonValue &f : r[QStringLiteral("fields")].toArray()) {
            const QJsonArray field = f.toArray();
            record.keys << field[0].toString();
            record.fields.insert(field[0].toString(), {field[1].toString(), field[2]});
        }
        break;
    }
    return record;
}

// A bundle folder with an Info.plist of the given identifier and versions and, when
// defaults is not empty, that file as its "Default.bwcfg".
inline QString makeBundle(const QString &identifier, const QByteArray &defaults = {},
                          const QString &version = QStringLiteral("1"),
                          const QString &shortVersion = QStringLiteral("0.0"),
                          const QString &build = QStringLiteral("1"))
{
    const QString folder = makeTempFolder(QStringLiteral("bundle"));
    const QString plist = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>%1</string>
<key>CFBundleVersion</key><string>%2</string>
<key>CFBundleShortVersionString</key><string>%3</string>
<key>QXBuildNumber</key><string>%4</string>
</dict></plist>
)")
                              .arg(identifier, version, shortVersion, build);
    writeFile(folder + QStringLiteral("/Info.plist"), plist.toUtf8());
    if (!defaults.isEmpty())
        writeFile(folder + QStringLiteral("/Default.bwcfg"), defaults);
    return folder;
}

// The bundle that the build made, with its generated "Default.bwcfg".
inline QString builtBundle()
{
    return buildPath(QStringLiteral("resources"));
}

// Puts the bundle folder back to the normal look-up when the test ends.
struct BundleReset
{
    ~BundleReset() { Bundle::setFolderForTesting(QString()); }
};

// The credential store of a settings test: the memory store, unless the test run is the
// one against a real Secret Service (BRAMWICK_TEST_SECRET_SERVICE=1), whose entries then
// live in that run's private keyring. Never the keyring of whoever runs the tests.
inline void useTestCredentialStore()
{
    const bool real = qEnvironmentVariable("BRAMWICK_TEST_SECRET_SERVICE") == QLatin1String("1");
    if (!real)
        qputenv("BRAMWICK_CREDENTIAL_STORE", "memory");
    credentials::resetForTesting();
    EXPECT_EQ(credentials::backend(), real ? credentials::Backend::SecretService : credentials::Backend::Memory);
}

} // namespace bw::test

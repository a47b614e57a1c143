#pragma once
// Shared set-up of the page-object, action and bookmark tests: a current project
// in a fresh folder, a bundle that carries the default button pictures, and
// archive helpers (round trips and records written with only some of their keys).

#include "model/entity.h"
#include "model/project.h"
#include "model/share.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/bundle.h"

#include "support/testenv.h"

#include <QDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

namespace bw::test {

inline const QStringList kDefaultIcons = {
    QStringLiteral("showmessage.png"), QStringLiteral("playvideo.png"), QStringLiteral("playaudio.png"),
    QStringLiteral("openlink.png"),    QStringLiteral("gotopage.png"),  QStringLiteral("mailto.png"),
    QStringLiteral("showimage.png"),
};

// A current project at <temp>/Book with an assets folder, and a bundle whose
// default button pictures each hold their own name.
class PageObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bundle = makeTempFolder(QStringLiteral("bundle"));
        writeFile(bundle + QStringLiteral("/Info.plist"),
                  QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                    "<key>CFBundleIdentifier</key><string>com.bramwick</string></dict></plist>\n"));
        for (const QString &icon : kDefaultIcons)
            writeFile(bundle + QLatin1Char('/') + icon, icon.toUtf8());
        bw::Bundle::setFolderForTesting(bundle);

        project = std::make_shared<BWProject>();
        folder = makeTempFolder(QStringLiteral("project")) + QStringLiteral("/Book");
        QDir().mkpath(folder + QStringLiteral("/assets"));
        project->setPath(folder);
        BWShare::setProject(project);
    }

    void TearDown() override
    {
        BWShare::setCopyEntity(nullptr);
        BWShare::setProject(nullptr);
        bw::Bundle::setFolderForTesting(QString());
    }

    QString assets(const QString &name) const { return folder + QStringLiteral("/assets/") + name; }

    // Adds `count` pages to the current project.
    void addPages(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto page = std::make_shared<BWPage>();
            page->setPageNumber(int(project->pages().size()) + 1);
            project->pages().push_back(page);
        }
        project->setPageCount(int(project->pages().size()));
    }

    std::shared_ptr<BWProject> project;
    QString folder;
    QString bundle;
};

// A record that writes only what it is told, under any class name: archives as
// an earlier version or another writer may have left them.
class PartialRecord : public bw::archive::Coding
{
public:
    PartialRecord(QString className, QStringList chain, std::function<void(bw::archive::KeyedArchiver &)> write)
        : m_className(std::move(className)), m_chain(std::move(chain)), m_write(std::move(write))
    {}
    QString archiveClassName() const override { return m_className; }
    QStringList archiveClassChain() const override { return m_chain; }
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override
    {
        if (m_write)
            m_write(coder);
    }
    void initWithCoder(bw::archive::KeyedUnarchiver &) override {}

private:
    QString m_className;
    QStringList m_chain;
    std::function<void(bw::archive::KeyedArchiver &)> m_write;
};

inline std::shared_ptr<PartialRecord> partial(const QString &className,
                                              std::function<void(bw::archive::KeyedArchiver &)> write = {})
{
    return std::make_shared<PartialRecord>(className, QStringList{className, QStringLiteral("NSObject")},
                                           std::move(write));
}

// The XML keyed archive of one record under the root key "root".
inline QByteArray archiveOf(const bw::archive::CodingPtr &record)
{
    bw::archive::KeyedArchiver archiver;
    archiver.encodeObject(QStringLiteral("root"), record);
    return archiver.finish(bw::archive::Format::Xml);
}

// The record stored under "root", read with the program's record classes.
template<class T>
std::shared_ptr<T> unarchive(const QByteArray &bytes)
{
    bw::archive::ClassRegistry registry;
    registerEntityArchiveClasses(registry);
    bw::archive::KeyedUnarchiver unarchiver(bytes, registry);
    EXPECT_TRUE(unarchiver.isValid()) << unarchiver.errorText().toStdString();
    return unarchiver.decodeObjectOfClass<T>(QStringLiteral("root"));
}

template<class T>
std::shared_ptr<T> roundTrip(const bw::archive::CodingPtr &record)
{
    return unarchive<T>(archiveOf(record));
}

// Every "$classes" list of an XML archive, each as its class names in order.
inline QList<QStringList> storedClassChains(const QByteArray &xml)
{
    QList<QStringList> chains;
    QXmlStreamReader reader(xml);
    bool nextIsClasses = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("key")) {
            nextIsClasses = reader.readElementText() == QLatin1String("$classes");
        } else if (reader.name() == QLatin1String("array") && nextIsClasses) {
            QStringList chain;
            while (reader.readNextStartElement())
                chain << reader.readElementText();
            chains << chain;
            nextIsClasses = false;
        } else {
            nextIsClasses = false;
        }
    }
    return chains;
}

} // namespace bw::test

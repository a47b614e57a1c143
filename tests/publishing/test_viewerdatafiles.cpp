// The data-file table against the built viewer, run under node: the files it asks for at
// first view, when first needed and from disk, and those the start page asks for early,
// are exactly the table's rows of those kinds.
#include "platform/bundle.h"
#include "publishing/viewerdatafiles.h"

#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

using namespace bw;
using bw::publish::ViewerRead;

namespace {

QStringList tableNames(std::initializer_list<ViewerRead> reads)
{
    QStringList names;
    for (const publish::DataFileRow &row : publish::dataFiles())
        if (std::find(reads.begin(), reads.end(), row.read) != reads.end())
            names << QString::fromLatin1(row.name);
    names.sort();
    return names;
}

} // namespace

TEST(ViewerDataFiles, TheViewerReadsExactlyTheFilesOfTheTable)
{
    QByteArray out;
    ASSERT_EQ(test::runProgram(QStringLiteral("node"),
                               {test::sourcePath(QStringLiteral("tests/publishing/viewer_data_reads.mjs")),
                                Bundle::resourcePath(QStringLiteral("template"))},
                               &out),
              0)
        << out.constData();
    QJsonParseError error;
    const QJsonObject reads = QJsonDocument::fromJson(out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << out.constData();

    // The list of languages is read with the first view's files: it names the language's texts.
    const QStringList firstView = tableNames({ViewerRead::FirstView, ViewerRead::LanguageList});
    const struct
    {
        const char *when;
        QStringList table;
    } cases[] = {
        {"early", firstView},
        {"firstView", firstView},
        {"whenFirstNeeded", tableNames({ViewerRead::WhenFirstNeeded})},
        {"fromDisk", tableNames({ViewerRead::FromDisk})},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(reads.value(QLatin1String(c.when)).isArray()) << c.when;
        QStringList viewer;
        for (const QJsonValue &name : reads.value(QLatin1String(c.when)).toArray())
            viewer << name.toString();
        EXPECT_EQ(viewer, c.table) << c.when << ": the viewer reads " << viewer.join(QLatin1Char(' ')).toStdString()
                                   << ", the table has " << c.table.join(QLatin1Char(' ')).toStdString();
    }
}

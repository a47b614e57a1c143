// The build's install target: the program, its bundle beside it, and the desktop's
// program entry, project file type and icon, checked with the desktop's own tools.
#include "editor/core/welcome.h"
#include "platform/bundle.h"

#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace bw::test;

TEST(Install, ProgramBundleDesktopEntryAndFileType)
{
    const QString prefix = makeTempFolder(QStringLiteral("installed"));
    QByteArray out;
    ASSERT_EQ(runProgram(QStringLiteral(BW_CMAKE_COMMAND),
                         {QStringLiteral("--install"), buildPath(QString()), QStringLiteral("--prefix"), prefix}, &out,
                         300000),
              0);
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/bramwick")).isExecutable());
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/bramwick-editor")).isExecutable());
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/bramwick/Info.plist")).isFile());
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/bramwick/template/html5.js")).isFile());
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/bramwick.svg")).isFile());

    // Help of the installed program hands the browser the installed manual's start page,
    // a well-formed HTML file whose pictures are there too.
    const QString bundle = prefix + QStringLiteral("/share/bramwick");
    const QString manual = bundle + QStringLiteral("/manual/index.html");
    bw::Bundle::setFolderForTesting(bundle);
    EXPECT_EQ(BWWelcome::manualAddress(), QUrl::fromLocalFile(manual).toString());
    bw::Bundle::setFolderForTesting({});
    bw::Bundle::reload();
    EXPECT_EQ(runProgram(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), manual}), 0);
    const QString page = QString::fromUtf8(readFile(manual));
    const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
    int pictures = 0;
    for (auto match = picture.globalMatch(page); match.hasNext(); ++pictures) {
        const QString name = match.next().captured(1);
        EXPECT_FALSE(QImage(bundle + QStringLiteral("/manual/") + name).isNull()) << name.toStdString();
    }
    EXPECT_GT(pictures, 0);

    const QString entry = prefix + QStringLiteral("/share/applications/bramwick.desktop");
    const QByteArray desktop = readFile(entry);
    EXPECT_TRUE(desktop.contains("Exec=bramwick %f\n"));
    EXPECT_TRUE(desktop.contains("MimeType=application/x-bramwick-project;\n"));
    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        QByteArray report;
        EXPECT_EQ(runProgram(QStringLiteral("desktop-file-validate"), {entry}, &report), 0) << report.toStdString();
        // The tool notes that a test prefix is not on the desktop's search path; it finds nothing else.
        EXPECT_FALSE(report.contains("error:") || report.contains("warning:")) << report.toStdString();
    }

    // The file type, compiled by the desktop's own database tool, knows projects by their extension.
    const QString mime = prefix + QStringLiteral("/share/mime");
    EXPECT_EQ(runProgram(QStringLiteral("xmllint"),
                         {QStringLiteral("--noout"), mime + QStringLiteral("/packages/bramwick.xml")}),
              0);
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        ASSERT_EQ(runProgram(QStringLiteral("update-mime-database"), {mime}), 0);
        EXPECT_TRUE(readFile(mime + QStringLiteral("/globs2")).contains("application/x-bramwick-project:*.bwp"));
    }
}

/*
 * Runs a Python script as a child process and steers it through two files in a temporary folder:
 * plan.json holds the answers to give, and requests.log is read back as the list of requests. The
 * script prints its port first, and useAsBundle writes that port into the settings the program
 * then loads, so it must be called on a service that started.
 */
#include "fakevideoservice.h"

#include "platform/bundle.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>

namespace bw::test {

FakeVideoService::FakeVideoService() : m_folder(makeTempFolder(QStringLiteral("service"))), m_process(new QProcess)
{
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {sourcePath(QStringLiteral("tests/import/fake_video_service.py")), m_folder + "/plan.json",
                      m_folder + "/requests.log"});
    // If nothing is printed within 20 seconds, or Python cannot start, the line is empty and toInt
    // gives 0, the port that means not started.
    m_process->waitForReadyRead(20000);
    m_port = m_process->readLine().trimmed().toInt();
}

FakeVideoService::~FakeVideoService()
{
    // Waiting after the kill lets the process end before its QProcess is deleted.
    m_process->kill();
    m_process->waitForFinished();
    delete m_process;
}

void FakeVideoService::plan(const QJsonObject &data, const QJsonObject &picture) const
{
    writeFile(m_folder + "/plan.json",
              QJsonDocument(QJsonObject{{"data", data}, {"picture", picture}}).toJson(QJsonDocument::Compact));
    writeFile(m_folder + "/requests.log", {});
}

QStringList FakeVideoService::requests() const
{
    // Skipping empty parts drops the piece after the last line break, and makes an empty log an
    // empty list.
    return QString::fromUtf8(readFile(m_folder + "/requests.log")).split('\n', Qt::SkipEmptyParts);
}

void FakeVideoService::useAsBundle(const QString &dataAddress, const QString &moreKeys) const
{
    const QString bundle = makeTempFolder(QStringLiteral("bundle"));
    // The texts go into the XML unescaped, so an ampersand in an address must be passed as an
    // entity.
    writeFile(bundle + "/Info.plist",
              QStringLiteral("<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.bramwick</string>"
                             "<key>BWYouTubeDataAddress</key><string>%1</string>"
                             "<key>BWYouTubePictureAddress</key><string>http://127.0.0.1:%2/</string>%3</dict></plist>")
                  .arg(dataAddress)
                  .arg(m_port)
                  .arg(moreKeys)
                  .toUtf8());
    bw::Bundle::setFolderForTesting(bundle);
    bw::Bundle::reload();
}

QByteArray FakeVideoService::previewJpeg()
{
    QImage image(48, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace bw::test

#include "import/youtubeimport.h"

#include "import/importtesting.h"
#include "fakevideoservice.h"

#include "model/project.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace bw::test;

namespace {

const QString kId = QStringLiteral("dQw4w9WgXc_");
const QString kKey = QStringLiteral("AIzaTEST-key_0123456789abcdefghijklmnop");

QByteArray jpegBytes()
{
    return FakeVideoService::previewJpeg();
}

// The fake service, started for the test suite and stopped after it.
class YouTubeCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        service = new FakeVideoService;
        port = service->port();
    }
    static void TearDownTestSuite()
    {
        delete service;
        bw::Bundle::setFolderForTesting(QString());
    }

    void SetUp() override
    {
        ASSERT_GT(port, 0);
        project = makeCurrentProject(QStringLiteral("yt"));
        useService(QStringLiteral("http://127.0.0.1:%1").arg(port));
    }
    void TearDown() override { BWShare::setProject(nullptr); }

    // Points the settings at a data address; the pictures come from the fake service.
    void useService(const QString &dataAddress) { service->useAsBundle(dataAddress); }

    static void plan(const QJsonObject &data, const QJsonObject &picture) { service->plan(data, picture); }
    static QStringList requests() { return service->requests(); }

    bool check(const QString &id, int totalMs = 5000)
    {
        BWYouTubeVideoImport import;
        import.setSource(id);
        import.setDest(BWYouTubeVideoImport::destPathForAssets(id));
        import.setTimeLimits(2000, totalMs);
        import.setKey(kKey);
        return import.doImport();
    }

    static inline FakeVideoService *service = nullptr;
    static inline int port = 0;
    std::shared_ptr<BWProject> project;
};

} // namespace

TEST_F(YouTubeCheckTest, AnswersOfTheService)
{
    const QJsonObject picture{{"hex", QString::fromLatin1(jpegBytes().toHex())}};
    const QString checkRequest = QStringLiteral("/youtube/v3/videos?part=id&id=%1&key=%2").arg(kId, kKey);
    const QString pictureRequest = QStringLiteral("/vi/%1/0.jpg").arg(kId);
    struct Case
    {
        const char *name;
        QJsonObject data;
        QJsonObject picture;
        bool result;
        QString logLine;
        QStringList requests;
    };
    const Case cases[] = {
        {"known video",
         {{"body", R"({"pageInfo": {"totalResults": 1}})"}},
         picture,
         true,
         R"({"pageInfo": {"totalResults": 1}})",
         {checkRequest, pictureRequest}},
        {"count as a string",
         {{"body", R"({"pageInfo": {"totalResults": " 2 videos"}, "items": []})"}},
         picture,
         true,
         R"({"pageInfo": {"totalResults": " 2 videos"}, "items": []})",
         {checkRequest, pictureRequest}},
        {"no results",
         {{"body", R"({"pageInfo": {"totalResults": 0}})"}},
         picture,
         false,
         "have not any results",
         {checkRequest}},
        {"a count that is no number",
         {{"body", R"({"pageInfo": {"totalResults": "many"}})"}},
         picture,
         false,
         "have not any results",
         {checkRequest}},
        {"an array",
         {{"body", R"([{"pageInfo": {"totalResults": 1}}])"}},
         picture,
         false,
         "fail to decode check result",
         {checkRequest}},
        {"not JSON", {{"body", "<html>quota</html>"}}, picture, false, "fail to decode check result", {checkRequest}},
        {"no pageInfo", {{"body", R"({"items": []})"}}, picture, false, "fail to find pageinfo", {checkRequest}},
        {"no totalResults",
         {{"body", R"({"pageInfo": {"resultsPerPage": 5}})"}},
         picture,
         false,
         "fail to find total results",
         {checkRequest}},
        {"not UTF-8", {{"hex", "7b22ff227d"}}, picture, false, "Invalid YouTube video " + kId, {checkRequest}},
        {"check not found",
         {{"status", 404}, {"body", R"({"pageInfo": {"totalResults": 1}})"}},
         picture,
         false,
         "Invalid YouTube video " + kId,
         {checkRequest}},
        {"a reply slower than the limit",
         {{"delay", 3}, {"body", R"({"pageInfo": {"totalResults": 1}})"}},
         picture,
         false,
         "Invalid YouTube video " + kId,
         {checkRequest}},
        {"a web page instead of a picture",
         {{"body", R"({"pageInfo": {"totalResults": 1}})"}},
         {{"body", "<html><body>Not here</body></html>"}},
         false,
         "Create YouTube preview error",
         {checkRequest, pictureRequest}},
        {"picture not found",
         {{"body", R"({"pageInfo": {"totalResults": 1}})"}},
         {{"status", 404}, {"hex", picture.value("hex")}},
         false,
         "Get YouTube preview error",
         {checkRequest, pictureRequest}},
        {"the key in an answer is not logged",
         {{"status", 200}, {"body", QStringLiteral(R"({"error": "key %1 not valid"})").arg(kKey)}},
         picture,
         false,
         "fail to find pageinfo",
         {checkRequest}},
    };
    const QString dest = BWYouTubeVideoImport::destPathForAssets(kId);
    EXPECT_EQ(dest, project->path() + "/assets/youtube/" + kId + ".jpg");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dest, "earlier picture");
        plan(c.data, c.picture);
        bw::log::Capture log;
        EXPECT_EQ(check(kId, 1000), c.result);
        EXPECT_TRUE(log.contains(c.logLine)) << log.lines().join('\n').toStdString();
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
        EXPECT_EQ(requests(), c.requests);
        EXPECT_EQ(readFile(dest), c.result ? jpegBytes() : QByteArray("earlier picture"));
    }
}

TEST_F(YouTubeCheckTest, NoRequestForAnIdThatCannotBeOne)
{
    plan({{"body", R"({"pageInfo": {"totalResults": 1}})"}}, {});
    for (const QString &id : {QStringLiteral("abc def ghi"), QStringLiteral("../../etc/x"), QStringLiteral("short"),
                              QStringLiteral("dQw4w9WgXc_x"), QStringLiteral("dQw4w9WgXc%"), QString()}) {
        bw::log::Capture log;
        EXPECT_FALSE(check(id));
        EXPECT_TRUE(log.contains("Invalid YouTube video " + id));
    }
    EXPECT_EQ(requests(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(project->path() + "/assets/youtube"));
}

TEST_F(YouTubeCheckTest, AClosedPortAndARedirectOutsideHttp)
{
    // A port that was free a moment ago: nothing listens there.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&where), sizeof where), 0);
    ::getsockname(s, reinterpret_cast<sockaddr *>(&where), &length);
    ::close(s);
    const int closed = ntohs(where.sin_port);
    useService(QStringLiteral("http://127.0.0.1:%1").arg(closed));
    bw::log::Capture log;
    EXPECT_FALSE(check(kId));
    EXPECT_TRUE(log.contains("Invalid YouTube video " + kId));

    useService(QStringLiteral("http://127.0.0.1:%1").arg(port));
    plan({{"status", 302}, {"location", "file:///etc/passwd"}}, {});
    EXPECT_FALSE(check(kId));
    EXPECT_EQ(requests().size(), 1);
}

TEST_F(YouTubeCheckTest, StopEndsACheckAtOnce)
{
    plan({{"delay", 20}, {"body", R"({"pageInfo": {"totalResults": 1}})"}}, {});
    BWYouTubeVideoImport import;
    import.setSource(kId);
    import.setDest(BWYouTubeVideoImport::destPathForAssets(kId));
    import.setKey(kKey);
    QElapsedTimer clock;
    clock.start();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        import.stop();
    });
    EXPECT_FALSE(import.doImport());
    stopper.join();
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(YouTubeCheckTest, WithoutAKeyNothingIsAskedAndTheCheckSaysSo)
{
    const QStringList before = requests();
    for (const QString &key : {QString(), QStringLiteral("   ")}) {
        bw::log::Capture log;
        BWYouTubeVideoImport import;
        import.setSource(kId);
        import.setDest(BWYouTubeVideoImport::destPathForAssets(kId));
        import.setKey(key);
        EXPECT_FALSE(import.doImport());
        EXPECT_TRUE(import.missingKey());
        EXPECT_TRUE(
            log.contains(QStringLiteral("no YouTube data key is set: the video %1 cannot be checked").arg(kId)));
        EXPECT_FALSE(log.contains(QStringLiteral("Invalid YouTube video %1").arg(kId)));
    }
    EXPECT_EQ(requests(), before);
    plan({{"body", R"({"pageInfo": {"totalResults": 1}})"}}, {{"hex", QString::fromLatin1(jpegBytes().toHex())}});
    EXPECT_TRUE(check(kId)) << "with a key the same id is known";
}

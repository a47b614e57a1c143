/*
 * Asks a web service whether it knows a video id, then fetches that video's preview picture and
 * stores it. doImport() runs the steps in a fixed order: check the id, require a key, ask the data
 * interface, judge its JSON answer, fetch the picture, test that it decodes, and write it. Both
 * requests go through get(), whose libcurl callbacks share one Transfer: collect() gathers the
 * body and checkStopped() watches the importer's stop flag.
 */
#include "youtubeimport.h"

#include "model/project.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include <curl/curl.h>

#include <mutex>
#include <optional>

namespace {

// The most an answer may hold: the check's answer is a few hundred bytes, a preview picture some kilobytes.
constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

QString setting(const char *key, const char *fallback)
{
    const QString value = bw::Bundle::infoString(QString::fromLatin1(key)).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

struct Transfer
{
    QByteArray body;
    bool tooLong = false;
    // checkStopped() reads this without a null test, so it must be set before the transfer starts.
    const std::atomic<bool> *stopped = nullptr;
};

// Returning fewer bytes than were handed over makes libcurl fail the transfer, which is how an
// overlong answer is cut off. The size is tested before appending, so the body stays within
// kMaxAnswerBytes; an answer of exactly that length passes.
size_t collect(char *data, size_t size, size_t count, void *context)
{
    auto *transfer = static_cast<Transfer *>(context);
    const size_t bytes = size * count;
    if (transfer->body.size() + qint64(bytes) > kMaxAnswerBytes) {
        transfer->tooLong = true;
        return 0;
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

// A non-zero answer makes libcurl abort the transfer, so a stop takes effect in the middle of a
// request.
int checkStopped(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer *>(context)->stopped->load() ? 1 : 0;
}

// One GET over http or https, following at most 3 redirects; the body of a 2xx answer,
// nullopt for anything else.
std::optional<QByteArray> get(const QUrl &url, int connectMs, int totalMs, const std::atomic<bool> &stopped)
{
    static std::once_flag initialised;
    // Importers may run on several threads at once; the first one here initialises libcurl while
    // the others wait for it.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    CURL *curl = curl_easy_init();
    if (!curl)
        return std::nullopt;
    Transfer transfer;
    transfer.stopped = &stopped;
    const QByteArray address = url.toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may name another scheme than the first address, so the redirect targets are
    // limited as well.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(totalMs));
    // Keeps libcurl from using signals for its timeouts, which does not work with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Refuses an answer whose announced length is too big before its body is read; one that
    // announces no length is caught by collect().
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxAnswerBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkStopped);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // libcurl reports success for a 404 too, so the status has to be tested separately.
    if (result != CURLE_OK || transfer.tooLong || status < 200 || status >= 300)
        return std::nullopt;
    return transfer.body;
}

// The path brings its own leading slash, so those at the end of the base are dropped. An address
// malformed under strict parsing becomes an invalid QUrl, which get() refuses.
QUrl address(const QString &base, const QString &path)
{
    QString root = base;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return QUrl(root + path, QUrl::StrictMode);
}

// The integer value of a number or of a text that starts with one (" 12abc" is 12); 0 otherwise.
qint64 integerValue(const QJsonValue &value)
{
    if (value.isDouble())
        return qint64(value.toDouble());
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isString())
        return 0;
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leadingNumber.match(value.toString());
    // Eighteen characters, sign included, fit in 64 bits. Without the cut a longer number would
    // overflow, and toLongLong() would answer 0 for a huge count.
    return match.hasMatch() ? match.captured(1).left(18).toLongLong() : 0;
}

} // namespace

bool BWYouTubeVideoImport::isValidId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return pattern.match(id).hasMatch();
}

QString BWYouTubeVideoImport::destPathForAssets(const QString &id)
{
    const auto project = BWShare::project();
    return QStringLiteral("%1/assets/youtube/%2.jpg").arg(project ? project->path() : QString(), id);
}

// The stop flag is not cleared here, so a stop() made before the first request ends that request
// too.
bool BWYouTubeVideoImport::doImport()
{
    const QString id = source();
    m_missingKey = false;
    // Nothing is asked of the service, and no path made, from anything but a well-formed id.
    if (!isValidId(id)) {
        bw::log::write(QStringLiteral("Invalid YouTube video %1").arg(id));
        return false;
    }
    m_missingKey = false;
    const QString key = m_key.trimmed();
    if (key.isEmpty()) {
        m_missingKey = true;
        bw::log::write(QStringLiteral("no YouTube data key is set: the video %1 cannot be checked").arg(id));
        return false;
    }
    QUrl check =
        address(setting("BWYouTubeDataAddress", "https://www.googleapis.com"), QStringLiteral("/youtube/v3/videos"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("part"), QStringLiteral("id"));
    query.addQueryItem(QStringLiteral("id"), id);
    query.addQueryItem(QStringLiteral("key"), key);
    check.setQuery(query);
    const std::optional<QByteArray> answer = get(check, m_connectMs, m_totalMs, m_stopped);
    if (!answer) {
        bw::log::write(QStringLiteral("Invalid YouTube video %1").arg(id));
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*answer);
    if (utf8.hasError()) {
        bw::log::write(QStringLiteral("Invalid YouTube video %1").arg(id));
        return false;
    }
    // Has to come before the log line: an answer that quotes the key would otherwise put it into
    // the log.
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("(key)"));
    bw::log::write(text);

    const QJsonDocument document = QJsonDocument::fromJson(*answer);
    if (!document.isObject()) {
        bw::log::write(QStringLiteral("fail to decode check result"));
        return false;
    }
    const QJsonObject root = document.object();
    if (!root.contains(QStringLiteral("pageInfo"))) {
        bw::log::write(QStringLiteral("fail to find pageinfo"));
        return false;
    }
    // A pageInfo that is no object becomes an empty one here and so fails the next test.
    const QJsonObject pageInfo = root.value(QStringLiteral("pageInfo")).toObject();
    if (!pageInfo.contains(QStringLiteral("totalResults"))) {
        bw::log::write(QStringLiteral("fail to find total results"));
        return false;
    }
    if (integerValue(pageInfo.value(QStringLiteral("totalResults"))) <= 0) {
        bw::log::write(QStringLiteral("have not any results"));
        return false;
    }

    const std::optional<QByteArray> picture = get(
        address(setting("BWYouTubePictureAddress", "http://img.youtube.com"), QStringLiteral("/vi/%1/0.jpg").arg(id)),
        m_connectMs, m_totalMs, m_stopped);
    if (!picture) {
        bw::log::write(QStringLiteral("Get YouTube preview error"));
        return false;
    }
    // Decoded as a test alone: the bytes are stored as received, not encoded again.
    if (QImage::fromData(*picture).isNull()) {
        bw::log::write(QStringLiteral("Create YouTube preview error"));
        return false;
    }
    const QString folder = QFileInfo(dest()).absolutePath();
    QString why;
    if (dest().isEmpty() || !QDir().mkpath(folder)
        || !bw::files::writeReplacing(dest(), *picture, &why, bw::files::Durability::Synced)) {
        bw::log::write(QStringLiteral("Create preview image error %1").arg(why));
        return false;
    }
    return true;
}

/*
 * Serves files below one root folder over HTTP on the loopback address. GuardedTcpServer passes
 * each connection's incoming bytes through a RequestHeadLimit before handing them on, and
 * BookServer::handleRequest() then turns the request's path into a canonical file path, reads the
 * Range header and answers with the whole file, a FileSlice of it or an empty error answer. The
 * path, range, type and limit code depends on its arguments or its own object, not on the server.
 * The root path is the state that requests share; head counters belong to one connection each.
 */
#include "bookserver.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>

#include <sys/socket.h>

namespace bw::bookplayer {

namespace {

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which percentDecoded()
// takes as a bad escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Strict percent decoding: a '%' must be followed by two hex digits.
std::optional<QByteArray> percentDecoded(const QByteArray &encoded)
{
    QByteArray out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c != '%') {
            out.append(c);
            continue;
        }
        // Both digits must lie inside the input: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
        // "%41" has size 3 and goes on to give 4 * 16 + 1 = 65, 'A'.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = hexValue(encoded.at(i + 1));
        const int low = hexValue(encoded.at(i + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
        // Steps over the two digits; the loop's own ++i steps over the '%'. Decoding is a single
        // pass, so "%252e" gives the text "%2e" and not a dot.
        i += 2;
    }
    return out;
}

// Non-negative decimal number made of digits only; nullopt otherwise or on overflow.
std::optional<qint64> decimal(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Tested before the multiplication, because signed overflow is undefined. With the maximum
        // 9223372036854775807 and value 922337203685477580, a next digit 7 still fits (the bound
        // is the same number), while 8 lowers the bound by one and is refused.
        if (value > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A read-only window of length bytes of a file, starting at offset: the body of
// a 206 answer, streamed by the responder like a whole file.
class FileSlice : public QIODevice
{
public:
    // Nothing is opened here: the file is opened and positioned in open(). The caller has to pass
    // an offset and length that lie inside the file, as parseByteRange() gives them.
    FileSlice(const QString &path, qint64 offset, qint64 length) : m_file(path), m_offset(offset), m_length(length) {}

    bool open(OpenMode mode) override
    {
        // The file is opened and moved to the window's start before the base class is marked open,
        // so a file that has gone missing since makes open() fail instead of the first read.
        if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_offset))
            return false;
        return QIODevice::open(mode);
    }
    void close() override
    {
        m_file.close();
        QIODevice::close();
    }
    bool isSequential() const override { return false; }
    // The size is the window's, not the file's, so whoever asks the device for the length of the
    // body gets the length of the range.
    qint64 size() const override { return m_length; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // pos() counts from the start of the window. With offset 100, length 50 and pos() 40, a
        // request for 64 bytes is cut to 10 and reads the file from byte 140; at pos() 50 nothing
        // is left and the answer is 0.
        const qint64 wanted = std::min(maxSize, m_length - pos());
        if (wanted <= 0)
            return 0;
        if (!m_file.seek(m_offset + pos()))
            return -1;
        return m_file.read(data, wanted);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_offset;
    qint64 m_length;
};

using Status = QHttpServerResponder::StatusCode;

// Writes a complete answer without a body. The calls follow the order on the wire: status line,
// headers, then body. Extra headers such as Allow or Content-Range go in before the length.
void answerEmpty(QHttpServerResponder &responder, Status status, const QList<QPair<QByteArray, QByteArray>> &extra = {})
{
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", "text/plain; charset=utf-8");
    for (const auto &header : extra)
        responder.writeHeader(header.first, header.second);
    responder.writeHeader("Content-Length", "0");
    responder.writeBody(QByteArray());
}

// Accepts connections whose bytes pass a RequestHeadLimit before the HTTP server reads
// them: its check of each arrival runs first, and a connection past the limits is
// answered here, then drained and closed, and the server never sees its bytes again.
class GuardedTcpServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    // Replaces QTcpServer's own socket creation so that the limit can be attached first. A
    // descriptor that the socket does not accept is dropped without becoming a pending connection.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // No more than one head's worth waits in memory at a time, and one byte more, so
        // that a head beyond the limit shows in what waits even when nothing was taken out.
        socket->setReadBufferSize(kMaxRequestHead + 1);
        // The counters and the refused flag live as long as the lambda that holds them, one pair
        // for each connection. They are shared pointers because a lambda that is not mutable
        // cannot change what it captured by value.
        auto limit = std::make_shared<RequestHeadLimit>();
        auto refused = std::make_shared<bool>(false);
        // Qt calls slots in the order they were connected, and the socket is handed on only by
        // addPendingConnection() below. Connecting after that call could let the HTTP server read
        // the bytes before they are checked.
        connect(socket, &QTcpSocket::readyRead, socket, [socket, limit, refused] {
            if (*refused) {
                socket->readAll();
                return;
            }
            // peek() leaves the bytes in the socket, so after a Fine verdict the HTTP server still
            // finds the whole request there.
            const auto verdict = limit->feed(socket->peek(socket->bytesAvailable()));
            if (verdict == RequestHeadLimit::Verdict::Fine)
                return;
            *refused = true;
            // Empties the socket at once, so that the HTTP server's slot, which runs after this
            // one for the same arrival, finds nothing to parse.
            socket->readAll();
            const QByteArray status = verdict == RequestHeadLimit::Verdict::RequestLineTooLong
                                          ? QByteArray("400 Bad Request")
                                          : QByteArray("431 Request Header Fields Too Large");
            socket->write(
                "HTTP/1.1 " + status
                + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // shutdown() works on the descriptor and knows nothing of Qt's write buffer, so the
            // answer must have left that buffer first. When some of it still waits, the half-close
            // is skipped and disconnectFromHost() in the timer sends the rest before closing.
            socket->flush();
            // The answer ends the stream; what the client still sends is read and dropped
            // (closing with unread bytes would reset the connection before it reads the answer)
            // until it closes, or for two seconds at most.
            if (socket->bytesToWrite() == 0)
                ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
            // The socket is the timer's context object: if the client closes and the socket is
            // deleted earlier, the call is dropped with it.
            QTimer::singleShot(2000, socket, [socket] { socket->disconnectFromHost(); });
        });
        addPendingConnection(socket);
    }
};

} // namespace

// Keeps its counts between calls, so a head may arrive in pieces of any size. A line of exactly
// 8192 bytes passes and the next byte trips the limit; likewise a head of 65536 bytes passes and
// byte 65537 does not.
RequestHeadLimit::Verdict RequestHeadLimit::feed(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (m_verdict != Verdict::Fine)
            break;
        // Line ends count towards the head but not towards the line: "GET / HTTP/1.1" with its CR
        // LF adds 16 to the head, while the line reaches 14.
        ++m_headBytes;
        if (c == '\n') {
            // Since '\r' is not counted, a line holding just CR LF has length 0 here and is taken
            // as blank, the same as a bare LF.
            if (m_lineLength == 0) {
                // A blank line ends the head; before a request line it is skipped.
                m_inRequestLine = true;
                m_headBytes = 0;
            } else {
                m_inRequestLine = false;
            }
            m_lineLength = 0;
        } else if (c != '\r') {
            ++m_lineLength;
        }
        // The request line is tested first, so a request line that is far too long is answered
        // with 400 before it could fill the head's limit. Later lines have no limit of their own
        // and count towards the head.
        if (m_inRequestLine && m_lineLength > kMaxRequestLine)
            m_verdict = Verdict::RequestLineTooLong;
        else if (m_headBytes > kMaxRequestHead)
            m_verdict = Verdict::HeadTooLarge;
    }
    return m_verdict;
}

// The header is a comma-separated list and its tokens are compared without regard to case:
// "keep-alive, Close" gives true. An absent header arrives empty and gives false.
bool asksToClose(const QByteArray &connectionHeader)
{
    for (const QByteArray &token : connectionHeader.split(','))
        if (token.trimmed().toLower() == "close")
            return true;
    return false;
}

std::optional<QString> canonicalRequestPath(const QByteArray &encodedPath)
{
    // Decoding comes before the split into segments, so "%2e%2e" and "%2F" act as ".." and "/" in
    // the checks below. Splitting first would let an encoded ".." pass as an ordinary name.
    const auto decoded = percentDecoded(encodedPath);
    if (!decoded || decoded->contains('\0') || decoded->contains('\\'))
        return std::nullopt;
    // Stateless makes a sequence cut off at the end, such as a lone "%C3", an error instead of
    // something kept for a next call. The decoding happens on assignment to the QString, so
    // hasError() has to be asked after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;

    QStringList kept;
    for (const QString &segment : text.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        // Each ".." takes back the last kept segment: "/a/../b" gives "b", while "/a/../../b"
        // finds the list empty at the second ".." and is refused.
        if (segment == QLatin1String("..")) {
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    return kept.join(QLatin1Char('/'));
}

std::optional<QString> resolveRequestPath(const QString &root, const QByteArray &encodedPath)
{
    const auto relative = canonicalRequestPath(encodedPath);
    // An empty path names the root folder itself. No index file is looked up for it, so "/" is
    // answered with 404 and a page has to be asked for by name.
    if (!relative || relative->isEmpty())
        return std::nullopt;
    // The root is made canonical too; otherwise a root reached through a link would not match the
    // start of the canonical file path below. It is empty when the root does not exist.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return std::nullopt;
    const QFileInfo file(canonicalRoot + QLatin1Char('/') + *relative);
    // canonicalFilePath() follows every link: the file must still lie inside the root.
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || !file.isFile())
        return std::nullopt;
    // The closing slash keeps a neighbour with a longer name out: "/srv/book2/a" starts with
    // "/srv/book" but not with "/srv/book/". The root "/" already ends in one.
    const QString inside = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    if (!canonical.startsWith(inside))
        return std::nullopt;
    return canonical;
}

// Returns the untouched whole for a header that is to be ignored. A Partial result satisfies 0 <=
// first <= last < size, so its length is at least 1, which handleRequest() relies on.
ByteRange parseByteRange(const QByteArray &header, qint64 size)
{
    ByteRange whole;
    const QByteArray text = header.trimmed();
    if (!text.toLower().startsWith("bytes="))
        return whole;
    const QByteArray spec = text.mid(6).trimmed();
    if (spec.contains(','))
        return whole;
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return whole;
    const QByteArray firstText = spec.left(dash).trimmed();
    const QByteArray lastText = spec.mid(dash + 1).trimmed();

    ByteRange range;
    range.kind = ByteRange::Kind::Partial;
    if (firstText.isEmpty()) {
        // "-n": the last n bytes.
        const auto suffix = decimal(lastText);
        if (!suffix)
            return whole;
        if (*suffix == 0 || size == 0)
            return {ByteRange::Kind::Unsatisfiable, 0, -1};
        // With size 1200, "-500" gives 700 to 1199. A suffix longer than the file, such as
        // "-5000", is cut to start at 0.
        range.first = std::max<qint64>(0, size - *suffix);
        range.last = size - 1;
        return range;
    }
    const auto first = decimal(firstText);
    if (!first)
        return whole;
    std::optional<qint64> last;
    if (!lastText.isEmpty()) {
        last = decimal(lastText);
        // Checked before the size, so on a file of 1200 bytes "2000-1000" is malformed and gives
        // Whole, while "2000-3000" is well formed and gives Unsatisfiable.
        if (!last || *last < *first)
            return whole;
    }
    if (*first >= size)
        return {ByteRange::Kind::Unsatisfiable, 0, -1};
    range.first = *first;
    // An end past the file is cut back: "100-5000" of 1200 bytes becomes 100 to 1199, as does the
    // open "100-".
    range.last = last ? std::min(*last, size - 1) : size - 1;
    return range;
}

QByteArray contentTypeFor(const QString &fileName)
{
    static const QList<QPair<QString, QByteArray>> types = {
        {QStringLiteral("html"), "text/html; charset=utf-8"},
        {QStringLiteral("htm"), "text/html; charset=utf-8"},
        {QStringLiteral("js"), "application/javascript; charset=utf-8"},
        {QStringLiteral("mjs"), "application/javascript; charset=utf-8"},
        {QStringLiteral("css"), "text/css; charset=utf-8"},
        {QStringLiteral("xml"), "application/xml"},
        {QStringLiteral("json"), "application/json"},
        {QStringLiteral("txt"), "text/plain; charset=utf-8"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("bmp"), "image/bmp"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("wav"), "audio/wav"},
        {QStringLiteral("ogg"), "audio/ogg"},
        {QStringLiteral("m4a"), "audio/mp4"},
        {QStringLiteral("mp4"), "video/mp4"},
        {QStringLiteral("m4v"), "video/mp4"},
        {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("flv"), "video/x-flv"},
        {QStringLiteral("swf"), "application/x-shockwave-flash"},
        {QStringLiteral("pdf"), "application/pdf"},
        {QStringLiteral("woff"), "font/woff"},
        {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("ttf"), "font/ttf"},
        {QStringLiteral("otf"), "font/otf"},
        {QStringLiteral("eot"), "application/vnd.ms-fontobject"},
    };
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    // A dot counts only after the last slash, so "a.b/readme" has no extension and gets the
    // fallback type. The last dot decides: "lib.min.JS" is looked up as "js".
    if (dot >= 0 && dot > slash) {
        const QString extension = fileName.mid(dot + 1).toLower();
        for (const auto &type : types) {
            if (type.first == extension)
                return type.second;
        }
    }
    return "application/octet-stream";
}

BookServer::BookServer(const QString &root, QObject *parent) : QAbstractHttpServer(parent), m_root(root)
{}

quint16 BookServer::startOnFirstFreePort(quint16 first, quint16 last)
{
    // The counter is wider than a port: with last at 65535 a quint16 would wrap to 0 and the loop
    // would not end. When first is greater than last nothing is tried and the answer is 0.
    for (quint32 port = first; port <= last; ++port) {
        auto *tcp = new GuardedTcpServer(this);
        if (tcp->listen(QHostAddress::LocalHost, quint16(port))) {
            // bind() expects a server that is already listening, so it follows listen().
            bind(tcp);
            return tcp->serverPort();
        }
        qWarning("HTTP Server start error %s", qUtf8Printable(tcp->errorString()));
        delete tcp;
    }
    return 0;
}

// Each way out answers the request and returns true, which tells QAbstractHttpServer that it is
// dealt with. The checks run from method to path to opening to range, and the first that fails
// decides the status.
bool BookServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    const bool close = asksToClose(request.value("Connection"));
    const auto method = request.method();
    if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
        answerEmpty(responder, Status::MethodNotAllowed, {{"Allow", "GET, HEAD"}});
        if (close)
            closeAfterAnswer(socket);
        return true;
    }
    const auto path = resolveRequestPath(m_root, request.url().path(QUrl::FullyEncoded).toUtf8());
    if (!path) {
        answerEmpty(responder, Status::NotFound);
        if (close)
            closeAfterAnswer(socket);
        return true;
    }
    auto file = std::make_unique<QFile>(*path);
    if (!file->open(QIODevice::ReadOnly)) {
        answerEmpty(responder, Status::NotFound);
        if (close)
            closeAfterAnswer(socket);
        return true;
    }
    const qint64 size = file->size();
    // The path is canonical, so for a link the extension of its target decides the type.
    const QByteArray type = contentTypeFor(*path);
    const ByteRange range = parseByteRange(request.value("Range"), size);

    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        answerEmpty(responder, Status::RequestRangeNotSatisfiable,
                    {{"Content-Range", "bytes */" + QByteArray::number(size)}});
        if (close)
            closeAfterAnswer(socket);
        return true;
    }

    const bool partial = range.kind == ByteRange::Kind::Partial;
    // Both ends are inclusive: 100 to 149 is 50 bytes.
    const qint64 length = partial ? range.last - range.first + 1 : size;
    const Status status = partial ? Status::PartialContent : Status::Ok;
    // HEAD sends the headers a GET would get, with the real length, but no body, so it must not go
    // through the streaming write(). A length of 0 here means an empty file asked for whole.
    if (method == QHttpServerRequest::Method::Head || length == 0) {
        responder.writeStatusLine(status);
        responder.writeHeader("Content-Type", type);
        responder.writeHeader("Accept-Ranges", "bytes");
        if (partial) {
            responder.writeHeader("Content-Range", "bytes " + QByteArray::number(range.first) + '-'
                                                       + QByteArray::number(range.last) + '/'
                                                       + QByteArray::number(size));
        }
        responder.writeHeader("Content-Length", QByteArray::number(length));
        responder.writeBody(QByteArray());
        if (close)
            closeAfterAnswer(socket);
        return true;
    }
    if (!partial) {
        QIODevice *body = file.release();
        // Hooked up before write(), which takes over the device and deletes it when done;
        // afterwards the pointer may no longer be used here.
        if (close)
            closeAfterAnswer(socket, body);
        responder.write(body, {{"Content-Type", type}, {"Accept-Ranges", "bytes"}}, status);
        return true;
    }
    // This handle served to test that the file opens and to get its size; the slice opens the file
    // by itself.
    file.reset();
    const QByteArray contentRange = "bytes " + QByteArray::number(range.first) + '-' + QByteArray::number(range.last)
                                    + '/' + QByteArray::number(size);
    auto *slice = new FileSlice(*path, range.first, length);
    if (close)
        closeAfterAnswer(socket, slice);
    responder.write(slice, {{"Content-Type", type}, {"Accept-Ranges", "bytes"}, {"Content-Range", contentRange}},
                    status);
    return true;
}

// For an answer without a streamed device, call this after the answer has been written; for a
// streamed one, before the device is handed over. disconnectFromHost() lets pending bytes go out
// before it closes.
void BookServer::closeAfterAnswer(QTcpSocket *socket, QIODevice *streamed)
{
    QPointer<QTcpSocket> guarded(socket);
    const auto close = [guarded] {
        if (guarded)
            guarded->disconnectFromHost();
    };
    // A streamed body is written piece by piece and its device let go of at the end;
    // everything else is already in the socket, which sends it before it closes.
    if (streamed)
        connect(streamed, &QObject::destroyed, socket, close, Qt::QueuedConnection);
    else
        QTimer::singleShot(0, socket, close);
}

// QAbstractHttpServer calls this for a request that handleRequest() declines by returning false.
void BookServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    answerEmpty(responder, Status::NotFound);
}

} // namespace bw::bookplayer

// Page pictures of a 200-page PDF: our renderer on every core against pdftocairo on one.
//
// Ours renders the three pictures of every page (full size at 144 dpi, 658 and 180 pixels
// wide) with renderPageJpeg, one task per page on a thread pool, one Document per thread.
// The reference renders only the full-size pictures, with `pdftocairo -jpeg -r 144`, in one
// sequential run. Prints both times and their ratio (the goal: at most 0.5).
//
//   bw_bench_page_render [--pages N] [--threads N] [--per-picture] [--keep]
#include "platform/pdf.h"
#include "platform/pdfrender.h"
#include "platform/tasks.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThreadPool>

#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "publishing/pagesexport.h"

#include <sys/resource.h>

#include <atomic>
#include <cstdio>

namespace {

// In points, 72 to the inch: at 144 dpi a page becomes 1200 x 1600 pixels.
constexpr double kPageWidthPt = 600;
constexpr double kPageHeightPt = 800;
constexpr int kDpi = 144;

// A book-like page: a heading, a few paragraphs of running text, a drawing and a rule.
void drawPage(QPainter &p, int number)
{
    static const QString words =
        QStringLiteral("The quick brown fox jumps over the lazy dog while the pages of the book turn one after another "
                       "and every line of text is set in a plain serif face with generous spacing between the words ");
    p.setPen(Qt::black);
    QFont heading(QStringLiteral("Serif"), 22, QFont::Bold);
    p.setFont(heading);
    p.drawText(QRectF(50, 40, 500, 40), Qt::AlignLeft, QStringLiteral("Chapter %1").arg(number));
    QFont body(QStringLiteral("Serif"), 10);
    p.setFont(body);
    // The boxes start at 100, 220, 340 and 460, and the last ends at 570, above the drawing at
    // 600. The text is repeated 3 to 5 times by page and paragraph: on page 1 the four get 4, 5, 3
    // and 4.
    for (int paragraph = 0; paragraph < 4; ++paragraph) {
        const QRectF box(50, 100 + paragraph * 120, 500, 110);
        p.drawText(box, Qt::TextWordWrap, words.repeated(3 + (number + paragraph) % 3));
    }
    QLinearGradient fill(QPointF(60, 600), QPointF(540, 740));
    // The hue moves on by 37 degrees a page, so neighbouring pages differ: page 10 starts at 370 %
    // 360 = 10 and ends at 130.
    fill.setColorAt(0, QColor::fromHsv((number * 37) % 360, 160, 230));
    fill.setColorAt(1, QColor::fromHsv((number * 37 + 120) % 360, 160, 160));
    p.setBrush(fill);
    p.setPen(QPen(Qt::darkGray, 1.5));
    p.drawRoundedRect(QRectF(60, 600, 480, 140), 12, 12);
    // The upper ends stay between 620 and 699, inside the drawing's frame. On page 1 the line with
    // i = 5 ends at 620 + 86 % 80 = 626.
    for (int i = 0; i < 12; ++i)
        p.drawLine(QPointF(80 + i * 38, 720), QPointF(100 + i * 36, 620 + (i * 17 + number) % 80));
    p.drawLine(QPointF(50, 770), QPointF(550, 770));
    p.drawText(QRectF(50, 772, 500, 20), Qt::AlignHCenter, QString::number(number));
}

bool makeBook(const QString &path, int pages)
{
    QPdfWriter writer(path);
    // At 72 dpi one painter unit is one point, which drawPage's fixed positions rely on.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(kPageWidthPt, kPageHeightPt), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int i = 0; i < pages; ++i) {
        if (i)
            writer.newPage();
        drawPage(painter, i + 1);
    }
    return painter.end();
}

// The PDF opened once on each pool thread.
thread_local std::shared_ptr<bw::pdf::Document> tlsDocument;

// pictures: bit 0 full size, bit 1 medium, bit 2 thumbnail.
double renderOurs(const QString &pdf, int pages, const QString &outFolder, int threads, int pictures, bool *ok)
{
    // 144 * 600 / 72 gives 1200, and the page's proportions give 1600. The smaller heights follow
    // the same way, cut to whole pixels: 658 wide is 877 high, 180 wide is 240.
    const int fullW = int(kDpi * kPageWidthPt / 72);
    const int fullH = int(kPageHeightPt / kPageWidthPt * fullW);
    struct Picture
    {
        const char *folder;
        int width;
        int height;
    };
    const Picture all[3] = {
        {"pages", fullW, fullH},
        {"medium", 658, int(kPageHeightPt / kPageWidthPt * 658)},
        {"thumbs", 180, int(kPageHeightPt / kPageWidthPt * 180)},
    };
    // All three folders are made, whichever pictures are asked for, and before the clock starts.
    for (const Picture &p : all)
        QDir().mkpath(outFolder + QLatin1Char('/') + QLatin1String(p.folder));

    // The pool belongs to this call. Its threads end with it and take their thread-local documents
    // along, so a later call opens the PDF afresh.
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    std::atomic<int> failures{0};
    QElapsedTimer timer;
    timer.start();
    for (int page = 0; page < pages; ++page) {
        // The page number is copied because the loop moves on before the task runs. Everything
        // else is taken by reference, which holds only because waitForDone comes before these
        // locals go.
        pool.start([&, page] {
            // Opened by the first task on a thread and reused by its later ones. The opening falls
            // within the measured time.
            if (!tlsDocument || tlsDocument->path() != pdf)
                tlsDocument = bw::pdf::Document::open(pdf);
            for (int i = 0; i < 3; ++i) {
                // With 7 all three are drawn; with 1 << 1 = 2 only the medium one.
                if (!(pictures & (1 << i)))
                    continue;
                bw::pdf::PageRenderRequest r;
                r.pdfPath = pdf;
                r.pageIndex = page;
                // The full size is the same for all three pictures; only the output size changes
                // with the kind.
                r.fullWidth = fullW;
                r.fullHeight = fullH;
                r.outputWidth = all[i].width;
                r.outputHeight = all[i].height;
                r.quality = 80;
                r.outputPath =
                    QStringLiteral("%1/%2/page%3.jpg").arg(outFolder, QLatin1String(all[i].folder)).arg(page + 1);
                // If the PDF could not be opened, every picture asked for on this page counts as
                // failed, and the thread's next task tries to open it again.
                if (!tlsDocument || !bw::pdf::renderPageJpeg(r, tlsDocument.get()))
                    ++failures;
            }
        });
    }
    // The time and the failure count are final only when the last task is done.
    pool.waitForDone();
    const double seconds = timer.nsecsElapsed() / 1e9;
    *ok = failures.load() == 0;
    return seconds;
}

// The pages step of publishing on a book made from the PDF: every picture of every
// page, pages.xml and search.xml, on the step's own pool of threads.
double publishPages(const QString &pdf, const QString &folder, int threads, bool *ok)
{
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    project->setPath(folder + QStringLiteral("/Book"));
    project->clearTemplate();
    // The same resolution and JPEG quality as in renderOurs, so that the two measurements can be
    // set side by side.
    project->config()->setPdfDPI(kDpi);
    project->config()->setImageQuality(80);
    project->config()->setEnableVectorGraphics(false);
    *ok = project->addDoc(pdf);
    // The 0 is no measurement: ok is false, and main stops before it uses the time.
    if (!*ok)
        return 0;
    QDir().mkpath(project->path() + QStringLiteral("/template"));
    BWFlashPagesExport step(project.get());
    step.setThreadCount(threads);
    // Started only now, so that making the project and adding the PDF are not counted.
    QElapsedTimer timer;
    timer.start();
    *ok = step.doExport();
    return timer.nsecsElapsed() / 1e9;
}

// Linux gives this figure in kilobytes. It is the highest use since the process began, the making
// of the test PDF included, and never goes down again.
long peakMemoryMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object, which picks its platform when built. With this
    // the benchmark also runs on a machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption pagesOption(QStringLiteral("pages"), QStringLiteral("Pages of the PDF."), QStringLiteral("n"),
                                   QStringLiteral("200"));
    QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("Threads of ours (default: all cores)."),
                                     QStringLiteral("n"), QString::number(QThread::idealThreadCount()));
    QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("Keep the PDF and the pictures."));
    QCommandLineOption perPictureOption(QStringLiteral("per-picture"),
                                        QStringLiteral("Also time each kind of picture alone on one thread."));
    QCommandLineOption publishOption(QStringLiteral("publish"),
                                     QStringLiteral("Time the publishing pages step (pictures, pages.xml, search.xml) "
                                                    "instead of the renderer alone, and report peak memory."));
    parser.addOptions({pagesOption, threadsOption, keepOption, perPictureOption, publishOption});
    parser.process(app);
    // A value that is not a number reads as 0 and is raised to 1, as are 0 and negative values;
    // the divisions by pages below depend on it.
    const int pages = qMax(1, parser.value(pagesOption).toInt());
    const int threads = qMax(1, parser.value(threadsOption).toInt());

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/bw-bench-XXXXXX"));
    // The folder goes when main returns, on the error paths too, unless --keep was given.
    work.setAutoRemove(!parser.isSet(keepOption));
    const QString pdf = work.path() + QStringLiteral("/book.pdf");
    if (!makeBook(pdf, pages)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(pdf));
        return 1;
    }
    std::printf("PDF: %d pages of %g x %g points; pictures at %d dpi; %d threads of ours; %d cores\n", pages,
                kPageWidthPt, kPageHeightPt, kDpi, threads, QThread::idealThreadCount());

    bool ok = false;
    const bool publish = parser.isSet(publishOption);
    // Either way the work gets a subfolder of its own, and 7 asks the renderer for all three
    // pictures of a page.
    const double ours = publish ? publishPages(pdf, work.path() + QStringLiteral("/publish"), threads, &ok)
                                : renderOurs(pdf, pages, work.path() + QStringLiteral("/ours"), threads, 7, &ok);
    if (!ok) {
        std::fprintf(stderr, "our renderer failed on some pictures\n");
        return 1;
    }
    // Time per page is wall time shared out over the pages, not the work in one: 200 pages in 10 s
    // are 50 ms each, however many threads took part.
    std::printf("ours, %s, 3 pictures per page on %d threads: %.2f s (%.1f ms per page)\n",
                publish ? "the publishing pages step" : "the renderer", threads, ours, ours * 1000 / pages);
    if (publish)
        std::printf("peak memory of the run: %ld MB (goal for 500 pages: under 1024 MB)\n", peakMemoryMegabytes());
    if (parser.isSet(perPictureOption)) {
        const char *names[3] = {"full size", "medium", "thumbnail"};
        for (int i = 0; i < 3; ++i) {
            // One bit a round, 1, 2 and 4, each with its own output folder, so no round writes
            // over another's pictures.
            const double t = renderOurs(pdf, pages, work.path() + QStringLiteral("/one%1").arg(i), 1, 1 << i, &ok);
            std::printf("ours, %s only on 1 thread: %.2f s (%.1f ms per page)\n", names[i], t, t * 1000 / pages);
        }
    }

    // The reference is optional: without the tool our own times are already printed, and the run
    // counts as a success.
    const auto tool = bw::findExecutable(QStringLiteral("pdftocairo"));
    if (!tool) {
        std::printf("pdftocairo not found (package poppler-utils): no reference time\n");
        return 0;
    }
    // The tool is given a file name prefix, not a folder, so the folder has to exist beforehand.
    QDir().mkpath(work.path() + QStringLiteral("/reference"));
    QElapsedTimer timer;
    timer.start();
    bw::TaskOptions options;
    options.timeoutMs = 0;
    const bw::TaskResult result = bw::runTask(*tool,
                                              {QStringLiteral("-jpeg"), QStringLiteral("-r"), QString::number(kDpi),
                                               pdf, work.path() + QStringLiteral("/reference/page")},
                                              options);
    const double reference = timer.nsecsElapsed() / 1e9;
    if (!result.succeeded()) {
        std::fprintf(stderr, "pdftocairo failed: %s\n", qPrintable(result.errorText));
        return 1;
    }
    std::printf("pdftocairo -jpeg -r %d, full size only, sequential: %.2f s\n", kDpi, reference);
    // Below 1 means ours was faster: 4 s against 10 s is 0.40 and meets the goal, though ours made
    // three pictures a page and the tool one. With --publish the publishing step's time is
    // compared instead. A missed goal is only printed; the status stays 0.
    std::printf("ratio ours / pdftocairo: %.2f (goal: at most 0.50) %s\n", ours / reference,
                ours / reference <= 0.5 ? "met" : "NOT met");
    return 0;
}

// Turning through every spread of a long book in the spread view: the time each turn
// takes on the main thread (the view never waits for a page picture), the time until both
// pictures of the new spread are drawn, the most pictures held at once, and the peak memory.
//
//   bw_bench_spread_turn [PAGES]     (500 by default)
#include "editor/core/editorcontroller.h"
#include "editor/spreadview.h"
#include "model/page.h"
#include "model/project.h"
#include "model/share.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A4 pages with a heading and a few lines of text each.
bool writeBook(const QString &path, int pages)
{
    // At 72 dots per inch one painter unit is one PDF point, so the coordinates below are in
    // points. The last text line has its baseline at 130 + 59 * 11 = 779, inside the 842 points of
    // an A4 page.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int i = 0; i < pages; ++i) {
        // The writer starts with its first page open, so a page break comes only before the second
        // and later pages.
        if (i)
            writer.newPage();
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
        painter.drawText(QRect(40, 40, 515, 60), Qt::AlignLeft, QStringLiteral("Page %1").arg(i + 1));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        for (int line = 0; line < 60; ++line)
            painter.drawText(QPoint(40, 130 + line * 11),
                             QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog.")
                                 .arg(line + 1)
                                 .arg(i + 1));
    }
    return painter.end();
}

long peakMemoryKiB()
{
    // VmHWM is the kernel's high-water mark of resident memory and covers the whole run up to the
    // call, not one phase of it. The answer is -1 where the file cannot be opened or has no such
    // line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double percentile(std::vector<double> values, double p)
{
    // Picks the value at the nearest rank. With 249 values and p = 0.95 the index is int(0.95 *
    // 248 + 0.5) = 236, and p = 1.0 gives the last one. The vector is a copy, so sorting leaves
    // the caller's order alone.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QApplication is constructed, so this must come first.
    // With it the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which is then raised to 2 pages.
    const int pages = argc > 1 ? std::max(2, atoi(argv[1])) : 500;
    QTemporaryDir folder;
    const QString pdf = folder.path() + QStringLiteral("/book.pdf");
    if (!writeBook(pdf, pages)) {
        std::fprintf(stderr, "could not write the book\n");
        return 1;
    }
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    if (!project->addPDF(pdf)) {
        std::fprintf(stderr, "could not add the book\n");
        return 1;
    }
    BWEditorController editor;
    editor.setProject(project);
    BWPageView view(&editor);
    view.resize(1280, 700);
    view.show();
    app.processEvents();
    // The opening spread is finished before the memory baseline is read, so its cost does not fall
    // into the first measured turn.
    view.pictures().waitForRenders();
    const long before = peakMemoryKiB();

    std::vector<double> turns, drawn;
    int mostHeld = 0;
    QElapsedTimer clock;
    while (true) {
        const int left = editor.leftPageIndex();
        clock.start();
        editor.nextPage();
        // Handling the pending events inside the timed part counts the work the turn has queued,
        // not just the call itself.
        app.processEvents();
        const double turn = double(clock.nsecsElapsed()) / 1e6;
        // An unchanged left page means the book has ended. The time of that last attempt is
        // dropped, because the loop is left before it is stored.
        if (editor.leftPageIndex() == left)
            break;
        turns.push_back(turn);
        // Then until both pages of the new spread are drawn.
        while ((editor.leftPage() && !view.pictures().contains(editor.leftPage().get()))
               || (editor.rightPage() && !view.pictures().contains(editor.rightPage().get()))) {
            // The pictures are asked for again on each round, and events are then handled for
            // about 5 ms at most before the check is repeated. A side without a page counts as
            // drawn.
            view.pictures().picture(editor.leftPage());
            view.pictures().picture(editor.rightPage());
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        // The clock has been running since before the turn, so this time includes the turn.
        drawn.push_back(double(clock.nsecsElapsed()) / 1e6);
        mostHeld = std::max(mostHeld, view.pictures().count());
    }
    std::printf("pages %d, spreads turned %zu\n", pages, turns.size());
    std::printf("turn on the main thread: median %.2f ms, 95th %.2f ms, max %.2f ms\n", percentile(turns, 0.5),
                percentile(turns, 0.95), percentile(turns, 1.0));
    std::printf("until both pictures drawn: median %.2f ms, 95th %.2f ms, max %.2f ms\n", percentile(drawn, 0.5),
                percentile(drawn, 0.95), percentile(drawn, 1.0));
    std::printf("pictures held at most: %d (capacity %d)\n", mostHeld, view.pictures().capacity());
    std::printf("peak memory: %ld KiB before turning, %ld KiB after\n", before, peakMemoryKiB());
    BWShare::setProject(nullptr);
    return 0;
}

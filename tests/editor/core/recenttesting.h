#pragma once
// Recent books for the tests of the welcome view.

#include "editor/core/recentdocuments.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

namespace bw::test {

// Notes count books, oldest first, and answers their paths newest first; every
// third one is never written, so it does not exist.
inline QStringList noteRecentBooks(int count)
{
    BWRecentDocuments::clear();
    const QString folder = makeTempFolder(QStringLiteral("books"));
    QStringList newestFirst;
    for (int i = 1; i <= count; ++i) {
        const QString path = folder + QStringLiteral("/Book %1.bwp").arg(i);
        if (i % 3 != 0) {
            EXPECT_TRUE(writeFile(path, "book"));
        }
        BWRecentDocuments::note(path);
        newestFirst.prepend(path);
    }
    return newestFirst;
}

} // namespace bw::test

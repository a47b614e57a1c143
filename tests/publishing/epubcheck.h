#pragma once
// epubcheck's verdict on an EPUB: exit code 0 and no error (nor warning, unless allowed).
#include "support/testenv.h"

#include <QString>

#include <gtest/gtest.h>

namespace bw::test {

inline void expectEpubcheckPasses(const QString &epub, bool warningsAllowed = false)
{
    QByteArray out;
    // Debian's epubcheck is a jar file; a quick-starting Java halves its time.
    const int rc = runProgram(QStringLiteral("java"),
                              {QStringLiteral("-XX:TieredStopAtLevel=1"), QStringLiteral("-XX:+UseSerialGC"),
                               QStringLiteral("-jar"), QStringLiteral("/usr/share/java/epubcheck.jar"), epub},
                              &out, 300000);
    EXPECT_EQ(rc, 0) << out.toStdString();
    const char *verdict = warningsAllowed ? "0 fatals / 0 errors /" : "No errors or warnings detected";
    EXPECT_TRUE(out.contains(verdict)) << out.toStdString();
}

} // namespace bw::test

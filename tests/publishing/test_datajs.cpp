// data.js repeats every XML data file as a script variable the viewer reads from disk.
#include "publishing/configexport.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

using namespace bw;

TEST(DataJs, RepeatsEveryXmlFileAsOneLine)
{
    const QString data = test::makeTempFolder(QStringLiteral("datajs")) + QStringLiteral("/data");
    test::writeFile(
        data + QStringLiteral("/bookmarks.xml"),
        "<?xml version=\"1.0\"?>\r\n<bookmarks>\n  <bookmark content=\"Tom's &amp; Jerry's\"/>\n</bookmarks>\n");
    test::writeFile(data + QStringLiteral("/languages/eng.xml"), "<strings><s id=\"next\">Next</s></strings>");
    test::writeFile(data + QStringLiteral("/.hidden/secret.xml"), "<x/>");
    test::writeFile(data + QStringLiteral("/notes.txt"), "not xml");
    test::writeFile(data + QStringLiteral("/upper.XML"), "<x/>");
    test::writeFile(data + QStringLiteral("/latin1.xml"), QByteArray("<x>caf\xe9</x>"));
    test::writeFile(data + QStringLiteral("/z.xml"), "a</ScRipt>b</script</scrip");
    ASSERT_TRUE(BWFlashConfigExport::writeDataJS(data));

    const QByteArray script = test::readFile(data + QStringLiteral("/data.js"));
    EXPECT_EQ(
        script,
        QByteArray("var bookmarks='<?xml version=\"1.0\"?>\\r\\n<bookmarks>\\n  <bookmark content=\"Tom&aposs &ampamp; "
                   "Jerry&aposs\"/>\\n</bookmarks>\\n';\r\n\r\n"
                   "var eng='<strings><s id=\"next\">Next</s></strings>';\r\n\r\n"
                   "var z='a<\\/ScRipt>b<\\/script</scrip';\r\n\r\n"));
    // A tool we did not write reads it as a script.
    QByteArray out;
    EXPECT_EQ(
        test::runProgram(QStringLiteral("node"), {QStringLiteral("--check"), data + QStringLiteral("/data.js")}, &out),
        0)
        << out.constData();
}

TEST(DataJs, TheViewerGetsBackEveryFileExactly)
{
    const QString data = test::makeTempFolder(QStringLiteral("roundtrip")) + QStringLiteral("/data");
    const QByteArray nasty =
        QStringLiteral("<t a=\"&amp;'\\\">]]> \x01 line\r\nnext\n caf\u00e9 \u2028\u2029 </script> "
                       "&apos; \\u0041 \U0001F600</t>")
            .toUtf8();
    test::writeFile(data + QStringLiteral("/search.xml"), nasty);
    test::writeFile(data + QStringLiteral("/2nd-file.xml"), "<x>'</x>");
    // A long book's search text is escaped in pieces cut at line breaks: every kind of
    // escape lands next to the cuts somewhere in 1.2 million characters.
    QByteArray big;
    for (int i = 0; big.size() < 1200 * 1000; ++i)
        big += nasty + QByteArray(i % 7, 'x') + (i % 3 ? "\n" : "\r\n") + "</scr" + (i % 2 ? "ipt>" : "IPT ");
    test::writeFile(data + QStringLiteral("/big.xml"), big);
    ASSERT_TRUE(BWFlashConfigExport::writeDataJS(data));
    QByteArray out;
    const int rc =
        test::runProgram(QStringLiteral("node"),
                         {test::sourcePath(QStringLiteral("tests/publishing/datajs_roundtrip.mjs")), data,
                          test::sourcePath(QStringLiteral("viewer/src/data.js")), QStringLiteral("search=search.xml"),
                          QStringLiteral("_2nd_file=2nd-file.xml"), QStringLiteral("big=big.xml")},
                         &out);
    EXPECT_EQ(rc, 0) << out.constData();
    EXPECT_EQ(
        test::runProgram(QStringLiteral("node"), {QStringLiteral("--check"), data + QStringLiteral("/data.js")}, &out),
        0);
}

// A long book's search text is decoded in pieces: the file is judged as a whole all the same.
TEST(DataJs, ABigFileIsReadAsOneText)
{
    const QString data = test::makeTempFolder(QStringLiteral("bigtext")) + QStringLiteral("/data");
    const QByteArray bom("\xEF\xBB\xBF");
    // Every line starts with a byte-order mark, so every piece after the first does too:
    // only the file's own first one goes, as in a text read in one go.
    QByteArray marked;
    QByteArray expected("var marked='");
    for (int i = 0; marked.size() < 1200 * 1000; ++i) {
        marked += bom + "caf\xC3\xA9 " + QByteArray::number(i) + "\n";
        expected += (i ? bom : QByteArray()) + "caf\xC3\xA9 " + QByteArray::number(i) + "\\n";
    }
    expected += "';\r\n\r\n";
    test::writeFile(data + QStringLiteral("/marked.xml"), marked);
    // One byte that is not UTF-8 near the end leaves the whole file out.
    QByteArray spoilt(1200 * 1000, 'a');
    for (qsizetype i = 99; i < spoilt.size(); i += 100)
        spoilt[i] = '\n';
    spoilt += "\xFF\n";
    test::writeFile(data + QStringLiteral("/spoilt.xml"), spoilt);
    ASSERT_TRUE(BWFlashConfigExport::writeDataJS(data));
    EXPECT_TRUE(test::readFile(data + QStringLiteral("/data.js")) == expected);
}

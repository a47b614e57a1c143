// Writes the bundle's "Default.bwcfg": the settings a new book starts with when no
// saved settings can be read. Run by the build; the file is a settings file like any
// other (a binary keyed archive of the book settings record under the root key "root").
//
// The values come from the table below, one setting per line by its archive key.
// A setting the table does not name keeps the value of a new record.
//
// Usage: make_default_settings <output file>
#include "model/projectconfig.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// One line per setting: its archive key, then its value.
//   yes / no             a flag
//   150, -1              a whole number
//   0.15                 a fraction (the opacities)
//   "text"               a string (\" and \\ inside); nil for no string
//   rgb 0 0.4 1 [1]      a colour: red, green, blue (and opacity), each 0 to 1 or a
//                        fraction such as 69/255; nil for none
// Lists (issues, advertising pictures, FTP accounts) start empty and cannot be named here.
// A line starting with # is a comment.
const char *const kDefaultSettings = R"TABLE(
# Page pictures: sharp enough for zooming, small enough for the web.
pdfDPI                          150
imageQuality                    80
smoothTextAndLineArt            yes
enableVectorGraphics            no

# Importing a PDF brings its outline and its links along.
importTableOfContent            yes
importLink                      yes

# A new link: a light blue area that shows more strongly under the mouse.
defaultRollOutColor             rgb 0 0.4 1
defaultRollOverColor            rgb 0 0.4 1
defaultRollOutOpacity           0.15
defaultRollOverOpacity          0.4
defaultLinkText                 ""
defaultLang                     "English"

# The book
viewType                        0
gutterShadow                    yes
startPageNumber                 1
autoFlipSeconds                 5
enableFlipArrow                 yes
enableAudio                     yes
enableFlipSound                 yes
audioEnable                     yes

# Toolbar buttons: reading aids on; sharing, downloads and the empty issues library off.
showTableOfContent              yes
showThumbView                   yes
showPrint                       yes
showSaveAsPDF                   yes
showSettings                    yes
showAboutUs                     yes
showZoom                        yes
showAutoFlip                    yes
showSearch                      yes
showBookmark                    yes
showNotes                       yes
showHighlight                   yes
showFullscreen                  yes
showHelp                        yes
showBack                        yes
showForward                     yes
showToolbarBackground           yes
showBGofHorizontalToolbar       yes
showThumbnailBar                yes
showZoomTip                     yes
showFlipTip                     yes

# Zoom: twice the size, click and drag, a double click zooms.
defaultZoom                     2
navigationMode                  1
ClickToZoom                     1
zoomMode                        "normal"

# Introduction, advertising bars, background and theme
hideInstroductionWhenBookOpen   yes
topAdPosition                   "Left"
rightAdPosition                 "Top"
bgPosition                      "Center"
bgColor                         rgb 69/255 69/255 69/255
windowColor                     rgb 69/255 69/255 69/255
lastSelectedThemeName           "Default"
describeOfBook                  ""

# Publishing with the mobile version; the main window greets a new user.
mobileSupport                   yes
showWelcome                     yes
)TABLE";

struct Failure
{
    int line;
    QString text;
};

std::optional<QVariant> parseString(const QString &text)
{
    if (text == QLatin1String("nil"))
        return QVariant(QString());
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return std::nullopt;
    QString out = QStringLiteral(""); // "" is an empty string, not nil
    const QString inner = text.mid(1, text.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        QChar ch = inner[i];
        if (ch == QLatin1Char('\\')) {
            if (++i == inner.size())
                return std::nullopt;
            ch = inner[i];
            if (ch != QLatin1Char('"') && ch != QLatin1Char('\\'))
                return std::nullopt;
        } else if (ch == QLatin1Char('"')) {
            return std::nullopt;
        }
        out.append(ch);
    }
    return QVariant(out);
}

std::optional<QVariant> parseColour(const QString &text)
{
    if (text == QLatin1String("nil"))
        return QVariant();
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if ((parts.size() != 4 && parts.size() != 5) || parts[0] != QLatin1String("rgb"))
        return std::nullopt;
    double c[4] = {0, 0, 0, 1};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringList fraction = parts[i].split(QLatin1Char('/'));
        bool ok = fraction.size() <= 2;
        double value = ok ? fraction[0].toDouble(&ok) : 0;
        if (ok && fraction.size() == 2) {
            const double denominator = fraction[1].toDouble(&ok);
            ok = ok && denominator > 0;
            value = ok ? value / denominator : 0;
        }
        if (!ok || value < 0 || value > 1)
            return std::nullopt;
        c[i - 1] = value;
    }
    return QVariant::fromValue(bw::Color::calibratedRGB(c[0], c[1], c[2], c[3]));
}

std::optional<QVariant> parseValue(BWProjectConfig::Form form, const QString &text)
{
    using Form = BWProjectConfig::Form;
    bool ok = false;
    switch (form) {
    case Form::Bool:
    case Form::NumberBool:
        if (text == QLatin1String("yes") || text == QLatin1String("no"))
            return QVariant(text == QLatin1String("yes"));
        return std::nullopt;
    case Form::Int:
    case Form::NumberInt:
    case Form::NumberUInt: {
        const qlonglong n = text.toLongLong(&ok);
        return ok ? std::optional(QVariant(n)) : std::nullopt;
    }
    case Form::Float: {
        const double f = text.toDouble(&ok);
        return ok ? std::optional(QVariant(f)) : std::nullopt;
    }
    case Form::String:
        return parseString(text);
    case Form::Colour:
        return parseColour(text);
    case Form::List:
        return std::nullopt;
    }
    return std::nullopt;
}

// Applies the table to the record; the first line that cannot be applied stops it.
std::optional<Failure> applyTable(BWProjectConfig &config, const QString &table)
{
    static const QRegularExpression keyAndValue(QStringLiteral(R"(^(\S+)\s+(.*\S)\s*$)"));
    QSet<QString> seen;
    const QStringList lines = table.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch m = keyAndValue.match(line);
        if (!m.hasMatch())
            return Failure{n, QStringLiteral("a key without a value")};
        const QString key = m.captured(1);
        const QString text = m.captured(2);
        const auto &keys = BWProjectConfig::keys();
        const auto it =
            std::find_if(keys.begin(), keys.end(), [&](const BWProjectConfig::Key &k) { return k.key == key; });
        if (it == keys.end())
            return Failure{n, QStringLiteral("no setting is stored under \"%1\"").arg(key)};
        if (!it->written)
            return Failure{n, QStringLiteral("\"%1\" is never written into a settings file").arg(key)};
        if (seen.contains(key))
            return Failure{n, QStringLiteral("\"%1\" is named twice").arg(key)};
        seen.insert(key);
        const std::optional<QVariant> value = parseValue(it->form, text);
        if (!value || !config.setValue(key, *value))
            return Failure{n, QStringLiteral("\"%1\" cannot take the value %2").arg(key, text)};
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    BWProjectConfig config;
    if (const auto failure = applyTable(config, QString::fromUtf8(kDefaultSettings))) {
        std::fprintf(stderr, "%s: default settings, table line %d: %s\n", argv[0], failure->line,
                     qPrintable(failure->text));
        return 1;
    }
    // Every book is rendered from these unless the user changes them: never at 0 dpi
    // or at JPEG quality 0.
    if (config.pdfDPI() == 0 || config.imageQuality() == 0 || config.imageQuality() > 100) {
        std::fprintf(stderr, "%s: the default resolution and picture quality must be set (quality 1 to 100)\n",
                     argv[0]);
        return 1;
    }

    const QByteArray data = config.archiveData();
    // What the program will read must be what the table says (mobileSupport reads as
    // yes from any file; the password is never in one).
    const BWProjectConfigPtr readBack = BWProjectConfig::fromArchiveData(data);
    QStringList differing =
        readBack ? readBack->differingKeys(config) : QStringList{QStringLiteral("(the whole file)")};
    differing.removeAll(QStringLiteral("protectionPassword"));
    if (config.mobileSupport())
        differing.removeAll(QStringLiteral("mobileSupport"));
    if (!differing.isEmpty()) {
        std::fprintf(stderr, "%s: the written defaults read back differently: %s\n", argv[0],
                     qPrintable(differing.join(QStringLiteral(", "))));
        return 1;
    }

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}

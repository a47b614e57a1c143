/*
 * Holds what the property pages have in common: the base's handling of a failed input check, two
 * ready-made controls, and the probing and conversion of a chosen video. The controls are built
 * without a parent, so the page that adds them to its layout takes them over. Probing comes first
 * and decides whether the conversion window opens at all.
 */
#include "editor/properties/propertypage.h"

#include "import/ui/videoconvert.h"
#include "import/videoimport.h"
#include "model/globalconfig.h"
#include "model/project.h"
#include "platform/ui.h"

#include <QLineEdit>
#include <QProgressBar>

// --- pages ---

BWPropertyViewController::BWPropertyViewController(bw::props::Session &session, QWidget *parent)
    : QWidget(parent), m_session(session)
{}

bool BWPropertyViewController::passes(const bw::props::Check &check)
{
    if (!check)
        return true;
    bw::ui::showAlert(check->message, check->informative);
    // The check names its field by object name, searched through nested children too. If no widget
    // has that name the focus stays put, but the result is still false.
    if (auto *field = findChild<QWidget *>(check->field)) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->selectAll();
    }
    return false;
}

// --- small controls ---

QProgressBar *checkingIndicator(const QString &name)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    bar->setAccessibleName(QObject::tr("Checking the video ID"));
    bar->hide();
    return bar;
}

QLineEdit *webVideoKeyInput()
{
    auto *field = new QLineEdit(BWGlobalConfig::getInstance()->webVideoKey());
    field->setObjectName(QStringLiteral("webVideoKey"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(QObject::tr("none set: needed to check an ID"));
    field->setAccessibleName(QObject::tr("YouTube data key"));
    QObject::connect(field, &QLineEdit::editingFinished, field, [field] {
        const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
        // Compared trimmed, so blanks typed around an unchanged key cause no save.
        if (field->text().trimmed() == config->webVideoKey())
            return;
        config->setWebVideoKey(field->text());
        config->save();
    });
    return field;
}

// --- shared steps of the video pages ---

BWProbedVideo probeAndConvertVideo(QWidget *parent, const QString &source, bw::props::Session *session)
{
    BWProbedVideo result;
    BWVideoImport probe;
    probe.setSource(source);
    result.problem = probe.problem();
    if (!result.problem.isEmpty())
        return result;
    if (probe.isNeedConvert()) {
        BWVideoConvert window(parent);
        window.setSourceFile(source);
        // Set by the run below; converted becomes true just for a window that closed with 1.
        int code = 0;
        const auto run = [&] { code = bw::ui::current().runModal(window); };
        if (session)
            session->trackNewFiles(BWProject::currentAssetsPath(QStringLiteral("videos")), run);
        else
            run();
        result.convertRan = true;
        result.converted = code == 1;
        result.convertedFile = window.import()->dest();
    }
    // The size the probe read from the source, not from the converted file.
    result.width = probe.width();
    result.height = probe.height();
    return result;
}

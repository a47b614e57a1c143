// The property page of a video: a local file, brought into the assets folder when the
// editor is confirmed (converted in the conversion window, or copied), or a video of the
// web video service, whose id is checked with the service first.
#include "editor/core/filepanel.h"
#include "editor/properties/propertypage.h"

#include "editor/core/videoidcheck.h"
#include "import/videoimport.h"
#include "model/entity.h"
#include "platform/ui.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

namespace props = bw::props;

namespace {

class BWVideoPropertyView : public BWPropertyViewController
{
public:
    explicit BWVideoPropertyView(props::Session &session)
        : BWPropertyViewController(session), m_video(std::static_pointer_cast<BWVideo>(session.entity())),
          m_isYouTube(m_video->isYouTube()), m_importedSource(m_video->videoFile()),
          m_importedConvert(m_video->convertEnable())
    {
        auto *form = new QFormLayout(this);
        m_fileInput = new QLineEdit(m_video->videoFile());
        m_fileInput->setObjectName(QStringLiteral("fileInput"));
        m_fileInput->setMinimumWidth(320);
        connect(m_fileInput, &QLineEdit::textEdited, this, [this](const QString &t) {
            m_video->setVideoFile(t);
            m_confirmation.forget(); // another id is checked again
        });
        if (m_isYouTube) {
            m_checkYouTubeButton = new QPushButton(tr("Check"));
            m_checkYouTubeButton->setObjectName(QStringLiteral("checkYouTubeButton"));
            m_checkYouTubeButton->setAutoDefault(false);
            connect(m_checkYouTubeButton, &QPushButton::clicked, this,
                    [this] { m_confirmation.checkOrStop(m_video->videoFile()); });
            form->addRow(tr("YouTube video &ID:"), buttonRow(m_fileInput, m_checkYouTubeButton));
            m_checkYouTubeProgress = checkingIndicator(QStringLiteral("checkYouTubeProgress"));
            form->addRow(QString(), m_checkYouTubeProgress);
            form->addRow(tr("YouTube data &key:"), webVideoKeyInput());
            connect(&m_confirmation, &props::VideoIdConfirmation::checkingChanged, this, [this](bool checking) {
                m_checkYouTubeButton->setText(checking ? tr("Stop Checking") : tr("Check"));
                m_checkYouTubeProgress->setVisible(checking);
                m_fileInput->setReadOnly(checking);
            });
            connect(&m_confirmation, &props::VideoIdConfirmation::closeRequested, this,
                    &BWPropertyViewController::okRequested);
        } else {
            auto *browse = new QToolButton;
            browse->setObjectName(QStringLiteral("selectFile"));
            connect(browse, &QToolButton::clicked, this, [this] { selectFile(); });
            form->addRow(tr("&Video file:"), fileRow(m_fileInput, browse));
        }
        addFlag(form, "autoPlay", tr("Play &automatically"), m_video->autoPlay(), &BWVideo::setAutoPlay);
        addFlag(form, "autoRepeat", tr("Play &again at the end"), m_video->autoRepeat(), &BWVideo::setAutoRepeat);
        addFlag(form, "showControl", tr("Show the &control bar"), m_video->showControl(), &BWVideo::setShowControl);
        if (!m_isYouTube)
            addFlag(form, "convertEnable", tr("Con&vert to MP4 (H.264 and AAC) when it is brought in"),
                    m_video->convertEnable(), &BWVideo::setConvertEnable);
    }
    QString getTitle() const override { return tr("Video Properties"); }
    void becomeFirstResponder() override { m_fileInput->setFocus(); }

    bool validateInput() override
    {
        if (!m_isYouTube) {
            if (!QFileInfo(m_video->videoFile()).isFile())
                return passes(
                    props::Problem{QStringLiteral("Please select a valid video file"), QStringLiteral("fileInput")});
            if (needsImport()) {
                // A file that cannot be played is refused at once, converted or not.
                BWVideoImport probe;
                probe.setSource(m_video->videoFile());
                if (!probe.problem().isEmpty())
                    return passes(props::Problem{QStringLiteral("Please select a valid video file"),
                                                 QStringLiteral("fileInput"), probe.problem()});
                importLocalFile();
            }
            return true;
        }
        return m_confirmation.confirmBeforeClosing(m_video->videoFile());
    }

private:
    template<class Setter>
    void addFlag(QFormLayout *form, const char *name, const QString &text, bool on, Setter set)
    {
        auto *box = new QCheckBox(text);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, [this, set](bool checked) { ((*m_video).*set)(checked); });
        form->addRow(QString(), box);
    }

    void selectFile()
    {
        const auto chosen = BWFilePanel::openVideoFiles();
        if (!chosen || *chosen == m_video->videoFile())
            return;
        m_video->setVideoFile(*chosen);
        m_fileInput->setText(*chosen);
    }

    // The file is brought in when it or the conversion choice changed since the page
    // opened or since the last import, or when its imported file is not there.
    bool needsImport() const
    {
        return m_video->videoFile() != m_importedSource || m_video->convertEnable() != m_importedConvert
               || !QFileInfo(m_video->importedPath()).isFile();
    }

    // Copied as it is (with its poster) or converted in the conversion window. The video
    // records the name the import settled on, which may be a free one ("1_<name>").
    void importLocalFile()
    {
        m_importedSource = m_video->videoFile();
        m_importedConvert = m_video->convertEnable();
        if (!m_video->convertEnable()) {
            BWVideoImport import;
            import.setSource(m_video->videoFile());
            import.setIsNeedConvert(false);
            import.setDest(m_video->pathForDest());
            if (!import.doImport())
                return;
            m_video->setImportedFile(import.dest());
            // The copy goes on on its own thread; the editor closes when it is done, or after a second.
            QDeadlineTimer deadline(1000);
            while (import.isRunning() && !deadline.hasExpired()) {
                QEventLoop().processEvents(QEventLoop::ExcludeUserInputEvents, 20);
                QThread::msleep(10);
            }
            return;
        }
        const BWProbedVideo probed = probeAndConvertVideo(this, m_video->videoFile());
        // Also after a failed or abandoned conversion: the name then holds no file, and
        // publishing says so rather than taking another video's file of that name. Without
        // a conversion nothing was brought in (no video could be read from the file).
        m_video->setImportedFile(probed.convertRan ? probed.convertedFile : QString());
    }

    BWVideoPtr m_video;
    bool m_isYouTube;
    QLineEdit *m_fileInput;
    QPushButton *m_checkYouTubeButton = nullptr;
    QProgressBar *m_checkYouTubeProgress = nullptr;
    props::VideoIdConfirmation m_confirmation;
    // The file and the conversion choice as last imported (or as the page found them).
    QString m_importedSource;
    bool m_importedConvert;
};

} // namespace

namespace bw::editor::pages {

BWPropertyViewController *video(props::Session &session)
{
    return new BWVideoPropertyView(session);
}

} // namespace bw::editor::pages

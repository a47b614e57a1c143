// Where the project keeps its book settings: the global copy in the branding's
// Application Support folder, the book's own copy in its folder, and the fall-backs
// to the bundle's "Default.bwcfg" and to built-in defaults.
//
// Who reads and writes which settings file ("global" is <Application Support>/<product>/
// project.config, "book" is <project folder>/project.config, user.cfg lies beside the
// global copy and belongs to BWGlobalConfig):
//
//   event                                     reads                     writes
//   ----------------------------------------  ------------------------  ---------------------
//   the project object is made (start, batch) global (with fall-backs)  -
//   a book is opened                          book (with fall-backs)    -
//   the book document is saved                -                         book
//   a book is closed                          - (the record stays)      -
//   the settings are saved: settings window,  -                         global, then book
//     issues library editor, publishing,                                (when the project
//     welcome view, FTP account window                                  has a folder)
//   export settings                           -                         the chosen file
//   import settings                           the chosen file           -
//   restore the defaults                      Default.bwcfg             - (user.cfg is reset,
//                                                                        the product folder
//                                                                        deleted)
//   a link or button is confirmed             -                         user.cfg
//   a new link or button is made              user.cfg, once per run    -
//   the FTP upload dialog closes              -                         user.cfg
//
// "With fall-backs": a file that is missing or not a settings archive is replaced by
// "Default.bwcfg", and that by a new record. In the store edition lastPublishPath is
// emptied after the reads at start and when a book is opened. Every read of a settings
// file posts "DpiChanged" two or three times, so the project then deletes its prepared
// viewer folder. No file is ever written with a password in it: the book password goes
// into the credential store under the written file's path, the FTP passwords as network
// logins (see platform/credentials.h).
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"

#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace {

const QString kSettingsFileName = QStringLiteral("project.config");
const QString kDefaultSettingsResource = QStringLiteral("Default.bwcfg");

} // namespace

QString BWProject::pathForConfig()
{
    return BWShare::applicationSupportFolder() + QLatin1Char('/') + kSettingsFileName;
}

bool BWProject::saveConfigWithFile(const QString &path, QString *error) const
{
    return m_config->writeToFile(path, error);
}

void BWProject::loadConfigWithFile(const QString &path)
{
    BWProjectConfigPtr config = BWProjectConfig::readFromFile(path);
    if (!config && !bw::Bundle::folder().isEmpty())
        config = BWProjectConfig::readFromFile(bw::Bundle::resourcePath(kDefaultSettingsResource));
    if (!config)
        config = std::make_shared<BWProjectConfig>();
    setConfig(std::move(config));
}

bool BWProject::saveConfig(QString *error) const
{
    QString why;
    bool saved = saveConfigWithFile(pathForConfig(), &why);
    if (!m_path.isEmpty() && !saveConfigWithFile(m_path + QLatin1Char('/') + kSettingsFileName, saved ? &why : nullptr))
        saved = false;
    if (!saved && error)
        *error = why;
    return saved;
}

bool BWProject::saveConfigOrAlert() const
{
    QString why;
    if (saveConfig(&why))
        return true;
    bw::log::write(QStringLiteral("save settings error: %1").arg(why));
    bw::ui::showAlert(QStringLiteral("The settings could not be saved."), why);
    return false;
}

void BWProject::loadConfig()
{
    loadConfigWithFile(pathForConfig());
}

void BWProject::setConfig(std::shared_ptr<BWProjectConfig> config)
{
    m_config = config ? std::move(config) : std::make_shared<BWProjectConfig>();
}

// Where the project keeps its book settings: the global copy in the branding's
// Application Support folder, the book's own copy in its folder, and the fall-backs
// to the bundle's "Default.bwcfg" and to built-in defaults.
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"

#include "platform/bundle.h"

namespace {

const QString kSettingsFileName = QStringLiteral("project.config");
const QString kDefaultSettingsResource = QStringLiteral("Default.bwcfg");

} // namespace

QString BWProject::pathForConfig()
{
    return BWShare::applicationSupportFolder() + QLatin1Char('/') + kSettingsFileName;
}

bool BWProject::saveConfigWithFile(const QString &path) const
{
    return m_config->writeToFile(path);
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

void BWProject::saveConfig() const
{
    saveConfigWithFile(pathForConfig());
    if (!m_path.isEmpty())
        saveConfigWithFile(m_path + QLatin1Char('/') + kSettingsFileName);
}

void BWProject::loadConfig()
{
    loadConfigWithFile(pathForConfig());
}

void BWProject::setConfig(std::shared_ptr<BWProjectConfig> config)
{
    m_config = config ? std::move(config) : std::make_shared<BWProjectConfig>();
}

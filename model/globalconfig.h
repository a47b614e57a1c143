#pragma once
// The application-wide settings: what the user chose last, carried over to new
// objects in any book. The look, text and action of the last confirmed link, the
// action of the last confirmed button, the address, browser target and page number
// last given to those actions, and the remembered FTP accounts.
//
// One instance per run, kept in "user.cfg" in the branding's folder under the user's
// Application Support folder, beside the global copy of the book settings. The file
// is a binary keyed archive with the instance under the root key "root". Changes live
// in memory until save().
//
// Main thread only.

#include "model/ftphost.h"

#include "platform/archive/coding.h"
#include "platform/color.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BWGlobalConfig;
using BWGlobalConfigPtr = std::shared_ptr<BWGlobalConfig>;

class BWGlobalConfig : public bw::archive::Coding
{
public:
    // A new instance: the link look (both colours and both opacities) copied from the
    // current project's book settings, left at none and 0 without a current project;
    // an empty link text, web-link actions for new links and buttons, "http://" and
    // "_blank" for a new web-link action, page 0 for a new go-to-page action, no FTP
    // accounts.
    BWGlobalConfig();

    // "<Application Support>/<product>/user.cfg"; the folder is made when missing.
    static QString pathForConfig();
    // The instance of this run. The first call (and the first after reset()) reads
    // user.cfg; when it is missing or cannot be read, a new instance takes its place.
    static BWGlobalConfigPtr getInstance();
    // Deletes user.cfg and the web video key and drops the instance: the next getInstance() makes a new one
    // from the book settings in force at that moment.
    static void reset();
    // Writes the instance to user.cfg, through a temporary file, replacing the file.
    // The FTP accounts' passwords and the web video key go into the credential store, not
    // into the file.
    // False, with the system's reason in *error (when given) and the file as it was, when
    // it could not be written.
    bool save(QString *error = nullptr) const;

    // Look of a new link
    float defaultRollOverOpacity() const { return m_defaultRollOverOpacity; }
    void setDefaultRollOverOpacity(float opacity) { m_defaultRollOverOpacity = opacity; }
    float defaultRollOutOpacity() const { return m_defaultRollOutOpacity; }
    void setDefaultRollOutOpacity(float opacity) { m_defaultRollOutOpacity = opacity; }
    std::optional<bw::Color> defaultRollOverColor() const { return m_defaultRollOverColor; }
    void setDefaultRollOverColor(const std::optional<bw::Color> &color) { m_defaultRollOverColor = color; }
    std::optional<bw::Color> defaultRollOutColor() const { return m_defaultRollOutColor; }
    void setDefaultRollOutColor(const std::optional<bw::Color> &color) { m_defaultRollOutColor = color; }
    QString defaultLinkText() const { return m_defaultLinkText; }
    void setDefaultLinkText(const QString &text) { m_defaultLinkText = text; }

    // Class names of the actions of a new link and a new button ("BWWeblinkAction" ...).
    // A name that is no action class leaves the new object's own action in place.
    QString defaultLinkAction() const { return m_defaultLinkAction; }
    void setDefaultLinkAction(const QString &className) { m_defaultLinkAction = className; }
    QString defaultButtonAction() const { return m_defaultButtonAction; }
    void setDefaultButtonAction(const QString &className) { m_defaultButtonAction = className; }

    // What a new web-link action and a new go-to-page action start with
    QString defaultWeblinkURL() const { return m_defaultWeblinkURL; }
    void setDefaultWeblinkURL(const QString &url) { m_defaultWeblinkURL = url; }
    QString defaultWeblinkTarget() const { return m_defaultWeblinkTarget; }
    void setDefaultWeblinkTarget(const QString &target) { m_defaultWeblinkTarget = target; }
    int defaultGotoPageNumber() const { return m_defaultGotoPageNumber; }
    void setDefaultGotoPageNumber(int number) { m_defaultGotoPageNumber = number; }

    // The user's key for the web video service's data interface, which the check of a
    // web video id needs; "" when none is set. Kept in the credential store (service
    // "web video key", account the path of user.cfg), never in the file: read from there
    // when first asked for, written there by save().
    QString webVideoKey() const;
    void setWebVideoKey(const QString &key) { m_webVideoKey = key.trimmed(); }

    // The remembered FTP accounts, shared by all books; held as handed over.
    std::vector<BWFTPHostPtr> &ftpHosts() { return m_ftpHosts; }
    const std::vector<BWFTPHostPtr> &ftpHosts() const { return m_ftpHosts; }
    void setFtpHosts(std::vector<BWFTPHostPtr> hosts) { m_ftpHosts = std::move(hosts); }

    QString archiveClassName() const override { return QStringLiteral("BWGlobalConfig"); }
    // Writes every key in field order: the opacities as plain floats, the colours as
    // colour objects, the texts as strings (nil for none), the page number as a plain
    // integer and the accounts as a list.
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    // Reads every key without the new instance's values: a missing colour or text is
    // none, a missing number 0, missing accounts an empty list.
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;
    // Registers this class and the accounts nested in it.
    static void registerArchiveClasses(bw::archive::ClassRegistry &registry);

    // The bytes of a user.cfg holding this instance.
    QByteArray archiveData() const;
    // The instance such bytes hold; nullptr when they are not a user.cfg.
    static BWGlobalConfigPtr fromArchiveData(const QByteArray &data);

private:
    struct Blank
    {};
    // A record with no values at all: the start of reading one from a file.
    explicit BWGlobalConfig(Blank) {}

    float m_defaultRollOverOpacity = 0.0f;
    float m_defaultRollOutOpacity = 0.0f;
    std::optional<bw::Color> m_defaultRollOverColor;
    std::optional<bw::Color> m_defaultRollOutColor;
    QString m_defaultLinkText;
    QString m_defaultLinkAction;
    QString m_defaultButtonAction;
    QString m_defaultWeblinkURL;
    QString m_defaultWeblinkTarget;
    int m_defaultGotoPageNumber = 0;
    std::vector<BWFTPHostPtr> m_ftpHosts;
    mutable std::optional<QString> m_webVideoKey; // not yet read from the credential store
};

/*
 * Filters addresses by their scheme and passes the accepted ones to the current ui, either for a
 * page that asks directly or from the short-lived page itself.
 */
#include "browserhandoff.h"

#include "platform/log.h"
#include "platform/ui.h"

bool BWBrowserHandoffPage::mayLeaveForBrowser(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
               || scheme == QLatin1String("mailto"));
}

bool BWBrowserHandoffPage::handToBrowser(const QUrl &url, const QString &asker)
{
    if (!mayLeaveForBrowser(url)) {
        bw::log::write(QStringLiteral("%1: not opened: %2").arg(asker, url.toString()));
        return false;
    }
    bw::ui::current().openUrl(url.toString());
    return true;
}

bool BWBrowserHandoffPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool)
{
    // deleteLater() waits for the event loop, so another request can still arrive; the flag keeps
    // it from opening a second address.
    if (!m_handled) {
        m_handled = true;
        handToBrowser(url, m_asker);
        deleteLater();
    }
    return false;
}

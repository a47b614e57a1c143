// The new-book dialog's choices: the default folder, the folder panel, and the
// check before the dialog closes.
#include "editor/core/nameformatter.h"
#include "editor/core/requests.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QFileInfo>

BWNewDocument::BWNewDocument() : path(bw::paths::documentsFolderPath(QStringLiteral("Bramwick")))
{}

QString BWNewDocument::bookFolder() const
{
    return QStringLiteral("%1/%2").arg(path, bookName);
}

bool BWNewDocument::selectPath()
{
    bw::ui::OpenPanelOptions options;
    options.chooseFiles = false;
    options.chooseFolders = true;
    options.folder = path;
    const auto chosen = bw::ui::current().runOpenPanel(options);
    if (!chosen || chosen->isEmpty())
        return false;
    path = chosen->first();
    return true;
}

bool BWNewDocument::ok()
{
    // Without a plain name the book's folder would be the chosen folder itself (or one
    // outside it): such a name is refused before anything is asked.
    if (bookName.trimmed().isEmpty()) {
        bw::ui::showAlert(QStringLiteral("Please enter a name for the book."));
        return false;
    }
    if (!BWAscStringFormatter::isValidName(bookName)) {
        bw::ui::showAlert(
            QStringLiteral("The name of a book may hold only the letters A to Z, digits, spaces, \"-\" and \"_\"."));
        return false;
    }
    if (QFileInfo::exists(bookFolder())) {
        bw::ui::Alert alert;
        alert.messageText = QStringLiteral("The book is exist, do you want overwrite it?");
        alert.defaultButton = QStringLiteral("OK");
        alert.alternateButton = QStringLiteral("Cancel");
        if (bw::ui::current().runAlert(alert) != bw::ui::AlertDefault)
            return false;
    }
    retCode = 1;
    return true;
}

#include "widgetsui.h"

#include "model/share.h"
#include "platform/desktopentry.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

QWidget *BWWidgetsUi::parentWindow() const
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (m_parent)
        return m_parent;
    return QApplication::activeWindow();
}

int BWWidgetsUi::runAlert(const bw::ui::Alert &alert)
{
    QMessageBox box(parentWindow());
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(BWShare::productName());
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    QPushButton *defaultButton = box.addButton(
        alert.defaultButton.isEmpty() ? QStringLiteral("OK") : alert.defaultButton, QMessageBox::AcceptRole);
    QPushButton *alternate =
        alert.alternateButton.isEmpty() ? nullptr : box.addButton(alert.alternateButton, QMessageBox::RejectRole);
    QPushButton *other =
        alert.otherButton.isEmpty() ? nullptr : box.addButton(alert.otherButton, QMessageBox::DestructiveRole);
    box.setDefaultButton(defaultButton);
    // Escape picks the alternate button when there is one (usually "Cancel"), else the default one.
    box.setEscapeButton(alternate ? static_cast<QAbstractButton *>(alternate) : defaultButton);
    box.exec();
    const QAbstractButton *clicked = box.clickedButton();
    if (clicked && clicked == other)
        return bw::ui::AlertOther;
    if (clicked && clicked == alternate)
        return bw::ui::AlertAlternate;
    return bw::ui::AlertDefault;
}

int BWWidgetsUi::runModal(bw::ui::ModalWindow &window)
{
    return window.exec();
}

QString BWWidgetsUi::nameFilter(const QStringList &extensions)
{
    if (extensions.isEmpty())
        return {};
    QStringList patterns;
    for (const QString &ext : extensions) {
        patterns << QStringLiteral("*.") + ext.toLower();
        if (ext.toUpper() != ext.toLower())
            patterns << QStringLiteral("*.") + ext.toUpper();
    }
    return QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

std::optional<QStringList> BWWidgetsUi::runOpenPanel(const bw::ui::OpenPanelOptions &options)
{
    QFileDialog dialog(parentWindow(), options.title, options.folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (options.chooseFolders && !options.chooseFiles)
        dialog.setFileMode(QFileDialog::Directory);
    else
        dialog.setFileMode(options.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (const QString filter = nameFilter(options.allowedExtensions); !filter.isEmpty())
        dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QStringList paths;
    for (const QString &path : dialog.selectedFiles())
        paths << QFileInfo(path).absoluteFilePath();
    return paths;
}

namespace {

// A save panel that takes a package (a folder whose name ends in one of the offered
// extensions, a saved book) as the file chosen, rather than opening it: choosing an
// existing book brings the program's own question whether to overwrite it.
class PackageSaveDialog : public QFileDialog
{
public:
    PackageSaveDialog(QWidget *parent, const QString &title, const QString &folder, const QStringList &packages)
        : QFileDialog(parent, title, folder), m_packages(packages)
    {}

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo chosen(files.first());
            if (chosen.isDir() && !chosen.isSymLink() && m_packages.contains(chosen.suffix(), Qt::CaseInsensitive)) {
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QStringList m_packages;
};

} // namespace

std::optional<QString> BWWidgetsUi::runSavePanel(const bw::ui::SavePanelOptions &options)
{
    PackageSaveDialog dialog(parentWindow(), options.title, options.folder, options.allowedExtensions);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The panel of our own, where a package is taken as the file chosen.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The program itself asks before anything is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    if (const QString filter = nameFilter(options.allowedExtensions); !filter.isEmpty()) {
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(options.allowedExtensions.first());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

std::optional<QColor> BWWidgetsUi::runColorPanel(const QColor &initial)
{
    // The opacity the user picks is kept.
    const QColor color = QColorDialog::getColor(initial, parentWindow(), QString(), QColorDialog::ShowAlphaChannel);
    if (!color.isValid())
        return std::nullopt;
    return color;
}

void BWWidgetsUi::openUrl(const QString &urlOrPath)
{
    const QUrl url = QFileInfo(urlOrPath).isAbsolute() ? QUrl::fromLocalFile(urlOrPath) : QUrl(urlOrPath);
    // A web page on disk (the manual, a published book) is for the web browser, not for
    // whatever program the desktop gives HTML files to; that one only where no browser is set.
    const QString suffix = QFileInfo(url.path()).suffix().toLower();
    if (url.isLocalFile() && (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        && bw::desktop::openInBrowser(url.toString()))
        return;
    QDesktopServices::openUrl(url);
}

BWWidgetsUi &BWWidgetsUi::install()
{
    static BWWidgetsUi *ui = new BWWidgetsUi; // lives as long as the program
    bw::ui::setCurrent(ui);
    return *ui;
}

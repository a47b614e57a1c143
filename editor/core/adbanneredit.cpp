#include "adbanneredit.h"

#include "editor/core/filepanel.h"
#include "platform/ui.h"

BWAdBannerEdit::BWAdBannerEdit() : m_banner(std::make_shared<BWAdBanner>()) {}

bool BWAdBannerEdit::selectImage()
{
    bw::ui::OpenPanelOptions options;
    options.allowedExtensions = BWFilePanel::pictureTypes();
    const auto chosen = bw::ui::current().runOpenPanel(options);
    if (!chosen || chosen->isEmpty())
        return false;
    m_banner->setImageFile(chosen->first());
    return true;
}

bool BWAdBannerEdit::ok()
{
    if (m_banner->imageFile().isEmpty()) {
        bw::ui::showAlert(QStringLiteral("please select image file."));
        return false;
    }
    m_retCode = 1;
    return true;
}

/*
 * Holds one banner under edit: a chosen picture goes straight into it, and ok() sets the return
 * code only once the banner has a picture.
 */
#include "adbanneredit.h"

#include "editor/core/filepanel.h"
#include "platform/ui.h"

BWAdBannerEdit::BWAdBannerEdit() : m_banner(std::make_shared<BWAdBanner>())
{}

bool BWAdBannerEdit::selectImage()
{
    const auto chosen = BWFilePanel::chooseFile(BWFilePanel::pictureTypes());
    if (!chosen)
        return false;
    m_banner->setImageFile(*chosen);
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

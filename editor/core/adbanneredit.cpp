#include "adbanneredit.h"

#include "platform/ui.h"

BWAdBannerEdit::BWAdBannerEdit() : m_banner(std::make_shared<BWAdBanner>()) {}

QStringList BWAdBannerEdit::pictureExtensions()
{
    return {QStringLiteral("bmp"), QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("gif"),
            QStringLiteral("png"), QStringLiteral("swf")};
}

bool BWAdBannerEdit::selectImage()
{
    bw::ui::OpenPanelOptions options;
    options.allowedExtensions = pictureExtensions();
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

#pragma once
// The editor of one advertising picture of the top or right bar: its picture file,
// the address it opens and its seconds in the slide show. Fields change the banner
// at once; OK needs a picture. A modal request, so tests script it.

#include "editor/core/requests.h"
#include "model/issues.h"

class BWAdBannerEdit : public BWDialogRequest<BWAdBannerEdit>
{
public:
    // A new banner: no picture, no address, 5 seconds; retCode 0.
    BWAdBannerEdit();
    QString windowName() const override { return QStringLiteral("BWAdBannerEdit"); }

    BWAdBannerPtr banner() const { return m_banner; }
    // Edits that banner in place from now on.
    void setBanner(BWAdBannerPtr banner) { m_banner = std::move(banner); }

    // 0 until OK succeeded, then 1.
    int retCode() const { return m_retCode; }

    // Asks for one picture file (BMP, JPEG, GIF, PNG, SWF); on OK it becomes the
    // banner's picture (copied only when the book is published). False when cancelled.
    bool selectImage();
    // With a picture: retCode 1, true (the window closes). Without: the alert
    // "please select image file." and false (the window stays).
    bool ok();

private:
    BWAdBannerPtr m_banner;
    int m_retCode = 0;
};

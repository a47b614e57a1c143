#pragma once

#include "publishing/export.h"

#include "model/records.h"

class QXmlStreamWriter;

// Writes data/videos.xml and copies the local videos' prepared files.
class BWFlashVideoExport : public BWExport
{
    Q_OBJECT
public:
    explicit BWFlashVideoExport(BWProject *project) : BWExport(project, 1) {}
    bool doExport() override;
    void sourceFiles(std::vector<BWSourceFile> &files) const override;
    // Appends the video's element when it is placed; false when its file cannot be copied.
    bool writeVideo(QXmlStreamWriter &xml, const BWVideo &video);
};

// Writes data/sounds.xml (background, page-flip and click sounds, the pages' sounds)
// and copies the sound files.
class BWFlashAudioExport : public BWExport
{
    Q_OBJECT
public:
    explicit BWFlashAudioExport(BWProject *project) : BWExport(project, 1) {}
    bool doExport() override;
    void sourceFiles(std::vector<BWSourceFile> &files) const override;
    void writeConfig(QXmlStreamWriter &xml) const;
    void writeAudio(QXmlStreamWriter &xml, const BWAudio &audio) const;
};

// Writes data/slideshow.xml and copies the galleries' pictures.
class BWFlashGalleryExport : public BWExport
{
    Q_OBJECT
public:
    explicit BWFlashGalleryExport(BWProject *project) : BWExport(project, 1) {}
    bool doExport() override;
    void sourceFiles(std::vector<BWSourceFile> &files) const override;
    void writeGallery(QXmlStreamWriter &xml, const BWGallery &gallery) const;
};

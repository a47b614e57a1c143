#pragma once

#include "publishing/export.h"

#include "platform/files.h"

// Makes sure the project folder exists and holds the prepared viewer folder
// "<project>/template", copied from the bundle's template when missing.
class BWFlashInitExport : public BWExport
{
    Q_OBJECT
public:
    explicit BWFlashInitExport(BWProject *project) : BWExport(project, 1) {}
    bool doExport() override;

    // Copies a folder as a whole (links stay links, executable bits stay) into a new folder that does
    // not exist yet; the copy appears only once it is complete. False with *error.
    // early (when given) holds files of from copied before (see bw::files::copyFolder); how
    // says how the other files are made.
    static bool copyFolder(const QString &from, const QString &to, QString *error,
                           bw::files::EarlyCopies *early = nullptr,
                           bw::files::FileCopies how = bw::files::FileCopies::Separate);
};

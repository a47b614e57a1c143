#pragma once
// A book in the editor for the tests: the project made current, the controller over
// it, and page files made on the spot.

#include "editor/core/editorcontroller.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/ui.h"

#include "support/testenv.h"

#include <memory>

namespace bw::test {

struct EditorBook
{
    std::shared_ptr<BWProject> project;
    BWEditorController editor;

    EditorBook() : project(std::make_shared<BWProject>())
    {
        BWShare::setProject(project);
        editor.setProject(project);
    }
    ~EditorBook()
    {
        if (BWShare::project() == project)
            BWShare::setProject(nullptr);
    }

    // Adds that many picture pages (portrait, 300 x 400 pixels).
    void addPictures(int count)
    {
        const QString png = makeTempFolder(QStringLiteral("pages")) + QStringLiteral("/page.png");
        makePicture(png, QSize(300, 400), Qt::yellow);
        for (int i = 0; i < count; ++i)
            project->addImage(png);
        editor.updateEntitys();
    }
    int pageCount() const { return int(project->pages().size()); }
};

} // namespace bw::test

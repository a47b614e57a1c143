#pragma once
// What the video import tests share: a current project in a fresh folder, and waiting
// for work that ends on the main thread.

#include "model/project.h"
#include "model/share.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <memory>

namespace bw::test {

// Runs the event loop until the condition holds or the time is up; answers the condition.
template<class Condition>
bool waitFor(Condition condition, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

// A new project at "<fresh folder>/Book", made the current one.
inline std::shared_ptr<BWProject> makeCurrentProject(const QString &hint)
{
    auto project = std::make_shared<BWProject>();
    project->setPath(makeTempFolder(hint) + QStringLiteral("/Book"));
    BWShare::setProject(project);
    return project;
}

} // namespace bw::test

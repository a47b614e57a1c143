/*
 * Routes requests for alerts, windows and panels to one process-wide interface, held in an atomic
 * pointer that setCurrent() and CurrentScope change. When the pointer is null, a headless object
 * answers instead. The scripted interface keeps one queue of planned answers and one record list
 * per kind of request, with a mutex guarding them all. Plans are queued first, requests then use
 * them up in order, and the records can be read back afterwards.
 */
#include "platform/ui.h"

#include "platform/log.h"

#include <atomic>
#include <utility>

namespace bw::ui {

namespace {

// Stands in when no front end is installed: nobody can answer, so every request takes the harmless way out.
class HeadlessUi final : public UserInterface
{
public:
    int runAlert(const Alert &alert) override
    {
        log::write(alert.messageText);
        if (!alert.informativeText.isEmpty())
            log::write(alert.informativeText);
        return AlertDefault;
    }
    int runModal(ModalWindow &) override { return 0; }
    std::optional<QStringList> runOpenPanel(const OpenPanelOptions &) override { return std::nullopt; }
    std::optional<QString> runSavePanel(const SavePanelOptions &) override { return std::nullopt; }
    std::optional<QColor> runColorPanel(const QColor &) override { return std::nullopt; }
    void openUrl(const QString &urlOrPath) override { log::write(QStringLiteral("Not opened: ") + urlOrPath); }
};

HeadlessUi &headless()
{
    static HeadlessUi *ui = new HeadlessUi; // outlives every static that might still show an alert
    return *ui;
}

// Not owning: whoever installs an interface keeps it alive. Null stands for the headless one, and
// the constant initial value makes it usable while other statics are still being built.
std::atomic<UserInterface *> g_current{nullptr};

// An empty queue gives nullopt. For panels T is itself an optional, so the outer level says
// whether a plan existed and the inner one whether it was a planned cancel.
template<typename T>
std::optional<T> takeFront(std::deque<T> &queue)
{
    if (queue.empty())
        return std::nullopt;
    std::optional<T> front(std::move(queue.front()));
    queue.pop_front();
    return front;
}

} // namespace

ModalWindow::~ModalWindow() = default;

UserInterface::~UserInterface()
{
    // Clears the pointer if it still names this object and leaves another installed interface
    // alone. The exchange overwrites its first argument on a mismatch, hence the local copy.
    UserInterface *self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

UserInterface &current()
{
    UserInterface *ui = g_current.load();
    return ui ? *ui : headless();
}

void setCurrent(UserInterface *ui)
{
    // Storing the headless object as null keeps a single form for "nothing installed", so
    // setCurrent(&current()) changes nothing in that state.
    g_current.store(ui == &headless() ? nullptr : ui);
}

CurrentScope::CurrentScope(UserInterface &ui) : m_previous(g_current.exchange(&ui))
{}

// Puts back the saved pointer whatever is current now, so nested scopes must end in reverse order
// and the earlier interface must still be alive.
CurrentScope::~CurrentScope()
{
    g_current.store(m_previous);
}

int showAlert(const QString &message, const QString &informative)
{
    Alert alert;
    alert.messageText = message;
    alert.informativeText = informative;
    return current().runAlert(alert);
}

void ScriptedUi::planAlert(int answer)
{
    std::lock_guard lock(m_mutex);
    m_alertPlans.push_back(answer);
}

void ScriptedUi::planModal(int answer, BeforeModal before)
{
    std::lock_guard lock(m_mutex);
    m_modalPlans.push_back({answer, std::move(before)});
}

void ScriptedUi::planOpen(std::optional<QStringList> paths)
{
    std::lock_guard lock(m_mutex);
    m_openPlans.push_back(std::move(paths));
}

void ScriptedUi::planSave(std::optional<QString> path)
{
    std::lock_guard lock(m_mutex);
    m_savePlans.push_back(std::move(path));
}

void ScriptedUi::planColor(std::optional<QColor> color)
{
    std::lock_guard lock(m_mutex);
    m_colorPlans.push_back(std::move(color));
}

QList<Alert> ScriptedUi::alerts() const
{
    std::lock_guard lock(m_mutex);
    return m_alerts;
}

QStringList ScriptedUi::modalWindows() const
{
    std::lock_guard lock(m_mutex);
    return m_modalWindows;
}

QList<OpenPanelOptions> ScriptedUi::openPanels() const
{
    std::lock_guard lock(m_mutex);
    return m_openPanels;
}

QList<SavePanelOptions> ScriptedUi::savePanels() const
{
    std::lock_guard lock(m_mutex);
    return m_savePanels;
}

QList<QColor> ScriptedUi::colorPanels() const
{
    std::lock_guard lock(m_mutex);
    return m_colorPanels;
}

QStringList ScriptedUi::openedUrls() const
{
    std::lock_guard lock(m_mutex);
    return m_openedUrls;
}

// Looks at leftover plans; a request that arrived without a plan got the default answer and does
// not show up here.
bool ScriptedUi::allPlansUsed() const
{
    std::lock_guard lock(m_mutex);
    return m_alertPlans.empty() && m_modalPlans.empty() && m_openPlans.empty() && m_savePlans.empty()
           && m_colorPlans.empty();
}

int ScriptedUi::runAlert(const Alert &alert)
{
    std::lock_guard lock(m_mutex);
    m_alerts.append(alert);
    // With 0 and -1 planned, three alerts answer 0, -1 and then the default 1.
    return takeFront(m_alertPlans).value_or(AlertDefault);
}

int ScriptedUi::runModal(ModalWindow &window)
{
    ModalPlan plan;
    {
        // windowName() runs under this lock, which is not recursive, so it must not call back into
        // this object. The plan leaves the queue before its hook runs: with answers 1 and 0
        // planned, a window opened by the first hook gets 0 and the outer one still answers 1.
        std::lock_guard lock(m_mutex);
        m_modalWindows.append(window.windowName());
        plan = takeFront(m_modalPlans).value_or(ModalPlan{});
    }
    // Outside the lock: the hook may well run alerts or panels of its own.
    if (plan.before)
        plan.before(window);
    // The window's own exec() is not called; the hook is the place to act on the window.
    return plan.answer;
}

std::optional<QStringList> ScriptedUi::runOpenPanel(const OpenPanelOptions &options)
{
    std::lock_guard lock(m_mutex);
    m_openPanels.append(options);
    // Flattens the two levels: no plan and a planned cancel both come out as nullopt.
    return takeFront(m_openPlans).value_or(std::nullopt);
}

std::optional<QString> ScriptedUi::runSavePanel(const SavePanelOptions &options)
{
    std::lock_guard lock(m_mutex);
    m_savePanels.append(options);
    return takeFront(m_savePlans).value_or(std::nullopt);
}

std::optional<QColor> ScriptedUi::runColorPanel(const QColor &initial)
{
    std::lock_guard lock(m_mutex);
    m_colorPanels.append(initial);
    return takeFront(m_colorPlans).value_or(std::nullopt);
}

void ScriptedUi::openUrl(const QString &urlOrPath)
{
    std::lock_guard lock(m_mutex);
    m_openedUrls.append(urlOrPath);
}

} // namespace bw::ui

#pragma once
// What the rest of the program asks of the user interface: alerts, modal
// windows, file panels, the colour panel and opening links. The program talks
// to current(); the widgets front end installs itself there, tests install a
// ScriptedUi, and without either a headless stand-in answers.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace bw::ui {

// Answers of runAlert().
enum AlertAnswer : int { AlertOther = -1, AlertAlternate = 0, AlertDefault = 1 };

struct Alert
{
    QString messageText;
    QString informativeText;
    QString defaultButton = QStringLiteral("OK");
    QString alternateButton; // empty: no such button
    QString otherButton;     // empty: no such button
};

// A window run modally; it answers 1 when done/OK and 0 when cancelled.
class ModalWindow
{
public:
    virtual ~ModalWindow();
    // Promises a stable name by which scripts and logs recognise the window.
    virtual QString windowName() const = 0;
    // Promises to show the window until the user closes it, answering 1 (done) or 0 (cancelled).
    virtual int exec() = 0;
};

struct OpenPanelOptions
{
    QString title;
    QStringList allowedExtensions; // without dots; empty: any file
    bool chooseFiles = true;
    bool chooseFolders = false;
    bool multipleSelection = false;
    QString folder; // where the panel starts
};

struct SavePanelOptions
{
    QString title;
    QString folder;
    QString fileName;
    QStringList allowedExtensions;
};

class UserInterface
{
public:
    // Promises that, if this interface is current(), current() falls back to the headless one.
    virtual ~UserInterface();
    // Promises 1 for the default button, 0 for the alternate one, -1 for the other one.
    virtual int runAlert(const Alert &alert) = 0;
    // Promises the window's answer: 1 done, 0 cancelled.
    virtual int runModal(ModalWindow &window) = 0;
    // Promises the chosen absolute paths, nullopt when cancelled.
    virtual std::optional<QStringList> runOpenPanel(const OpenPanelOptions &options) = 0;
    // Promises the chosen absolute path, nullopt when cancelled.
    virtual std::optional<QString> runSavePanel(const SavePanelOptions &options) = 0;
    // Promises the chosen colour, nullopt when cancelled.
    virtual std::optional<QColor> runColorPanel(const QColor &initial) = 0;
    // Promises to hand a URL or a local path to the desktop for opening.
    virtual void openUrl(const QString &urlOrPath) = 0;
};

// The shared form of a window whose widget the front end supplies: exec() hands the window to
// the presenter of its kind, and a kind without a presenter answers 0 (cancelled).
template<class Window>
class PresentedWindow : public ModalWindow
{
public:
    using Presenter = std::function<int(Window &)>;
    // Promises the presenter of this kind (empty until the windows layer sets it).
    static Presenter &presenter()
    {
        static Presenter p;
        return p;
    }
    int exec() override
    {
        const Presenter &p = presenter();
        return p ? p(static_cast<Window &>(*this)) : 0;
    }
};

// Promises the interface in use: the one last given to setCurrent(), else the headless one.
UserInterface &current();

// Promises that current() answers ui from now on; nullptr restores the headless interface, which logs each
// alert's texts, answers 1 to alerts and 0 to modal windows, and cancels panels.
void setCurrent(UserInterface *ui);

// Makes an interface current for its lifetime, then restores the one that was current before.
class CurrentScope
{
public:
    // Promises that ui is current() until this scope ends.
    explicit CurrentScope(UserInterface &ui);
    // Promises that the interface current before this scope is current again.
    ~CurrentScope();
    CurrentScope(const CurrentScope &) = delete;
    CurrentScope &operator=(const CurrentScope &) = delete;

private:
    UserInterface *m_previous;
};

// Promises to run a one-button "OK" alert through current() and answer its result.
int showAlert(const QString &message, const QString &informative = {});

// An interface that answers from planned answers, in order per kind, and records every request.
// When nothing is planned it answers 1 to alerts and 0 to modal windows, and cancels panels.
class ScriptedUi : public UserInterface
{
public:
    using BeforeModal = std::function<void(ModalWindow &)>;

    // Promises that the next unanswered alert answers answer.
    void planAlert(int answer);
    // Promises that the next modal window answers answer, after before (when given) has been called with it.
    void planModal(int answer, BeforeModal before = {});
    // Promises that the next open panel answers paths (nullopt: cancelled).
    void planOpen(std::optional<QStringList> paths);
    // Promises that the next save panel answers path (nullopt: cancelled).
    void planSave(std::optional<QString> path);
    // Promises that the next colour panel answers color (nullopt: cancelled).
    void planColor(std::optional<QColor> color);

    // Promises the alerts run so far, oldest first.
    QList<Alert> alerts() const;
    // Promises the names of the modal windows run so far, oldest first.
    QStringList modalWindows() const;
    // Promises the options of the open panels run so far, oldest first.
    QList<OpenPanelOptions> openPanels() const;
    // Promises the options of the save panels run so far, oldest first.
    QList<SavePanelOptions> savePanels() const;
    // Promises the initial colours of the colour panels run so far, oldest first.
    QList<QColor> colorPanels() const;
    // Promises the URLs and paths handed to openUrl() so far, oldest first.
    QStringList openedUrls() const;
    // Promises whether every planned answer has been used.
    bool allPlansUsed() const;

    int runAlert(const Alert &alert) override;
    int runModal(ModalWindow &window) override;
    std::optional<QStringList> runOpenPanel(const OpenPanelOptions &options) override;
    std::optional<QString> runSavePanel(const SavePanelOptions &options) override;
    std::optional<QColor> runColorPanel(const QColor &initial) override;
    void openUrl(const QString &urlOrPath) override;

private:
    struct ModalPlan
    {
        int answer = 0;
        BeforeModal before;
    };

    mutable std::mutex m_mutex;
    std::deque<int> m_alertPlans;
    std::deque<ModalPlan> m_modalPlans;
    std::deque<std::optional<QStringList>> m_openPlans;
    std::deque<std::optional<QString>> m_savePlans;
    std::deque<std::optional<QColor>> m_colorPlans;
    QList<Alert> m_alerts;
    QStringList m_modalWindows;
    QList<OpenPanelOptions> m_openPanels;
    QList<SavePanelOptions> m_savePanels;
    QList<QColor> m_colorPanels;
    QStringList m_openedUrls;
};

} // namespace bw::ui

#pragma once
// The dialogs the editor's commands run, as requests that carry what the dialog
// shows and what the user chose. A request is a modal window of the platform ui:
// the commands run it through bw::ui::current().runModal(), so tests script the
// answer and the fields; the windows layer gives each kind its presenter, which
// builds the real dialog over the request and answers 1 (done) or 0 (cancelled).

#include "model/records.h"
#include "platform/ui.h"

#include <QString>

#include <functional>

class BWEditorController;

// The shared form of every request: exec() hands the request to the presenter of
// its kind; a kind without a presenter answers 0 (cancelled), so nothing changes.
template<class Request>
using BWDialogRequest = bw::ui::PresentedWindow<Request>;

// The modal editor of one page object: its property page and, when enabled, its action.
class BWPropertyEditor : public BWDialogRequest<BWPropertyEditor>
{
public:
    QString windowName() const override { return QStringLiteral("BWPropertyEditor"); }
    BWEntityPtr entity;
    bool showOKButton = false;
    bool enableAction = true;
};

// The page, repeat and control-bar choice for a sound added to a two-page spread.
class BWAddAudio : public BWDialogRequest<BWAddAudio>
{
public:
    QString windowName() const override { return QStringLiteral("BWAddAudio"); }
    // The pages the sound plays on, as the dialog's buttons number them.
    enum PageDefine : int { LeftPage = 0, RightPage = 1, BothPages = 2 };
    int pageDefine = LeftPage;
    bool repeat = false;
    bool controlBar = false;
};

// The PDF that replaces the book's PDF, and whether its links and contents come along.
class BWSwitchPDF : public BWDialogRequest<BWSwitchPDF>
{
public:
    QString windowName() const override { return QStringLiteral("BWSwitchPDF"); }
    QString file;
    bool importLinks = false;   // the PDF's links replace the book's links
    bool importContent = false; // the PDF's outline replaces the book's contents
    int ret = 0;

    // Asks for the PDF: file is the chosen one, empty when cancelled.
    bool selectFile();
};

// The settings window of the open book.
class BWSettingWindow : public BWDialogRequest<BWSettingWindow>
{
public:
    QString windowName() const override { return QStringLiteral("BWSettingWindow"); }
    BWProject *project = nullptr;
};

// The issues-library editor of the open book.
class BWArchiveLibraryEditor : public BWDialogRequest<BWArchiveLibraryEditor>
{
public:
    QString windowName() const override { return QStringLiteral("BWArchiveLibraryEditor"); }
    BWProject *project = nullptr;
};

// The about window: its texts, set at creation from the branding and the bundle.
class BWAbout : public BWDialogRequest<BWAbout>
{
public:
    BWAbout();
    QString windowName() const override { return QStringLiteral("BWAbout"); }
    QString version;      // "Version :" and the program's version text
    QString title;        // the window title
    QString softwareName; // the program's name for this desktop
    // The links; each is empty (and its button hidden) when the bundle names none.
    QString webSite;
    QString supportMail; // a mailto: address
    QString licenseFile; // the licence text in the bundle
};

// The number of the page to show.
class BWGotoPageRequest : public BWDialogRequest<BWGotoPageRequest>
{
public:
    QString windowName() const override { return QStringLiteral("BWGotoPage"); }
    int pageCount = 0;
    int page = 1;
};

// The getting-started window: its two steps, add a PDF and publish.
class BWGettingStarted : public BWDialogRequest<BWGettingStarted>
{
public:
    QString windowName() const override { return QStringLiteral("BWGettingStarted"); }
    BWEditorController *editor = nullptr;
    // The user took the first step: the window has closed, the caller adds the PDF.
    bool addPDF = false;
};

// The new-book dialog: the book's name and the folder it goes in.
class BWNewDocument : public BWDialogRequest<BWNewDocument>
{
public:
    // The folder starts as "Bramwick" in the user's Documents folder (under either branding).
    BWNewDocument();
    QString windowName() const override { return QStringLiteral("BWNewDocument"); }
    int retCode = 0;
    QString bookName;
    QString path;

    // The book's folder, "<path>/<bookName>".
    QString bookFolder() const;
    // Asks for a folder; the chosen one becomes path. False when cancelled.
    bool selectPath();
    // Checks the name, asks before a book already there is replaced; true (and retCode
    // 1) when the dialog may close with the choice.
    bool ok();
};

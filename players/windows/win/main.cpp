// The self-running book's window: unpacks the book appended to this program into a new
// temporary folder, opens its index.html in the default web browser, and keeps a window
// up until it is closed, then deletes the folder. F5 opens the book again.

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "core/bookloader.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace bw::winplayer;

namespace {

constexpr wchar_t kWindowClass[] = L"TMainForm";
constexpr wchar_t kLoadingCaption[] = L"Loading...";
// Private message that starts the load from the message loop; the range from WM_APP up is kept for
// applications, so it cannot clash with system messages.
constexpr UINT kLoadBookMessage = WM_APP + 1;

// State shared by the window procedure and its helpers, all on the one thread that runs the
// message loop. loadBook fills in the folder and addresses, openBook and paint use them, and
// WM_DESTROY removes the folder.
struct Player
{
    HWND window = nullptr;
    HFONT font = nullptr;
    fs::path tempDir;       // the extraction folder; empty until it has been made
    std::wstring movie;     // what F5 opens again: the book's start page address
    std::wstring indexPath; // the unpacked index.html, when the address cannot be opened
    std::mt19937 random;
} player;

// Converts in two calls, the first measuring and the second filling. Empty text returns early
// because MultiByteToWideChar treats a length of 0 as an error.
std::wstring wide(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The buffer has one character more than the text because GetWindowTextW also writes a terminating
// null; the final resize cuts it off.
std::wstring caption()
{
    const int n = GetWindowTextLengthW(player.window);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(player.window, text.data(), n + 1)));
    return text;
}

void showError(const std::wstring &text)
{
    const std::wstring title = caption();
    MessageBoxW(player.window, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

// This program's own file.
fs::path programFile()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // A result equal to the buffer size means the path was cut short, so the buffer doubles,
        // from 260 to 520 and on, until the path fits.
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The system's temporary folder.
fs::path tempFolder()
{
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // A result above the buffer size is the length that would have been needed, not a path; that
    // case and a failure both fall back to the drive's root.
    if (n == 0 || n > MAX_PATH + 1)
        return fs::path(L"C:\\");
    return fs::path(std::wstring(buffer, n));
}

// Opens the book in the default browser: its start page address, else the file itself.
void openBook()
{
    HINSTANCE rc = ShellExecuteW(player.window, L"open", player.movie.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success by a value above 32, so anything up to 32 leads to the second
    // try with the plain file path.
    if (reinterpret_cast<INT_PTR>(rc) <= 32 && !player.indexPath.empty())
        ShellExecuteW(player.window, L"open", player.indexPath.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// F5: opens the remembered start page again.
void refreshMovie()
{
    // Empty until a book has loaded, so F5 does nothing before that.
    if (player.movie.empty())
        return;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    openBook();
    SetCursor(previous ? previous : LoadCursorW(nullptr, IDC_ARROW));
}

// Runs once, from the posted message, and blocks the window's thread while it works. On success it
// sets the addresses and opens the browser; on failure it shows its messages and asks the window
// to close.
void loadBook()
{
    const fs::path program = programFile();
    // The qualified name is needed because this function hides the one of the same name in
    // bw::winplayer.
    const LoadedBook book = bw::winplayer::loadBook(program, tempFolder(), player.random);
    // Stored before success is checked, so that a folder left by a failed load is still deleted
    // when the window goes.
    if (!book.folder.empty())
        player.tempDir = book.folder;

    if (book.ok()) {
        const fs::path index = book.folder / kIndexPage;
        if (book.index.found) {
            const std::wstring title = wide(book.index.title);
            SetWindowTextW(player.window, title.c_str());
        }
        player.indexPath = index.wstring();
        wchar_t url[4 * MAX_PATH] = {};
        DWORD length = ARRAYSIZE(url);
        if (SUCCEEDED(UrlCreateFromPathW(player.indexPath.c_str(), url, &length, 0)))
            player.movie = std::wstring(url) + L"?page=" + std::to_wstring(book.index.startPage);
        else
            player.movie = player.indexPath;
        // paint draws its text only once movie is set, so the window has to be redrawn now.
        InvalidateRect(player.window, nullptr, TRUE);
        openBook();
        return;
    }

    if (book.failure == LoadFailure::ReadError)
        showError(L"Fail to generate file \"" + program.wstring() + L"\"" + wide(book.readError));
    showError(L"Fail to play!");
    if (book.failure == LoadFailure::CreateFolder)
        showError(L"Fail to create directory: \r\n\r\n\"" + book.folderTried.wstring() + L"\\\"");
    // Posted rather than sent, so the window is destroyed after this function has returned to the
    // message loop.
    PostMessageW(player.window, WM_CLOSE, 0, 0);
}

// BeginPaint and EndPaint run even when there is nothing to draw: they mark the area as painted,
// and without them Windows would keep sending WM_PAINT.
void paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!player.movie.empty()) {
        RECT r;
        GetClientRect(window, &r);
        HGDIOBJ old = SelectObject(dc, player.font ? player.font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(dc, L"The book is open in your web browser. Press F5 to open it again.", -1, &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The earlier font goes back in before EndPaint, so that player.font is not left selected
        // in a device context when it is deleted at exit.
        SelectObject(dc, old);
    }
    EndPaint(window, &ps);
}

// Closing runs in a chain: WM_CLOSE destroys the window, WM_DESTROY deletes the extraction folder
// and posts the quit message, and that ends the loop in wWinMain.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kLoadBookMessage:
        loadBook();
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_F5)
            refreshMovie();
        return 0;
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_SIZE:
        // The text is centred in the window, so a new size moves it and the whole area must be
        // redrawn.
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (!player.tempDir.empty())
            removeFolder(player.tempDir);
        player.tempDir.clear();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    std::random_device device;
    // Mixes three sources so that copies started close together are unlikely to try folder names
    // in the same order.
    player.random.seed(device() ^ GetCurrentProcessId()
                       ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // Windows expects a system colour given as a class brush to be its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc))
        return 1;

    player.font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");

    // A 696 x 480 window, shown maximised; the book is loaded once it is on screen.
    player.window = CreateWindowExW(0, kWindowClass, kLoadingCaption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                    696, 480, nullptr, nullptr, instance, nullptr);
    if (!player.window)
        return 1;
    // The window is shown and painted before the load message is posted; otherwise the long
    // unpacking could run with nothing on screen.
    ShowWindow(player.window, SW_SHOWMAXIMIZED);
    UpdateWindow(player.window);
    PostMessageW(player.window, kLoadBookMessage, 0, 0);

    MSG msg;
    // GetMessageW answers 0 for the quit message and -1 for an error, so testing for more than 0
    // ends the loop on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (player.font)
        DeleteObject(player.font);
    return 0;
}

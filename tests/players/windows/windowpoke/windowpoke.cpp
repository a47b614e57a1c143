// windowpoke f5        presses F5 in the player's window (class TMainForm)
// windowpoke ok        presses OK in the first message box on screen
// Exit status 0 when the window was found, 1 when not, 2 for a wrong argument.

#include <windows.h>

#include <cwchar>

namespace {

HWND messageBox = nullptr;

BOOL CALLBACK findMessageBox(HWND window, LPARAM)
{
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(window)) {
        messageBox = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    if (std::wcscmp(argv[1], L"f5") == 0) {
        HWND player = FindWindowW(L"TMainForm", nullptr);
        if (!player)
            return 1;
        PostMessageW(player, WM_KEYDOWN, VK_F5, 1);
        PostMessageW(player, WM_KEYUP, VK_F5, 0xC0000001);
        return 0;
    }
    if (std::wcscmp(argv[1], L"ok") == 0) {
        EnumWindows(findMessageBox, 0);
        if (!messageBox)
            return 1;
        PostMessageW(messageBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return 0;
    }
    return 2;
}

// A person at the keyboard and mouse of the plug-in's modal windows, for the Wine tests.
//
// The plug-in's dialogs run modally on the calling thread, inside the host's call. A
// ScriptedUser plays a list of steps from a thread timer, which every modal loop on that
// thread (the dialogs' and the message box's) dispatches. Each step runs between two messages
// of the dialog's own loop, so it may send messages to the dialog and read the host's log
// safely; it returns false to be tried again at the next tick (waiting for a window), true to go
// on. Pending paints are processed before the next tick. Windows still open when the time is up
// (steps left, or a window that the last step should have closed) are closed and reported.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wisptest {

const char kParameterDialogTitle[] = "WispMarbleCloud 1.0.3";

class ScriptedUser {
   public:
    using Step = std::function<bool()>;

    explicit ScriptedUser(std::vector<Step> steps, DWORD timeoutMs = 30000)
        : steps_(std::move(steps)), timeoutMs_(timeoutMs) {
        active() = this;
        started_ = GetTickCount();
        timer_ = SetTimer(nullptr, 0, 10, tick);
    }
    ~ScriptedUser() {
        KillTimer(nullptr, timer_);
        active() = nullptr;
    }
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // All steps played (a timed-out user has not finished).
    bool finished() const { return next_ == steps_.size() && !timedOut_; }
    bool timedOut() const { return timedOut_; }

   private:
    static ScriptedUser*& active() {
        static ScriptedUser* user = nullptr;
        return user;
    }

    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
        ScriptedUser* user = active();
        if (!user || user->busy_) return;
        user->busy_ = true;
        if (GetTickCount() - user->started_ > user->timeoutMs_) {
            // Keeps closing until the call that opened the windows returns.
            if (!user->timedOut_) {
                if (user->finished())
                    ADD_FAILURE() << "a window stayed open after the last step";
                else
                    ADD_FAILURE() << "the scripted user gave up at step " << user->next_;
            }
            user->timedOut_ = true;
            closeEverything();
        } else if (!user->finished() && user->steps_[user->next_]()) {
            ++user->next_;
        }
        user->busy_ = false;
    }

    // Ends whatever modal window of this thread is still open.
    static void closeEverything();

    std::vector<Step> steps_;
    size_t next_ = 0;
    DWORD timeoutMs_;
    DWORD started_ = 0;
    UINT_PTR timer_ = 0;
    bool busy_ = false;
    bool timedOut_ = false;
};

inline std::string className(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

inline std::string windowText(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

inline std::wstring windowTextW(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

inline BOOL CALLBACK collectDialog(HWND window, LPARAM data) {
    if (IsWindowVisible(window) && className(window) == "#32770")
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

// The visible dialog-class windows of this thread.
inline std::vector<HWND> threadDialogs() {
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), collectDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

inline HWND findParameterDialog() {
    for (HWND w : threadDialogs())
        if (windowText(w) == kParameterDialogTitle) return w;
    return nullptr;
}

// The About box: a dialog with the text control 1001.
inline HWND findAboutBox() {
    for (HWND w : threadDialogs())
        if (GetDlgItem(w, 1001)) return w;
    return nullptr;
}

// The message box: a dialog that is neither of the plug-in's.
inline HWND findMessageBox() {
    for (HWND w : threadDialogs())
        if (windowText(w) != kParameterDialogTitle && !GetDlgItem(w, 1001)) return w;
    return nullptr;
}

inline void ScriptedUser::closeEverything() {
    for (HWND w : threadDialogs()) {
        if (w == findMessageBox())
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        else
            PostMessageA(w, WM_CLOSE, 0, 0);
    }
}

// Processes every pending paint of the window and its children now.
inline void paintNow(HWND window) { RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

inline void click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline void focus(HWND dialog, int id) { SetFocus(GetDlgItem(dialog, id)); }

// Focus in the box and all of its text selected, as after a triple click.
inline void selectAll(HWND dialog, int id) {
    focus(dialog, id);
    SendDlgItemMessageA(dialog, id, EM_SETSEL, 0, -1);
}

// Keystrokes: one WM_CHAR a character ('\b' is backspace), each acted on by the edit control.
inline void type(HWND dialog, int id, const std::string& keys) {
    for (char c : keys) SendDlgItemMessageA(dialog, id, WM_CHAR, (WPARAM)(unsigned char)c, 1);
}

// A paste: the selection replaced by the whole text at once.
inline void paste(HWND dialog, int id, const std::string& text) {
    SendDlgItemMessageA(dialog, id, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

inline std::string itemText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

// The thumb dragged to `position` and let go: the trackbar's own notification to the dialog.
inline void dragSlider(HWND dialog, int id, int position) {
    HWND slider = GetDlgItem(dialog, id);
    SendMessageA(slider, TBM_SETPOS, TRUE, position);
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
}

inline int sliderPosition(HWND dialog, int id) { return (int)SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0); }

inline LPARAM at(int x, int y) { return MAKELPARAM((WORD)(short)x, (WORD)(short)y); }

}  // namespace wisptest

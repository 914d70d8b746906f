// The handshake with wine-run.sh: WISP_HANDSHAKE names a file that the script watches. A program
// writes "ready" there first thing, which tells the script that Wine did start it (Wine now and
// then ends a program before its entry point) and, for wispmarble, that its console handler is in
// place; wispmarble later writes "committed" once its outputs are.
#pragma once

#include <string.h>
#include <windows.h>

namespace standin {

inline void writeHandshake(const char* text) {
    wchar_t path[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableW(L"WISP_HANDSHAKE", path, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, text, (DWORD)strlen(text), &written, nullptr);
    CloseHandle(file);
}

}  // namespace standin

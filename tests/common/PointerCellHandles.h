// A host handle suite whose master cells hold the data pointer and nothing more: each cell is a
// heap block exactly one pointer long, so reading past it is reading past the host's memory.
#pragma once

#include <stdlib.h>

#include <map>
#include <set>

#include "hostapi/HostApi.h"

namespace pointercells {

inline std::map<Handle, int32>& sizes() {
    static std::map<Handle, int32> live;
    return live;
}

// Every handle whose size the suite was asked for.
inline std::set<Handle>& queried() {
    static std::set<Handle> asked;
    return asked;
}

inline bool isLive(Handle h) { return sizes().count(h) != 0; }

inline Handle PI_CDECL newHandle(int32 size) {
    if (size < 0) return nullptr;
    Handle cell = static_cast<Handle>(malloc(sizeof(Ptr)));
    if (!cell) return nullptr;
    *cell = static_cast<Ptr>(calloc(1, size ? (size_t)size : 1));
    if (!*cell) {
        free(cell);
        return nullptr;
    }
    sizes()[cell] = size;
    return cell;
}

inline void PI_CDECL disposeHandle(Handle h) {
    if (!isLive(h)) return;
    free(*h);
    free(h);
    sizes().erase(h);
}

inline int32 PI_CDECL getSize(Handle h) {
    queried().insert(h);
    return isLive(h) ? sizes()[h] : 0;
}

inline OSErr PI_CDECL setSize(Handle h, int32 size) {
    if (!isLive(h) || size < 0) return nilHandleErr;
    Ptr data = static_cast<Ptr>(realloc(*h, size ? (size_t)size : 1));
    if (!data) return memFullErr;
    *h = data;
    sizes()[h] = size;
    return noErr;
}

inline Ptr PI_CDECL lock(Handle h, Boolean) { return isLive(h) ? *h : nullptr; }
inline void PI_CDECL unlock(Handle) {}
inline void PI_CDECL recoverSpace(int32) {}

inline HandleProcs* suite() {
    static HandleProcs procs = {kCurrentHandleProcsVersion,
                                kCurrentHandleProcsCount,
                                newHandle,
                                disposeHandle,
                                getSize,
                                setSize,
                                lock,
                                unlock,
                                recoverSpace,
                                disposeHandle};
    return &procs;
}

}  // namespace pointercells

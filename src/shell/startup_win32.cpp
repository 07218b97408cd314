#include "shell/startup_win32.h"

#include <new>

namespace {

DWORD stateSlot = TLS_OUT_OF_INDEXES;
HINSTANCE programModule = nullptr;

}  // namespace

bool SetUpThreadState() {
    if (stateSlot != TLS_OUT_OF_INDEXES) return true;
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) return false;
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadState));
    if (!memory) {
        TlsFree(slot);
        return false;
    }
    TlsSetValue(slot, new (memory) ThreadState{MainDialogFont});
    stateSlot = slot;
    return true;
}

void ReleaseThreadState() {
    if (stateSlot == TLS_OUT_OF_INDEXES) return;
    if (void* memory = TlsGetValue(stateSlot)) HeapFree(GetProcessHeap(), 0, memory);
    TlsFree(stateSlot);
    stateSlot = TLS_OUT_OF_INDEXES;
}

const ThreadState* CurrentThreadState() {
    if (stateSlot == TLS_OUT_OF_INDEXES) return nullptr;
    return static_cast<const ThreadState*>(TlsGetValue(stateSlot));
}

void RecordProgramModule(HINSTANCE module) { programModule = module; }

HINSTANCE ProgramModule() { return programModule ? programModule : GetModuleHandleW(nullptr); }

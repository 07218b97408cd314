// A shell that records what the handler asks of the window: the caption and
// the poll timer. Entries go into the same log as the fake device's calls, so
// tests can see the order of both.
#include <functional>
#include <memory>
#include <string>

#include "display/surface.h"
#include "shell/shell.h"
#include "fake_device.h"

namespace {
std::string caption = MainDialogTitle;
// The current surface, as a shell keeps it: here only ever a windowless one.
std::unique_ptr<GraphicSurface> memorySurface;
}

GraphicSurface* CurrentSurface() { return memorySurface.get(); }

void CreateMemorySurface(std::int32_t width, std::int32_t height) {
    if (!memorySurface) memorySurface = GraphicSurface::Memory(width, height);
}

void DestroyCurrentSurface() { memorySurface.reset(); }

std::string& FakeCaption() { return caption; }

int& FakeWakes() {
    static int wakes = 0;
    return wakes;
}

void WakeWindow(WindowHandle) { ++FakeWakes(); }

std::string ReadCaption(WindowHandle) { return caption; }

void WriteCaption(WindowHandle, const std::string& text) {
    caption = text;
    FakeDeviceLog().push_back("caption " + text);
}

void CopyToClipboard(WindowHandle, const std::string& text) { FakeDeviceLog().push_back("clipboard " + text); }

// The panes shown, by WindowPane: their pictures, none when hidden.
Picture& FakePane(WindowPane pane) {
    static Picture panes[2];
    return panes[pane == WindowPane::HexView ? 1 : 0];
}

void ShowPane(WindowHandle, WindowPane pane, const Picture& picture) {
    FakePane(pane) = picture;
    FakeDeviceLog().push_back(std::string(picture ? "show" : "hide") + (pane == WindowPane::HexView ? " hex pane" : " status pane"));
}

void StartWindowTimer(WindowHandle, std::uintptr_t id, std::uint32_t periodMs) {
    FakeDeviceLog().push_back("timer start " + std::to_string(id) + " " + std::to_string(periodMs));
}

void StopWindowTimer(WindowHandle, std::uintptr_t id) {
    FakeDeviceLog().push_back("timer stop " + std::to_string(id));
}

std::string NoteNotSaved(const std::string& reason) {
    FakeDeviceLog().push_back("not saved " + reason);
    return "  (not saved: " + reason + ")";
}

void TellUser(const std::string& line) { FakeDeviceLog().push_back("tell " + line); }

// The window itself: made, or refused when a test says so; RunModal hands
// the handler its start and, as if the user closed it at once, its end.
bool& FakeWindowFails() {
    static bool fails = false;
    return fails;
}

WindowHandle CreateMainDialog() {
    FakeDeviceLog().push_back("create window");
    return FakeWindowFails() ? nullptr : reinterpret_cast<WindowHandle>(std::uintptr_t(0x5150));
}

std::string WindowFailure() { return FakeWindowFails() ? "no room for it" : ""; }

// The window's surface is the test's windowless one, where there is one.
GraphicSurface* AddGraphicSurface(WindowHandle) {
    FakeDeviceLog().push_back("add surface");
    return CurrentSurface();
}

void RunModal(WindowHandle window, EventHandler handler, void* context, std::int32_t* result) {
    FakeDeviceLog().push_back("run modal");
    handler(context, window, WM_INITDIALOG, reinterpret_cast<WParam>(window), 0);
    handler(context, window, WM_DESTROY, 0, 0);
    if (result) *result = 0;
}

std::function<void()>& FakePresentHook() {
    static std::function<void()> hook;
    return hook;
}

void PresentNow(WindowHandle) {
    FakeDeviceLog().push_back("present");
    if (FakePresentHook()) FakePresentHook()();
}

#if defined(_WIN32)
#include "display/surface_gdi.h"

// The recording shell makes no controls, so no control has a surface.
GraphicSurface* ControlSurface(HWND) { return nullptr; }
#endif

// Text at the Windows edges: byte strings inside are ANSI code page text,
// the window system and the command line speak UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Byte string to UTF-16, composing characters where the code page allows it.
inline std::wstring AnsiToWide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int need = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.data(), size, nullptr, 0);
    if (need <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(need), L'\0');
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.data(), size, wide.data(), need);
    return wide;
}

// UTF-16 to a byte string; characters the code page lacks get its best fit
// or its default character, as the call does without flags.
inline std::string WideToAnsi(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int need = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return {};
    std::string bytes(static_cast<std::size_t>(need), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), size, bytes.data(), need, nullptr, nullptr);
    return bytes;
}

// The system's own sentence for an error code, without its closing full
// stop and line end; "error N" where it has none.
inline std::string SystemMessageText(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length > 0 && text ? std::string(text, length) : "error " + std::to_string(error);
    if (text) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

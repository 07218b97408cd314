// Reading a PORT value into the source it names: a table of prefixes, each
// with the reader of what follows it.
#include "serial/source_name.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// 1 to 65535 in decimal digits.
std::optional<std::uint16_t> PortNumber(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint32_t(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return std::uint16_t(value);
}

// Four decimal numbers from 0 to 255, as 127.0.0.1.
bool IsIpv4(std::string_view text) {
    int parts = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) {
                return c >= '0' && c <= '9';
            }))
            return false;
        if (std::stoi(std::string(part)) > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// What stands between the brackets of [::1]: hex digits, colons and the
// dots of an embedded IPv4 address; the socket layer judges the rest.
bool IsBracketedIpv6(std::string_view text) {
    return text.find(':') != std::string_view::npos &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
}

// A host name or numeric address: letters, digits, dots, hyphens.
bool IsHostName(std::string_view text) {
    return !text.empty() && text.front() != '-' && text.front() != '.' &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
           });
}

// "HOST:PORT" or "[IPV6]:PORT" into its host (brackets removed) and port.
bool SplitHostPort(std::string_view text, std::string& host, std::uint16_t& port, bool& bracketed) {
    bracketed = !text.empty() && text.front() == '[';
    std::size_t colon;
    if (bracketed) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        host = std::string(text.substr(1, close - 1));
        colon = close + 1;
    } else {
        colon = text.find(':');
        if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) return false;
        host = std::string(text.substr(0, colon));
    }
    const auto number = PortNumber(text.substr(colon + 1));
    if (!number) return false;
    port = *number;
    return true;
}

bool ReadTcp(std::string_view rest, SourceName& source) {
    bool bracketed = false;
    if (!SplitHostPort(rest, source.host, source.port, bracketed)) return false;
    return bracketed ? IsBracketedIpv6(source.host) : IsHostName(source.host);
}

bool ReadListen(std::string_view rest, SourceName& source) {
    if (const auto alone = PortNumber(rest)) {
        source.host = DefaultListenAddress;
        source.port = *alone;
        return true;
    }
    bool bracketed = false;
    if (!SplitHostPort(rest, source.host, source.port, bracketed)) return false;
    return bracketed ? IsBracketedIpv6(source.host) : IsIpv4(source.host);
}

bool ReadPath(std::string_view rest, SourceName& source) {
    source.path = std::string(rest);
    return !rest.empty();
}

// The pipe is opened by its whole name.
bool ReadPipeName(std::string_view rest, SourceName& source) {
    source.path = "\\\\.\\pipe\\" + std::string(rest);
    return !rest.empty();
}

bool ReadPtyLink(std::string_view rest, SourceName& source) {
    if (!rest.empty() && rest.front() != ':') return false;
    return rest.empty() || ReadPath(rest.substr(1), source);
}

struct SourceForm {
    std::string_view prefix;  // in any letter case
    bool alone;               // the prefix is the whole value or stands before ":" ("ptyS0" is a device)
    SourceKind kind;
    const char* word;
    bool (*read)(std::string_view rest, SourceName& source);
    const char* takes;      // for the refusal
    const char* elsewhere;  // where the platform lacks the kind: the refusal, or nullptr for a device name
};

constexpr SourceForm Forms[] = {
    {"tcp:", false, SourceKind::Tcp, "tcp", ReadTcp,
     "tcp:HOST:PORT, a host name or address ([...] around an IPv6 one) and a port from 1 to 65535", nullptr},
    {"listen:", false, SourceKind::Listen, "listen", ReadListen,
     "listen:PORT or listen:ADDRESS:PORT, a port from 1 to 65535 and a numeric address such as 0.0.0.0 or [::1]",
     nullptr},
    {"pty", true, SourceKind::Pty, "pty", ReadPtyLink, "pty, or pty:LINK with the path of a link to make",
     "a pseudo-terminal is a Linux source; here use a named pipe (\\\\.\\pipe\\NAME) or listen:PORT"},
    {"replay:", false, SourceKind::Replay, "replay", ReadPath, "replay:FILE, a recording made with RECORD=FILE",
     nullptr},
    {"capture:", false, SourceKind::Capture, "capture", ReadPath,
     "capture:FILE, a logic analyzer's capture (a sigrok session .sr, a VCD or an analyzer's CSV export)", nullptr},
    {"\\\\.\\pipe\\", false, SourceKind::Pipe, "pipe", ReadPipeName, "\\\\.\\pipe\\NAME with the pipe's name",
     nullptr},
};

bool NamesForm(std::string_view value, const SourceForm& form) {
    if (!StartsWithNoCase(value, form.prefix)) return false;
    return !form.alone || value.size() == form.prefix.size() || value[form.prefix.size()] == ':';
}

}  // namespace

std::optional<SourceName> ReadSourceName(std::string_view value, std::string& problem) {
    SourceName source;
    const auto form = std::find_if(std::begin(Forms), std::end(Forms), [&](const SourceForm& f) { return NamesForm(value, f); });
    if (form == std::end(Forms) || (!SourceKindAvailable(form->kind) && !form->elsewhere)) {
        source.path = std::string(value);
        return source;
    }
    if (!SourceKindAvailable(form->kind)) {
        problem = form->elsewhere;
        return std::nullopt;
    }
    source.kind = form->kind;
    if (form->read(value.substr(form->prefix.size()), source)) return source;
    problem = std::string(form->word) + " takes " + form->takes;
    return std::nullopt;
}


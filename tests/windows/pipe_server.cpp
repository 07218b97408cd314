// The server end of a named pipe, as QEMU and Hyper-V make one for a
// virtual machine's serial port, driven line by line on stdin so that the
// wine tests can play it:
//   open        create \\.\pipe\NAME and wait for a client   -> "connected"
//   send FILE   write the file's bytes                        -> "sent N"
//   close       disconnect and close the server end           -> "closed"
//   quit
// Usage: pipe_server.exe NAME
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string name = std::string("\\\\.\\pipe\\") + argv[1];
    HANDLE pipe = INVALID_HANDLE_VALUE;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "open") {
            pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                                    65536, 65536, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE) return 1;
            if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 1;
            std::printf("connected\n");
        } else if (line.rfind("send ", 0) == 0) {
            std::ifstream in(line.substr(5), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            DWORD written = 0;
            if (!WriteFile(pipe, bytes.data(), DWORD(bytes.size()), &written, nullptr)) return 1;
            std::printf("sent %lu\n", static_cast<unsigned long>(written));
        } else if (line == "close") {
            DisconnectNamedPipe(pipe);
            CloseHandle(pipe);
            pipe = INVALID_HANDLE_VALUE;
            std::printf("closed\n");
        } else if (line == "quit") {
            break;
        }
        std::fflush(stdout);
    }
    return 0;
}

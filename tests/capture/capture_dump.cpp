// The capture player alone, for the tests that hold it against sigrok-cli:
//   capture_dump FILE BUS [KEY=VALUE...]   (CLK= MOSI= CS= DC= SCL= SDA= TX= CPOL= CPHA= ADDR= BAUD=)
// writes the bytes the source would deliver to stdout and the summary line
// to stderr; exit 2 when the file is refused, with the reason.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "capture/player.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: capture_dump FILE SPI|SPI9|I2C|UART [KEY=VALUE...]\n";
        return 2;
    }
    capture::BusOptions options;
    options.speed = 0;
    const std::string bus = argv[2];
    for (capture::Bus b : {capture::Bus::Spi, capture::Bus::Spi9, capture::Bus::I2c, capture::Bus::Uart})
        if (bus == capture::BusName(b)) options.bus = b;
    for (int i = 3; i < argc; ++i) {
        const std::string word = argv[i];
        const std::string key = word.substr(0, word.find('=')), value = word.substr(word.find('=') + 1);
        if (key == "CLK") options.clk = value;
        else if (key == "MOSI") options.mosi = value;
        else if (key == "CS") options.cs = value;
        else if (key == "DC") options.dc = value;
        else if (key == "SCL") options.scl = value;
        else if (key == "SDA") options.sda = value;
        else if (key == "TX") options.tx = value;
        else if (key == "CPOL") options.cpol = std::atoi(value.c_str());
        else if (key == "CPHA") options.cpha = std::atoi(value.c_str());
        else if (key == "ADDR") options.address = int(std::strtol(value.c_str(), nullptr, 16));
        else if (key == "BAUD") options.baud = std::atoi(value.c_str());
    }
    std::string problem;
    auto player = capture::CapturePlayer::Open(std::make_unique<std::ifstream>(argv[1], std::ios::binary), options, problem);
    if (!player) {
        std::cerr << problem << "\n";
        return 2;
    }
    while (const auto piece = player->Next()) std::fwrite(piece->bytes.data(), 1, piece->bytes.size(), stdout);
    std::cerr << player->Summary() << "\n";
    return 0;
}

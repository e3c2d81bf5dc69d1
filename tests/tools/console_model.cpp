// What the program's screen should hold on the Linux console, step by step:
// the program runs in the tests' pseudo-terminal and emulator with
// TERM=linux, takes the bytes each step sends, and after each "dump" step
// the emulated screen is written in the layout of /dev/vcsa (rows, columns,
// cursor column and row from 0, then the code page 437 code and the
// attribute byte of every cell), so that a run on a real console can be
// compared with it byte for byte.
//
//   console_model DIR < STEPS
//
// STEPS has one step a line: "file NAME HEX" (a file in the run's
// directory before the start), "send HEX" (bytes typed), "dump NAME".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "support/harness.h"

using namespace ktrl::testing;

namespace {

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string as_vcsa(const Emulator& screen) {
    std::string out;
    out += static_cast<char>(screen.rows());
    out += static_cast<char>(screen.columns());
    out += static_cast<char>(screen.cursor_column() - 1);
    out += static_cast<char>(screen.cursor_row() - 1);
    for (int row = 1; row <= screen.rows(); ++row) {
        for (int column = 1; column <= screen.columns(); ++column) {
            const ShownCell cell = screen.cell(row, column);
            out += static_cast<char>(cell.code < 0 ? '?' : cell.code);
            out += static_cast<char>(cell.foreground | (cell.background << 4) | (cell.blink ? 0x80 : 0));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: console_model DIR < STEPS\n";
        return 2;
    }
    const std::string out_dir = argv[1];
    WorkDir dir;
    RunOptions options;
    options.env = {"TERM=linux"};
    std::string line;
    std::optional<PtyRun> run;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb, argument, data;
        words >> verb >> argument >> data;
        if (verb == "file") {
            dir.write(argument, from_hex(data));
            continue;
        }
        if (!run) {
            run.emplace(dir, options);
            if (!run->wait_for_raw_mode()) return 1;
            run->settle(300ms);
        }
        if (verb == "send") {
            run->send(from_hex(argument));
            run->settle(300ms);
        } else if (verb == "dump") {
            std::string path = out_dir + "/";
            path += argument;
            path += ".vcsa";
            std::ofstream(path, std::ios::binary) << as_vcsa(run->screen());
        }
    }
    if (run) run->press_until_exit("\x03");
    return 0;
}

// Runs a test inside a fresh directory of its own, removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ktrl::testing {

// The working directory belongs to the whole process, so two of these in one process must nest:
// the later one goes first.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/ktrlcnfg-unit-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        path_ = mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        // Leaves the directory before removing it. The error code keeps a failed removal from
        // throwing out of the destructor.
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    static void write(const std::string& name, const std::string& contents) {
        std::ofstream(name, std::ios::binary) << contents;
    }
    // A missing file reads as an empty string, the same as an empty file.
    static std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The names in the directory, sorted.
    std::string listing() const {
        std::string names;
        std::vector<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) all.push_back(entry.path().filename());
        std::sort(all.begin(), all.end());
        for (const auto& name : all) names += name + " ";
        return names;
    }

private:
    std::string path_;
    std::filesystem::path previous_;
};

}  // namespace ktrl::testing

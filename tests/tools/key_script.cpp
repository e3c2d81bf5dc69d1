// Prints, as JSON, the configuration runs that type every key of the
// editor's table on the Linux console's keyboard, with the first eight
// lines of KATREL.CFG that the table's model expects of each (in hex) and
// the known fault, if any, of a run's one key. The console test types them
// on a virtual PC.
#include <iostream>
#include <string>

#include "support/key_model.h"
#include "support/key_table.h"

namespace {

using namespace ktrl::testing;

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        out += digits[u >> 4];
        out += digits[u & 15];
    }
    return out;
}

void print_run(const RunPlan& plan) {
    std::cout << "{\"keys\": [";
    for (std::size_t i = 0; i < plan.keys.size(); ++i) std::cout << (i ? ", " : "") << quoted(plan.keys[i]);
    const KnownFault* fault = plan.keys.size() == 1 ? known_fault(Family::LinuxConsole, plan.keys[0]) : nullptr;
    std::cout << "],\n \"known_fault\": " << (fault ? quoted(fault->seen) : "null") << ",\n \"entries\": [";
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        std::cout << (i ? ",\n   " : "") << "{\"key\": " << quoted(plan.entries[i].key) << ", \"typed\": [";
        const auto& strokes = plan.entries[i].strokes;
        for (std::size_t j = 0; j < strokes.size(); ++j) std::cout << (j ? ", " : "") << quoted(strokes[j].console);
        std::cout << "]}";
    }
    const ModelOutcome model = model_answers(plan.entries);
    std::cout << "],\n \"lines\": [";
    const std::vector<std::string> lines = file_lines(model.answers);
    for (std::size_t i = 0; i < lines.size(); ++i) std::cout << (i ? ", " : "") << quoted(hex(lines[i]));
    std::cout << "]}";
}

}  // namespace

int main() {
    const std::vector<RunPlan> runs = plan_runs(Family::LinuxConsole);
    std::cout << "{\"runs\": [";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::cout << (i ? ",\n" : "");
        print_run(runs[i]);
    }
    std::cout << "],\n\"breaks\": [";
    const char* comma = "";
    for (const KeyRow& row : key_table()) {
        if (row.effect != Effect::Break || row.console.empty()) continue;
        std::cout << comma << "{\"key\": " << quoted(row.name) << ", \"typed\": " << quoted(row.console) << "}";
        comma = ", ";
    }
    std::cout << "]}\n";
    return 0;
}

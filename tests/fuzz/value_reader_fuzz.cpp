// Reading a typed line as one value: never longer than the line, every line
// without commas and quotes reads, and a quoted value reads back as itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/value_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 255));
    const auto value = ktrl::read_one_value(line);
    if (value && value->size() > line.size()) std::abort();
    if (line.find_first_of(",\"") == std::string::npos && !value) std::abort();
    if (value && value->find('"') == std::string::npos) {
        const auto again = ktrl::read_one_value("  \"" + *value + "\"  ");
        if (!again || *again != *value) std::abort();
    }
    return 0;
}

// Whatever names the player leaves in ss/, the next screenshot number comes
// out of them without reading past a name, and it lies beyond every number a
// plain "<digits>.png" name carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/screenshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One name per line feed; any other byte may be part of a name here.
    std::vector<std::string> names(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') names.emplace_back();
        else names.back() += static_cast<char>(data[i]);
    }

    const int next = NextScreenshotNumber(names);
    if (next < 1) std::abort();

    for (const std::string& name : names) {
        const size_t digits = name.size() >= 4 ? name.size() - 4 : 0;
        if (digits < 1 || digits > 9 || name.compare(digits, 4, ".png") != 0) continue;
        if (name.find_first_not_of("0123456789") != digits) continue;
        if (next <= std::stol(name.substr(0, digits))) std::abort();
    }
    // The number follows one that some name ends with, or the folder had none.
    if (next > 1) {
        const std::string previous = std::to_string(next - 1) + ".png";
        bool found = false;
        for (const std::string& name : names) found = found || name.find(previous) != std::string::npos;
        if (!found) std::abort();
    }
    return 0;
}

// A catalogue file is whatever sits under its name: the reader must take a
// well-formed one whole and nothing of any other, and every id it keeps must
// find its own text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/mo_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MoCatalogue catalogue;
    if (!catalogue.Load(std::string(reinterpret_cast<const char*>(data), size))) {
        if (catalogue.size() != 0 || catalogue.Find("x") != nullptr) std::abort();
        return 0;
    }
    for (size_t k = 0; k < catalogue.size(); ++k) {
        const char* text = catalogue.Find(catalogue.IdAt(k));
        if (text == nullptr || *text == '\0') std::abort();
    }
    return 0;
}

// Feeds arbitrary bytes to the configuration language as a config.txt and
// checks that every outcome is well formed: a message when it failed, values
// that convert both ways without trouble when it did not.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/engine.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (StartScriptEngine(), true);
    (void)started;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ScriptOutcome outcome = EvaluateScriptText(bytes, "config.txt", true);

    if (!outcome.module) {
        // Nothing compiled: there must be a compile (XRE1016) message.
        Check(outcome.error.rfind("XRE1016:", 0) == 0);
        Check(outcome.error.find("\nXCE") != std::string::npos);
        return 0;
    }
    Check(outcome.error.empty() || outcome.error.rfind("XRE", 0) == 0);

    const ScriptModule& module = *outcome.module;
    Check(module.names.size() == module.values.size());
    for (size_t i = 0; i < module.names.size(); ++i) {
        const ScriptValue& value = module.values[i];
        const std::string text = ScriptToString(value);
        const int32_t integer = ScriptToInt(value);
        Check(text.find('\0') == std::string::npos);
        if (value.type == ScriptType::Int) Check(text == std::to_string(integer));
        if (value.type == ScriptType::Text) Check(value.text && value.text->size() <= kScriptTextLimit);
        Check(module.Get(module.names[i]).type == value.type);
    }
    // The game's own names, whether defined or not.
    for (const char* name : {"Name", "BGMVolume", "SEVolume", "RankingServer", "WindowScale"}) {
        (void)ScriptToString(module.Get(name));
        (void)ScriptToInt(module.Get(name));
    }
    return 0;
}

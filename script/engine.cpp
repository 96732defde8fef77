/*
 * Connects source detection, compiling, evaluating and the message catalogue, and turns every
 * failure into one text in ScriptOutcome.error. A module is made only after compiling succeeds.
 */
#include "script/engine.h"

#include "script/compiler.h"
#include "script/messages.h"
#include "script/source.h"

namespace {

// Builds a heading line that names the file, then adds one line per recorded error with its line
// number and name, in the order the errors were found.
std::string CompileFailureText(const ScriptCompileErrors& errors, const std::string& fileName) {
    std::string text = ScriptMessage(ScriptRuntimeCodeName(XRE_COMPILE_FAILED), {{"name", fileName}});
    for (const ScriptCompileError& e : errors.list) {
        text += '\n';
        text += ScriptMessage(ScriptCompileCodeName(e.code), {{"line", std::to_string(e.line)}, {"name", e.name}});
    }
    return text;
}

std::string RuntimeFailureText(const ScriptRuntimeError& e, const std::string& fileName) {
    return ScriptMessage(ScriptRuntimeCodeName(e.code),
                         {{"name", fileName}, {"line", std::to_string(e.line)}, {"op", e.op}});
}

}  // namespace

void StartScriptEngine() {
    size_t count = 0;
    const ScriptMessageEntry* entries = JapaneseScriptMessages(&count);
    RegisterScriptMessages(entries, count);
}

// Registering an empty catalogue takes the Japanese one away again.
void StopScriptEngine() {
    RegisterScriptMessages(nullptr, 0);
}

ScriptOutcome EvaluateScriptText(std::string_view bytes, const std::string& fileName, bool run) {
    ScriptOutcome outcome;
    const ScriptSource source = DetectScriptSource(bytes);
    ScriptProgram program;
    ScriptCompileErrors errors;
    if (!CompileScript(source, &program, &errors)) {
        outcome.error = CompileFailureText(errors, fileName);
        return outcome;
    }
    outcome.module = std::make_unique<ScriptModule>();
    // A file that is not run still gets a module, with every name undefined.
    if (!run) {
        PrepareScriptModule(program, outcome.module.get());
        return outcome;
    }
    // The module is kept even when the run fails; it holds the values stored before the failure.
    const ScriptRuntimeError failure = RunScript(program, outcome.module.get());
    if (failure.code != 0) outcome.error = RuntimeFailureText(failure, fileName);
    return outcome;
}

ScriptOutcome EvaluateScriptFile(const char* path, bool run) {
    std::string bytes;
    switch (ReadScriptFile(path, &bytes)) {
    case ScriptReadResult::Ok:
        return EvaluateScriptText(bytes, path, run);
    case ScriptReadResult::CannotOpen: {
        ScriptOutcome outcome;
        outcome.error = ScriptMessage(ScriptRuntimeCodeName(XRE_CANNOT_OPEN), {{"name", path}});
        return outcome;
    }
    case ScriptReadResult::TooLarge: {
        ScriptOutcome outcome;
        outcome.error = ScriptMessage(ScriptRuntimeCodeName(XRE_FILE_TOO_LARGE), {{"name", path}});
        return outcome;
    }
    }
    // Reached only for a read result outside the three cases, and then gives neither a module nor
    // an error text.
    return ScriptOutcome{};
}

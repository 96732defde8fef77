// The configuration language's engine: starting and stopping it, and
// compiling and evaluating one file into its top-level names.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "script/eval.h"

// Makes the engine ready (registers its Japanese message catalogue). Run once
// before anything else at start-up.
void StartScriptEngine();
// Takes the catalogue away again; evaluated files already made stay usable.
void StopScriptEngine();

struct ScriptOutcome {
    // The evaluated names. Present whenever the file compiled, even if the
    // evaluation then failed part way; absent when it could not be read or
    // compiled.
    std::unique_ptr<ScriptModule> module;
    // The engine's text for the failure; empty on success.
    std::string error;
};

// Compiles bytes (the contents of the file called fileName) and, if run is
// true and it compiled, evaluates it.
ScriptOutcome EvaluateScriptText(std::string_view bytes, const std::string& fileName, bool run);

// Reads the file at path and does the same.
ScriptOutcome EvaluateScriptFile(const char* path, bool run);

// Runs a compiled script: executes its statements in order and leaves every
// top-level name bound to its final value.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "script/compiler.h"
#include "script/value.h"

// Upper bound on all the text bytes that concatenation may produce in one
// run, so a hostile file cannot grow memory by doubling a text again and
// again under many names.
constexpr size_t kScriptTextBudget = 16u << 20;

// An evaluated file: its top-level names and their values.
struct ScriptModule {
    std::vector<std::string> names;
    std::vector<ScriptValue> values;
    std::unordered_map<std::string, size_t> index;

    // The value bound to name, or undefined when the file has no such name.
    ScriptValue Get(const std::string& name) const;
};

struct ScriptRuntimeError {
    int code = 0;  // ScriptRuntimeCode; 0 = no error
    int line = 0;
    const char* op = "";  // the operator involved, for the operand errors (static text)
};

// Runs program into module (every name starts undefined). On a run-time
// error evaluation stops there; the error is returned and the names keep the
// values they had reached.
ScriptRuntimeError RunScript(const ScriptProgram& program, ScriptModule* module);

// A module with the program's names, all undefined (a file compiled but not
// run).
void PrepareScriptModule(const ScriptProgram& program, ScriptModule* module);

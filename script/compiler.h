// Compiles a script into a flat list of stack-machine instructions. The
// grammar:
//   file       := { statement }
//   statement  := Name ':' expression ';'     (defines a new name)
//               | Name '=' expression ';'     (changes a name defined earlier)
//   expression := concat
//   concat     := additive { '~' additive }
//   additive   := term { ('+' | '-') term }
//   term       := unary { ('*' | '/' | '%') unary }
//   unary      := ('-' | '+' | '!') unary | primary
//   primary    := literal | Name | '(' expression ')'
// Everything is checked here that can be: names are resolved to slots, so a
// name used before its definition, defined twice or assigned without a
// definition never reaches evaluation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/lexer.h"
#include "script/value.h"

// Parentheses and unary operators nested deeper than this are refused; it
// bounds both the compiler's recursion and the evaluator's stack.
constexpr int kScriptNestingLimit = 64;

enum class ScriptOp : uint8_t {
    PushConstant,  // arg: constant index
    PushName,      // arg: slot
    Store,         // arg: slot; pops the value
    Negate,
    Plus,
    Not,
    Add,
    Subtract,
    Multiply,
    Divide,
    Modulo,
    Concat,
};

struct ScriptInstruction {
    ScriptOp op = ScriptOp::PushConstant;
    uint32_t arg = 0;
    int line = 0;  // where the operator stands, for run-time errors
};

struct ScriptProgram {
    std::vector<ScriptInstruction> code;
    std::vector<ScriptValue> constants;
    std::vector<std::string> names;  // slot -> top-level name
    size_t maxStack = 0;             // deepest the value stack gets
};

// Compiles source into program. Returns false when there were errors (listed
// in errors); the program is then not to be run.
bool CompileScript(const ScriptSource& source, ScriptProgram* program, ScriptCompileErrors* errors);

/*
 * Wraps the engine for the game: CXtal keeps the module and error text that EvaluateScriptFile
 * produces, and CAny exposes one value through the text and integer conversions.
 */
#include "script/xtal.h"

#include "script/engine.h"

CAny::CAny(ScriptValue value) : value(std::move(value)) {}

CAny::~CAny() = default;

std::string CAny::ToString() const { return ScriptToString(value); }

int CAny::ToInt() const { return ScriptToInt(value); }

CXtal::CXtal(const char* path, bool run) {
    ScriptOutcome outcome = EvaluateScriptFile(path, run);
    value = std::move(outcome.module);
    error = std::move(outcome.error);
}

CXtal::~CXtal() = default;

CAny CXtal::GetMember(const char* name) const {
    // Without a module, every member reads as undefined.
    if (!value) return CAny(ScriptValue::Undefined());
    return CAny(value->Get(name));
}

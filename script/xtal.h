// The two classes the game sees of the script engine: one evaluated file and
// one value taken from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/value.h"

struct ScriptModule;

// One value obtained from a CXtal.
class CAny {
public:
    explicit CAny(ScriptValue value);
    virtual ~CAny();

    // The text form: "null", "undefined", "true"/"false", decimal integers,
    // floats as "%g", texts up to their first zero byte.
    std::string ToString() const;
    // The integer form: null -> 0, floats truncated toward zero (clamped).
    int ToInt() const;
    bool IsUndefined() const { return value.type == ScriptType::Undefined; }

private:
    ScriptValue value;
};

// One evaluated script file.
class CXtal {
public:
    // Compiles the file at path and, if run is true and it compiled,
    // evaluates it. If that fails in any way, Failed() says so and Error()
    // holds the engine's text; the caller decides what becomes of the run.
    CXtal(const char* path, bool run);
    virtual ~CXtal();
    CXtal(const CXtal&) = delete;
    CXtal& operator=(const CXtal&) = delete;

    // The value the file defined under name at its top level, or undefined.
    CAny GetMember(const char* name) const;
    bool Failed() const { return !error.empty(); }
    const std::string& Error() const { return error; }

private:
    std::unique_ptr<ScriptModule> value;
    std::string error;
};

/*
 * Executes a compiled program on a value stack against a ScriptModule whose values vector is
 * indexed by the compiler's slots. RunScript first resets the module to the program's names, all
 * undefined; a Machine then steps through the code in order. The first failing instruction records
 * its code, line and operator text and stops the run, leaving earlier stores in place. Integer
 * arithmetic wraps at 32 bits, any float operand makes the result float, and concatenation is
 * bounded both per text and per run.
 */
#include "script/eval.h"

#include <cmath>

#include "script/messages.h"

ScriptValue ScriptModule::Get(const std::string& name) const {
    const auto found = index.find(name);
    // An unknown name gives undefined rather than an error; a found value is returned by value.
    return found == index.end() ? ScriptValue::Undefined() : values[found->second];
}

// Sets the slot layout shared with the compiled code: values[i] belongs to names[i], and index
// maps each name back to i.
void PrepareScriptModule(const ScriptProgram& program, ScriptModule* module) {
    module->names = program.names;
    module->values.assign(program.names.size(), ScriptValue::Undefined());
    module->index.clear();
    for (size_t i = 0; i < program.names.size(); ++i) module->index.emplace(program.names[i], i);
}

namespace {

// Unary and binary forms share one text, so an error message does not tell them apart.
// Instructions that are not operators give empty text.
const char* OperatorText(ScriptOp op) {
    switch (op) {
    case ScriptOp::Negate:
    case ScriptOp::Subtract: return "-";
    case ScriptOp::Plus:
    case ScriptOp::Add: return "+";
    case ScriptOp::Not: return "!";
    case ScriptOp::Multiply: return "*";
    case ScriptOp::Divide: return "/";
    case ScriptOp::Modulo: return "%";
    case ScriptOp::Concat: return "~";
    default: return "";
    }
}

// Callers check IsNumber first; a value of any other type would be read through its number field.
double AsDouble(const ScriptValue& v) {
    return v.type == ScriptType::Int ? static_cast<double>(v.integer) : v.number;
}

// Integer arithmetic wraps modulo 2^32: done on unsigned values, whose
// overflow is defined, and turned back.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

class Machine {
public:
    // Reserving the compiler's maxStack keeps pushes within that depth from reallocating during
    // the run.
    Machine(const ScriptProgram& program, ScriptModule* module) : program(program), module(module) {
        stack.reserve(program.maxStack);
    }

    ScriptRuntimeError Run() {
        for (const ScriptInstruction& in : program.code) {
            if (!Step(in)) return error;
        }
        // When every step succeeds, error still holds code 0.
        return error;
    }

private:
    const ScriptProgram& program;
    ScriptModule* module;
    std::vector<ScriptValue> stack;
    // Total length of every concatenation result in this run, checked against kScriptTextBudget.
    size_t textProduced = 0;
    ScriptRuntimeError error;

    bool Fail(int code, const ScriptInstruction& in) {
        error.code = code;
        error.line = in.line;
        error.op = OperatorText(in.op);
        return false;
    }

    ScriptValue Pop() {
        ScriptValue v = std::move(stack.back());
        stack.pop_back();
        return v;
    }

    // Pop and back rely on the compiler's stack accounting to have put the operands there.
    bool Step(const ScriptInstruction& in) {
        switch (in.op) {
        case ScriptOp::PushConstant:
            stack.push_back(program.constants[in.arg]);
            return true;
        case ScriptOp::PushName:
            stack.push_back(module->values[in.arg]);
            return true;
        case ScriptOp::Store:
            module->values[in.arg] = Pop();
            return true;
        case ScriptOp::Negate:
        case ScriptOp::Plus:
        case ScriptOp::Not:
            return Unary(in);
        case ScriptOp::Concat:
            return Concat(in);
        default:
            return Arithmetic(in);
        }
    }

    // Works on the top value in place. Not gives true only for undefined, null and false, so !0
    // and !"" are both false. Plus accepts only numbers and leaves them unchanged.
    bool Unary(const ScriptInstruction& in) {
        ScriptValue& v = stack.back();
        if (in.op == ScriptOp::Not) {
            const bool falsy = v.type == ScriptType::Undefined || v.type == ScriptType::Null ||
                               (v.type == ScriptType::Bool && !v.boolean);
            v = ScriptValue::Bool(falsy);
            return true;
        }
        if (!v.IsNumber()) return Fail(XRE_BAD_OPERAND, in);
        if (in.op == ScriptOp::Negate) {
            if (v.type == ScriptType::Int) {
                // Negation wraps, so -(-2147483648) stays -2147483648.
                v.integer = Wrap(0u - static_cast<uint32_t>(v.integer));
            } else {
                v.number = -v.number;
            }
        }
        return true;
    }

    // Values of any type are joined through ScriptTextForm. The length limit is checked before
    // appending and the budget after. The budget counts the whole result each time, so "t ~ t"
    // with a 1000-byte t adds 2000.
    bool Concat(const ScriptInstruction& in) {
        const ScriptValue right = Pop();
        ScriptValue& left = stack.back();
        std::string joined = ScriptTextForm(left);
        const std::string tail = ScriptTextForm(right);
        if (joined.size() + tail.size() > kScriptTextLimit) return Fail(XRE_TEXT_TOO_LONG, in);
        joined += tail;
        textProduced += joined.size();
        if (textProduced > kScriptTextBudget) return Fail(XRE_TEXT_BUDGET, in);
        left = ScriptValue::Text(std::move(joined));
        return true;
    }

    bool Arithmetic(const ScriptInstruction& in) {
        const ScriptValue right = Pop();
        ScriptValue& left = stack.back();
        if (!left.IsNumber() || !right.IsNumber()) return Fail(XRE_BAD_OPERANDS, in);

        // Two ints give int arithmetic wrapped to 32 bits, so 2147483647 + 1 is -2147483648.
        // Integer / and % truncate toward zero, so 7 / 2 is 3 and -7 % 2 is -1.
        if (left.type == ScriptType::Int && right.type == ScriptType::Int) {
            const uint32_t a = static_cast<uint32_t>(left.integer);
            const uint32_t b = static_cast<uint32_t>(right.integer);
            int32_t result = 0;
            switch (in.op) {
            case ScriptOp::Add: result = Wrap(a + b); break;
            case ScriptOp::Subtract: result = Wrap(a - b); break;
            case ScriptOp::Multiply: result = Wrap(a * b); break;
            case ScriptOp::Divide:
            case ScriptOp::Modulo:
                if (right.integer == 0) return Fail(XRE_DIVISION_BY_ZERO, in);
                // The one quotient that does not fit: INT32_MIN / -1 wraps
                // back to INT32_MIN, and its remainder is 0.
                if (right.integer == -1) {
                    result = in.op == ScriptOp::Divide ? Wrap(0u - a) : 0;
                } else {
                    result = in.op == ScriptOp::Divide ? left.integer / right.integer
                                                       : left.integer % right.integer;
                }
                break;
            default: break;
            }
            left = ScriptValue::Int(result);
            return true;
        }

        // One float operand makes the result float: 1 + 0.5 is 1.5, and % uses fmod, so 7.5 % 2 is
        // 1.5. A zero divisor is refused for floats as well, -0.0 included.
        const double a = AsDouble(left);
        const double b = AsDouble(right);
        double result = 0.0;
        switch (in.op) {
        case ScriptOp::Add: result = a + b; break;
        case ScriptOp::Subtract: result = a - b; break;
        case ScriptOp::Multiply: result = a * b; break;
        case ScriptOp::Divide:
        case ScriptOp::Modulo:
            if (b == 0.0) return Fail(XRE_DIVISION_BY_ZERO, in);
            result = in.op == ScriptOp::Divide ? a / b : std::fmod(a, b);
            break;
        default: break;
        }
        left = ScriptValue::Float(result);
        return true;
    }
};

}  // namespace

// The module is reset first, so a module reused across runs keeps nothing from before.
ScriptRuntimeError RunScript(const ScriptProgram& program, ScriptModule* module) {
    PrepareScriptModule(program, module);
    Machine machine(program, module);
    return machine.Run();
}

/*
 * Turns a script's tokens into a ScriptProgram by recursive descent, with one token of lookahead
 * held in current. Constants and slot names are collected as they appear, and operators are
 * emitted after their operands, so each statement becomes postfix code that ends in a Store. Every
 * statement starts afresh: it resets the stack and nesting counters and the
 * one-error-per-statement flag, and after an error it skips to the next ';' so later statements
 * are still checked. All errors, the lexer's included, go into the shared ScriptCompileErrors, and
 * compiling stops once that list has given up.
 */
#include "script/compiler.h"

#include <unordered_map>

#include "script/messages.h"

namespace {

class Compiler {
public:
    Compiler(const ScriptSource& source, ScriptProgram* program, ScriptCompileErrors* errors)
        : lexer(source, errors), program(program), errors(errors) {
        // Primes current, since every Compile... method looks at it before advancing.
        Advance();
    }

    // Each round consumes at least one token, even on an error, because SkipToStatementEnd also
    // steps past a stray ';'. The loop therefore always reaches End.
    void CompileFile() {
        while (current.kind != ScriptToken::End && !errors->gaveUp) CompileStatement();
    }

private:
    ScriptLexer lexer;
    ScriptProgram* program;
    ScriptCompileErrors* errors;
    ScriptTokenValue current;
    // Maps each top-level name to its index in program->names, which is also the slot the
    // evaluator uses for that name's value.
    std::unordered_map<std::string, uint32_t> slots;
    // Number of values the code emitted so far for the current statement would leave on the
    // evaluator's stack; it feeds program->maxStack.
    size_t stack = 0;
    // Parentheses and unary operators open around the current point, checked against
    // kScriptNestingLimit by Enter.
    int depth = 0;
    // Error count when the current statement began: a statement that already
    // has a lexical error reports nothing more, since whatever the parser
    // would say next is most likely a consequence of it.
    size_t errorsAtStatement = 0;
    // Set by the first Fail of a statement, so only that statement's first problem is reported.
    bool statementFailed = false;

    // Line of the token before current: a missing ';' or ')' is reported
    // where the text stopped, not at whatever follows on a later line.
    int lastLine = 1;

    void Advance() {
        lastLine = current.line;
        current = lexer.Next();
    }

    // Drops every error after the first in a statement. It also drops the first one when the lexer
    // has already added an error since the statement began. Either way the statement is marked
    // failed.
    void Fail(int code, int line, std::string name = std::string()) {
        if (statementFailed) return;
        statementFailed = true;
        if (errors->list.size() == errorsAtStatement) errors->Add(code, line, std::move(name));
    }

    // Keeps stack as the evaluator will see it. For "a: 1 + 2;" the two pushes take it to 1 and
    // then 2 (maxStack 2), Add brings it back to 1 and Store to 0.
    void Emit(ScriptOp op, uint32_t arg, int line) {
        program->code.push_back({op, arg, line});
        switch (op) {
        case ScriptOp::PushConstant:
        case ScriptOp::PushName:
            ++stack;
            if (stack > program->maxStack) program->maxStack = stack;
            break;
        case ScriptOp::Store:
            --stack;
            break;
        case ScriptOp::Negate:
        case ScriptOp::Plus:
        case ScriptOp::Not:
            break;
        default:
            --stack;  // binary: two in, one out
            break;
        }
    }

    // Each literal gets a new constant entry, even one equal to an earlier literal; the
    // instruction's arg is that entry's index.
    void EmitConstant(ScriptValue value, int line) {
        program->constants.push_back(std::move(value));
        Emit(ScriptOp::PushConstant, static_cast<uint32_t>(program->constants.size() - 1), line);
    }

    // Leaves current on the token after the ';', or on End when no ';' follows.
    void SkipToStatementEnd() {
        while (current.kind != ScriptToken::End && current.kind != ScriptToken::Semicolon) Advance();
        if (current.kind == ScriptToken::Semicolon) Advance();
    }

    // stack and depth are reset because a broken statement can stop with them at any value.
    void CompileStatement() {
        errorsAtStatement = errors->list.size();
        statementFailed = false;
        stack = 0;
        depth = 0;

        if (current.kind != ScriptToken::Name) {
            Fail(XCE_EXPECTED_NAME, current.line);
            SkipToStatementEnd();
            return;
        }
        const std::string name = current.text;
        const int nameLine = current.line;
        Advance();

        // ':' defines a new name and '=' changes an existing one.
        const bool defining = current.kind == ScriptToken::Colon;
        if (!defining && current.kind != ScriptToken::Assign) {
            Fail(XCE_EXPECTED_DEFINE_OR_ASSIGN, lastLine);
            SkipToStatementEnd();
            return;
        }
        Advance();

        // These checks only record an error. The expression is still parsed so the token stream
        // stays in step, but it reports nothing more because the statement has already failed.
        const auto found = slots.find(name);
        if (defining && found != slots.end()) Fail(XCE_REDEFINED, nameLine, name);
        if (!defining && found == slots.end()) Fail(XCE_UNDEFINED_NAME, nameLine, name);

        // The expression is compiled before a new name gets its slot, so "x: x + 1;" with no
        // earlier x reports x as undefined.
        const bool compiled = CompileExpression();
        // A definition counts from here on even when its statement is broken,
        // so that later uses of the name do not add errors of their own.
        uint32_t slot = 0;
        bool haveSlot = found != slots.end();
        if (haveSlot) slot = found->second;
        if (defining && !haveSlot) {
            slot = static_cast<uint32_t>(program->names.size());
            program->names.push_back(name);
            slots.emplace(name, slot);
            haveSlot = true;
        }
        if (!compiled) {
            SkipToStatementEnd();
            return;
        }
        // For example "a: 1 2;" fails here, and the error is given on the line of the 1.
        if (current.kind != ScriptToken::Semicolon) {
            Fail(XCE_EXPECTED_SEMICOLON, lastLine);
            SkipToStatementEnd();
            return;
        }
        Advance();
        // An assignment to an undefined name gets no Store. The Store carries the line of the
        // name.
        if (haveSlot) Emit(ScriptOp::Store, slot, nameLine);
    }

    // Each Compile... returns false once the statement cannot be compiled
    // further; the error is already recorded.
    bool CompileExpression() { return CompileConcat(); }

    // The lowest-precedence level, left-associative like the others: "s ~ 1 + 2" emits s, 1, 2,
    // Add, Concat, so the sum is taken before the join.
    bool CompileConcat() {
        if (!CompileAdditive()) return false;
        while (current.kind == ScriptToken::Tilde) {
            const int line = current.line;
            Advance();
            if (!CompileAdditive()) return false;
            Emit(ScriptOp::Concat, 0, line);
        }
        return true;
    }

    // Left-associative: "8 - 3 - 2" emits 8, 3, Subtract, 2, Subtract, which gives 3.
    bool CompileAdditive() {
        if (!CompileTerm()) return false;
        while (current.kind == ScriptToken::Plus || current.kind == ScriptToken::Minus) {
            const ScriptOp op = current.kind == ScriptToken::Plus ? ScriptOp::Add : ScriptOp::Subtract;
            const int line = current.line;
            Advance();
            if (!CompileTerm()) return false;
            Emit(op, 0, line);
        }
        return true;
    }

    bool CompileTerm() {
        if (!CompileUnary()) return false;
        for (;;) {
            ScriptOp op;
            if (current.kind == ScriptToken::Star) {
                op = ScriptOp::Multiply;
            } else if (current.kind == ScriptToken::Slash) {
                op = ScriptOp::Divide;
            } else if (current.kind == ScriptToken::Percent) {
                op = ScriptOp::Modulo;
            } else {
                return true;
            }
            const int line = current.line;
            Advance();
            if (!CompileUnary()) return false;
            Emit(op, 0, line);
        }
    }

    // Counts one nesting level, which is taken off again only when the nested part compiles; after
    // a failure the next statement resets depth. With kScriptNestingLimit at 64, the 65th nested
    // level fails.
    bool Enter(int line) {
        if (++depth > kScriptNestingLimit) {
            Fail(XCE_NESTING_TOO_DEEP, line);
            return false;
        }
        return true;
    }

    // Recurses for stacked prefixes, and the innermost operator is emitted first: "-!x" emits x,
    // Not, Negate.
    bool CompileUnary() {
        ScriptOp op;
        if (current.kind == ScriptToken::Minus) {
            op = ScriptOp::Negate;
        } else if (current.kind == ScriptToken::Plus) {
            op = ScriptOp::Plus;
        } else if (current.kind == ScriptToken::Bang) {
            op = ScriptOp::Not;
        } else {
            return CompilePrimary();
        }
        const int line = current.line;
        if (!Enter(line)) return false;
        Advance();
        if (!CompileUnary()) return false;
        Emit(op, 0, line);
        --depth;
        return true;
    }

    // Every successful case ends at the shared Advance below; for parentheses, that Advance
    // consumes the ')'.
    bool CompilePrimary() {
        const int line = current.line;
        switch (current.kind) {
        case ScriptToken::Int:
            // The cast turns a 32-bit wrapped literal such as 0xFFFFFFFF into -1.
            EmitConstant(ScriptValue::Int(static_cast<int32_t>(current.integer)), line);
            break;
        case ScriptToken::Float:
            EmitConstant(ScriptValue::Float(current.number), line);
            break;
        case ScriptToken::Text:
            // The text can be moved out because Advance replaces current right after.
            EmitConstant(ScriptValue::Text(std::move(current.text)), line);
            break;
        case ScriptToken::Null:
            EmitConstant(ScriptValue::Null(), line);
            break;
        case ScriptToken::Undefined:
            EmitConstant(ScriptValue::Undefined(), line);
            break;
        case ScriptToken::True:
            EmitConstant(ScriptValue::Bool(true), line);
            break;
        case ScriptToken::False:
            EmitConstant(ScriptValue::Bool(false), line);
            break;
        case ScriptToken::Name: {
            const auto found = slots.find(current.text);
            if (found == slots.end()) {
                Fail(XCE_UNDEFINED_NAME, line, current.text);
                return false;
            }
            Emit(ScriptOp::PushName, found->second, line);
            break;
        }
        case ScriptToken::OpenParen: {
            if (!Enter(line)) return false;
            Advance();
            if (!CompileExpression()) return false;
            if (current.kind != ScriptToken::CloseParen) {
                Fail(XCE_EXPECTED_CLOSE_PAREN, lastLine);
                return false;
            }
            --depth;
            break;
        }
        default:
            // Reached for any token that cannot start an operand, such as ';' or ')' right after
            // an operator.
            Fail(XCE_EXPECTED_EXPRESSION, lastLine);
            return false;
        }
        Advance();
        return true;
    }
};

}  // namespace

// The program is reset first. Success is judged on the whole error list, so any entries errors
// already held also make the result false.
bool CompileScript(const ScriptSource& source, ScriptProgram* program, ScriptCompileErrors* errors) {
    *program = ScriptProgram{};
    Compiler compiler(source, program, errors);
    compiler.CompileFile();
    return errors->list.empty();
}

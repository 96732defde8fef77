// The configuration language end to end: source bytes in, top-level values or
// the engine's exact error text out.
#include <gtest/gtest.h>

#include <string>

#include "script/engine.h"

namespace {

// Starts the engine before each test and stops it after, so messages carry their full text; the
// lifecycle test at the end shows the bare codes given otherwise.
class ScriptLanguage : public ::testing::Test {
protected:
    void SetUp() override { StartScriptEngine(); }
    void TearDown() override { StopScriptEngine(); }
};

// "int 42", "float 1.5", "text abc", "bool true", "null", "undefined".
std::string Describe(const ScriptValue& v) {
    // Turns a value into one line of text, so each expectation is a plain string.
    switch (v.type) {
    case ScriptType::Undefined: return "undefined";
    case ScriptType::Null: return "null";
    case ScriptType::Bool: return v.boolean ? "bool true" : "bool false";
    case ScriptType::Int: return std::string("int ") + std::to_string(v.integer);
    case ScriptType::Float: {
        char buffer[64];
        // %.17g gives enough digits to tell any two doubles apart and drops trailing zeros, so 1e3
        // reads "float 1000" and an overflowing product reads "float inf".
        std::snprintf(buffer, sizeof buffer, "float %.17g", v.number);
        return buffer;
    }
    // The text is held through a pointer and dereferenced here.
    case ScriptType::Text: return "text " + *v.text;
    }
    // Reached only for a type the switch does not cover.
    return "?";
}

// One script, the name looked up after it runs, and that name's described value.
struct ValueCase {
    const char* script;
    const char* name;
    std::string expected;
};

// "b : a" copies a's value at that point, so b keeps "x" after a is reassigned; an empty script,
// or a name never defined, reads as undefined.
TEST_F(ScriptLanguage, EvaluatesDefinitionsToTheirValues) {
    // Worked values: 0XFFFF_FFFF is 4294967295, which wraps to -1 in 32 bits; 4294967297 is 2^32 +
    // 1 and wraps to 1. In 1 + 2 ~ 3 * 4 both arithmetic operators bind tighter than ~, so 3 is
    // joined to 12, giving "312". 1_0.2_5e+0_1 is 10.25e1, 102.5. The remainder takes the
    // dividend's sign: -7 % 3 is -1.
    const ValueCase cases[] = {
        // Integer literals in every base, with separators; they wrap like arithmetic.
        {"a : 42;", "a", "int 42"},
        {"a : 1_000_000;", "a", "int 1000000"},
        {"a : 007;", "a", "int 7"},
        {"a : 0x7fffffff;", "a", "int 2147483647"},
        {"a : 0XFFFF_FFFF;", "a", "int -1"},
        {"a : 0b1010;", "a", "int 10"},
        {"a : 0B1_0000_0000;", "a", "int 256"},
        {"a : 4294967297;", "a", "int 1"},
        {"a : -2147483648;", "a", "int -2147483648"},
        // 32-bit wrap-around, including the one quotient that does not fit.
        {"a : 2147483647 + 1;", "a", "int -2147483648"},
        {"a : -2147483647 - 2;", "a", "int 2147483647"},
        {"a : 65536 * 65536;", "a", "int 0"},
        {"a : -2147483648 / -1;", "a", "int -2147483648"},
        {"a : -2147483648 % -1;", "a", "int 0"},
        {"a : -(-2147483648);", "a", "int -2147483648"},
        // Integer division truncates toward zero.
        {"a : 7 / 2;", "a", "int 3"},
        {"a : -7 / 2;", "a", "int -3"},
        {"a : -7 % 3;", "a", "int -1"},
        // Precedence and associativity.
        {"a : 1 + 2 * 3;", "a", "int 7"},
        {"a : (1 + 2) * 3;", "a", "int 9"},
        {"a : 10 - 4 - 3;", "a", "int 3"},
        {"a : 100 / 10 / 5;", "a", "int 2"},
        {"a : 2 * 3 % 4;", "a", "int 2"},
        {"a : -2 * -3;", "a", "int 6"},
        {"a : - -5;", "a", "int 5"},
        {"a : +5;", "a", "int 5"},
        {"a : 1 + 2 ~ 3 * 4;", "a", "text 312"},
        {"a : \"x\" ~ 1 + 1;", "a", "text x2"},
        // Floating point, and mixing it with integers.
        {"a : 1.5;", "a", "float 1.5"},
        {"a : 1e3;", "a", "float 1000"},
        {"a : 2.5E-1;", "a", "float 0.25"},
        {"a : 1_0.2_5e+0_1;", "a", "float 102.5"},
        {"a : 1 + 0.5;", "a", "float 1.5"},
        {"a : 1 / 4.0;", "a", "float 0.25"},
        {"a : 7.5 % 2;", "a", "float 1.5"},
        {"a : -0.5;", "a", "float -0.5"},
        {"a : 1e308 * 10;", "a", "float inf"},
        // Texts, escapes and concatenation through each value's text form.
        {"a : \"abc\";", "a", "text abc"},
        {"a : \"\";", "a", "text "},
        {"a : \"t\\tn\\nq\\\"s\\'b\\\\r\\r\";", "a", "text t\tn\nq\"s'b\\r\r"},
        {"a : \"\\x41\\x7e\";", "a", "text A~"},
        {"a : \"x\" ~ 1 ~ 2.5 ~ true ~ null ~ undefined;", "a", "text x12.5truenullundefined"},
        {"a : \"日本語\";", "a", "text 日本語"},
        // The keywords and the not operator (only null, undefined and false are false).
        {"a : null;", "a", "null"},
        {"a : undefined;", "a", "undefined"},
        {"a : true;", "a", "bool true"},
        {"a : false;", "a", "bool false"},
        {"a : !null;", "a", "bool true"},
        {"a : !undefined;", "a", "bool true"},
        {"a : !0;", "a", "bool false"},
        {"a : !\"\";", "a", "bool false"},
        {"a : !!false;", "a", "bool false"},
        // Names defined earlier, and assignment to them.
        {"a : 2; b : a * a;", "b", "int 4"},
        {"a : 1; a = a + 1; a = a * 10;", "a", "int 20"},
        {"a : \"x\"; b : a; a = 1;", "b", "text x"},
        {"a : 1;", "missing", "undefined"},
        {"", "a", "undefined"},
        // Comments and line ends of every kind.
        {"// first\na : /* inline */ 1; /* two\nlines */ b : a; // last", "b", "int 1"},
        {"/**/a:1;//", "a", "int 1"},
        {"a : 1;\r\nb : 2;\rc : a + b;", "c", "int 3"},
        {"a:1;b:a~\"/*not a comment*/\";", "b", "text 1/*not a comment*/"},
        {"\ta\f:\v3 ;", "a", "int 3"},
    };
    // The last argument true compiles and runs; the module then answers Get for any name.
    for (const ValueCase& c : cases) {
        const ScriptOutcome outcome = EvaluateScriptText(c.script, "config.txt", true);
        ASSERT_EQ(outcome.error, "") << c.script;
        // The module must exist before Get is called on it, hence ASSERT here.
        ASSERT_NE(outcome.module, nullptr) << c.script;
        EXPECT_EQ(Describe(outcome.module->Get(c.name)), c.expected) << c.script;
    }
}

struct ErrorCase {
    std::string script;
    std::string message;
};

// XRE1016 heads every compile failure; each fault follows on its own line, with an XCE code and
// the line where it was found.
const std::string kCompileFailed = "XRE1016:ファイル 'config.txt' のコンパイル中、コンパイルエラーが発生しました。";

TEST_F(ScriptLanguage, ReportsCompileErrorsWithCodeAndLine) {
    const ErrorCase cases[] = {
        {"a : 1", kCompileFailed + "\nXCE1007:1行目: ';' が必要です。"},
        {"a : 1\n\nb : 2;", kCompileFailed + "\nXCE1007:1行目: ';' が必要です。"},
        {"a 1;", kCompileFailed + "\nXCE1008:1行目: 名前の後に ':' か '=' が必要です。"},
        {"a : 1; a == 1;", kCompileFailed + "\nXCE1009:1行目: 式が必要です。"},
        {"a : ;", kCompileFailed + "\nXCE1009:1行目: 式が必要です。"},
        {"a : 1 + ;", kCompileFailed + "\nXCE1009:1行目: 式が必要です。"},
        {"a : (1;", kCompileFailed + "\nXCE1010:1行目: ')' が必要です。"},
        {"a : 1);", kCompileFailed + "\nXCE1007:1行目: ';' が必要です。"},
        {"1 : 2;", kCompileFailed + "\nXCE1011:1行目: 文の始めには名前が必要です。"},
        {"a : 1;;", kCompileFailed + "\nXCE1011:1行目: 文の始めには名前が必要です。"},
        {"null : 1;", kCompileFailed + "\nXCE1011:1行目: 文の始めには名前が必要です。"},
        {"a : 1 b : 2;", kCompileFailed + "\nXCE1007:1行目: ';' が必要です。"},
        {"a : 1;\na : 2;", kCompileFailed + "\nXCE1012:2行目: 名前 'a' はすでに定義されています。"},
        {"b = 1;", kCompileFailed + "\nXCE1013:1行目: 名前 'b' はまだ定義されていません。"},
        {"a : b;", kCompileFailed + "\nXCE1013:1行目: 名前 'b' はまだ定義されていません。"},
        {"a : a;", kCompileFailed + "\nXCE1013:1行目: 名前 'a' はまだ定義されていません。"},
        {"a : 1; b : c + a; c : 2;", kCompileFailed + "\nXCE1013:1行目: 名前 'c' はまだ定義されていません。"},
        {"a : 1 $ 2;", kCompileFailed + "\nXCE1001:1行目: ここに使えない文字があります。"},
        {"a : 1.;", kCompileFailed + "\nXCE1001:1行目: ここに使えない文字があります。"},
        {"a : \"abc;\nb : 1;", kCompileFailed + "\nXCE1002:1行目: 文字列を閉じる '\"' が必要です。"},
        {"a : \"abc", kCompileFailed + "\nXCE1002:1行目: 文字列を閉じる '\"' が必要です。"},
        {"a : 1;\n/* never closed\nb : 2;", kCompileFailed + "\nXCE1003:2行目: コメントを閉じる '*/' が必要です。"},
        {"a : \"\\q\";", kCompileFailed + "\nXCE1004:1行目: 文字列の中に使えないエスケープ(\\の後の文字)があります。"},
        {"a : \"\\x4\";", kCompileFailed + "\nXCE1004:1行目: 文字列の中に使えないエスケープ(\\の後の文字)があります。"},
        {"a : 12ab;", kCompileFailed + "\nXCE1005:1行目: 数値の書き方が正しくありません。"},
        {"a : 0x;", kCompileFailed + "\nXCE1005:1行目: 数値の書き方が正しくありません。"},
        {"a : 0x_1;", kCompileFailed + "\nXCE1005:1行目: 数値の書き方が正しくありません。"},
        {"a : 0b102;", kCompileFailed + "\nXCE1005:1行目: 数値の書き方が正しくありません。"},
        {"a : 1_;", kCompileFailed + "\nXCE1005:1行目: 数値の書き方が正しくありません。"},
        {"a : 1__0;", kCompileFailed + "\nXCE1005:1行目: 数値の書き方が正しくありません。"},
        {"a : 1e;", kCompileFailed + "\nXCE1005:1行目: 数値の書き方が正しくありません。"},
        {"a : 1.5_;", kCompileFailed + "\nXCE1005:1行目: 数値の書き方が正しくありません。"},
        {"a : 1e999;", kCompileFailed + "\nXCE1006:1行目: 数値が表せる範囲を超えています。"},
        {"名前 : 1;", kCompileFailed + "\nXCE1001:1行目: ここに使えない文字があります。" +
                          "\nXCE1011:1行目: 文の始めには名前が必要です。"},
        // Every broken statement is listed, each with its own line.
        {"a : 1\nb : 2;\nc = 3;\nd : (;", kCompileFailed + "\nXCE1007:1行目: ';' が必要です。" +
                                             "\nXCE1013:3行目: 名前 'c' はまだ定義されていません。" +
                                             "\nXCE1009:4行目: 式が必要です。"},
        {"a : 1;\r\nb : ;", kCompileFailed + "\nXCE1009:2行目: 式が必要です。"},
        {"a : 1;\rb : ;", kCompileFailed + "\nXCE1009:2行目: 式が必要です。"},
        // A broken definition still counts, so its later uses add nothing.
        {"a : 1 +;\nb : a;", kCompileFailed + "\nXCE1009:1行目: 式が必要です。"},
    };
    // A compile error yields no module at all.
    for (const ErrorCase& c : cases) {
        const ScriptOutcome outcome = EvaluateScriptText(c.script, "config.txt", true);
        EXPECT_EQ(outcome.error, c.message) << c.script;
        EXPECT_EQ(outcome.module, nullptr) << c.script;
    }
}

TEST_F(ScriptLanguage, ReportsRunTimeErrorsAndKeepsWhatWasDone) {
    // Run-time messages carry no compile header, only the file and line. Division by zero is
    // refused for floats as well as integers, and + does not join a number with a text; only ~
    // does.
    const ErrorCase cases[] = {
        {"a : 1;\nb : 1 / 0;", "XRE1001:ファイル 'config.txt' の2行目: ゼロで割ることはできません。"},
        {"a : 1 % (2 - 2);", "XRE1001:ファイル 'config.txt' の1行目: ゼロで割ることはできません。"},
        {"a : 1.5 / 0;", "XRE1001:ファイル 'config.txt' の1行目: ゼロで割ることはできません。"},
        {"a : 1 % 0.0;", "XRE1001:ファイル 'config.txt' の1行目: ゼロで割ることはできません。"},
        {"a : 1 + \"2\";", "XRE1002:ファイル 'config.txt' の1行目: 演算子 '+' はこの組み合わせの値には使えません。"},
        {"a : null * 2;", "XRE1002:ファイル 'config.txt' の1行目: 演算子 '*' はこの組み合わせの値には使えません。"},
        {"a : true - 1;", "XRE1002:ファイル 'config.txt' の1行目: 演算子 '-' はこの組み合わせの値には使えません。"},
        {"a : -\"x\";", "XRE1003:ファイル 'config.txt' の1行目: 演算子 '-' はこの値には使えません。"},
        {"a : +undefined;", "XRE1003:ファイル 'config.txt' の1行目: 演算子 '+' はこの値には使えません。"},
    };
    for (const ErrorCase& c : cases) {
        const ScriptOutcome outcome = EvaluateScriptText(c.script, "config.txt", true);
        EXPECT_EQ(outcome.error, c.message) << c.script;
    }

    // Evaluation stops at the error: names before it have their values.
    const ScriptOutcome outcome = EvaluateScriptText("a : 1;\nb : 1 / 0;\nc : 3;", "config.txt", true);
    // Unlike a compile error, a run-time error still returns the module, with the values evaluated
    // before it.
    ASSERT_NE(outcome.module, nullptr);
    EXPECT_EQ(Describe(outcome.module->Get("a")), "int 1");
    EXPECT_EQ(Describe(outcome.module->Get("c")), "undefined");
}

TEST_F(ScriptLanguage, CompilingWithoutRunningLeavesNamesUndefined) {
    // With false the script is only compiled, so the division never runs: no error, and a stays
    // undefined.
    const ScriptOutcome outcome = EvaluateScriptText("a : 1 / 0;", "config.txt", false);
    EXPECT_EQ(outcome.error, "");
    ASSERT_NE(outcome.module, nullptr);
    EXPECT_EQ(Describe(outcome.module->Get("a")), "undefined");
}

TEST_F(ScriptLanguage, BoundsNestingNamesAndTexts) {
    // depth pairs of parentheses around 1; 64 is the deepest accepted.
    auto nested = [](int depth) {
        return "a : " + std::string(depth, '(') + "1" + std::string(depth, ')') + ";";
    };
    EXPECT_EQ(EvaluateScriptText(nested(64), "config.txt", true).error, "");
    EXPECT_EQ(EvaluateScriptText(nested(65), "config.txt", true).error,
              kCompileFailed + "\nXCE1014:1行目: 式の入れ子が深すぎます。");
    // Unary minus counts as nesting too: a hundred thousand of them fail with the same nesting
    // error.
    EXPECT_EQ(EvaluateScriptText("a : " + std::string(100000, '-') + "1;", "config.txt", true).error,
              kCompileFailed + "\nXCE1014:1行目: 式の入れ子が深すぎます。");

    // A long flat chain is no nesting at all and evaluates in constant stack.
    std::string chain = "a : 0";
    for (int i = 0; i < 100000; ++i) chain += "+1";
    const ScriptOutcome sum = EvaluateScriptText(chain + ";", "config.txt", true);
    ASSERT_EQ(sum.error, "");
    // The sum is exact: a hundred thousand ones added to 0.
    EXPECT_EQ(Describe(sum.module->Get("a")), "int 100000");

    // 64 characters is the longest name. Its error, XCE1016, shares its number with the XRE1016
    // header, but in the other series.
    EXPECT_EQ(EvaluateScriptText(std::string(64, 'n') + " : 1;", "config.txt", true).error, "");
    EXPECT_EQ(EvaluateScriptText(std::string(65, 'n') + " : 1;", "config.txt", true).error,
              kCompileFailed + "\nXCE1016:1行目: 名前が長すぎます。");

    // 64 KiB is the longest text literal; one character more gives XCE1015.
    const std::string longest(64 * 1024, 'x');
    EXPECT_EQ(EvaluateScriptText("a : \"" + longest + "\";", "config.txt", true).error, "");
    EXPECT_EQ(EvaluateScriptText("a : \"" + longest + "y\";", "config.txt", true).error,
              kCompileFailed + "\nXCE1015:1行目: 文字列が長すぎます。");

    // Concatenation obeys the same limit on each result...
    EXPECT_EQ(EvaluateScriptText("a : \"" + longest + "\" ~ 1;", "config.txt", true).error,
              "XRE1004:ファイル 'config.txt' の1行目: 文字列が長すぎます。");
    // ...and on all it makes together, however many names share the work.
    std::string many = "a : \"" + std::string(60000, 'x') + "\";\n";
    for (int i = 0; i < 400; ++i) {
        many += 'b';
        many += std::to_string(i);
        many += " : a ~ 1;\n";
    }
    const ScriptOutcome budget = EvaluateScriptText(many, "config.txt", true);
    // 16 MiB / 60001 bytes per result: the 280th concatenation goes over.
    EXPECT_EQ(budget.error, "XRE1005:ファイル 'config.txt' の281行目: 作られた文字列の合計が上限を超えました。");
}

TEST_F(ScriptLanguage, StopsListingAfterTenErrors) {
    // Fifteen assignments to undefined names, one per line, each a compile error.
    std::string script;
    for (int i = 1; i <= 15; ++i) script += std::string("x") + std::to_string(i) + " = 1;\n";
    const ScriptOutcome outcome = EvaluateScriptText(script, "config.txt", true);
    std::string expected = kCompileFailed;
    for (int i = 1; i <= 10; ++i) {
        expected += std::string("\nXCE1013:") + std::to_string(i) + std::string("行目: 名前 'x") + std::to_string(i) + "' はまだ定義されていません。";
    }
    expected += "\nXCE1017:11行目: エラーが多すぎるため、ここでコンパイルをやめました。";
    EXPECT_EQ(outcome.error, expected);
}

TEST_F(ScriptLanguage, ReadsShiftJisAndUtf8Files) {
    // 0x95 0x5C is a Shift-JIS kanji whose second byte is the backslash. Read
    // as a backslash it would escape the closing quote.
    const ScriptOutcome sjis = EvaluateScriptText("a : \"\x95\x5C\"; b : 1;", "config.txt", true);
    ASSERT_EQ(sjis.error, "");
    // The two bytes come back unchanged, and b still parses, so the quote after them was read as
    // closing the text.
    EXPECT_EQ(*sjis.module->Get("a").text, "\x95\x5C");
    EXPECT_EQ(Describe(sjis.module->Get("b")), "int 1");

    // The same trail byte in a comment does not swallow the line end.
    const ScriptOutcome comment = EvaluateScriptText("// \x95\x5C\na : 2;", "config.txt", true);
    ASSERT_EQ(comment.error, "");
    EXPECT_EQ(Describe(comment.module->Get("a")), "int 2");

    // A lead byte with no valid trail byte stands alone: the quote after it
    // still closes the text.
    const ScriptOutcome lone = EvaluateScriptText("a : \"\x95\";", "config.txt", true);
    ASSERT_EQ(lone.error, "");
    EXPECT_EQ(*lone.module->Get("a").text, "\x95");

    // UTF-8 with Japanese in a comment and a text.
    const ScriptOutcome utf8 = EvaluateScriptText("// プレイヤー名の設定\na : \"表示\";", "config.txt", true);
    ASSERT_EQ(utf8.error, "");
    EXPECT_EQ(*utf8.module->Get("a").text, "表示");

    // A byte order mark is dropped and declares UTF-8, so 0x5C is a backslash
    // again there.
    const ScriptOutcome bom = EvaluateScriptText("\xEF\xBB\xBF" "a : 3;", "config.txt", true);
    ASSERT_EQ(bom.error, "");
    EXPECT_EQ(Describe(bom.module->Get("a")), "int 3");
    // With the mark, 0x95 is an ordinary byte and 0x5C a backslash that escapes the quote, so the
    // text is left open.
    EXPECT_EQ(EvaluateScriptText("\xEF\xBB\xBF" "a : \"\x95\x5C\";", "config.txt", true).error,
              kCompileFailed + "\nXCE1002:1行目: 文字列を閉じる '\"' が必要です。");
}

TEST(ScriptEngineLifecycle, MessagesAreBareCodesUntilTheEngineStarts) {
    // Not a fixture test, so it stops the engine itself before checking the bare messages.
    StopScriptEngine();
    // A run-time error shrinks to its code; a compile error to the header code followed by each
    // fault's code, one per line.
    EXPECT_EQ(EvaluateScriptText("a : 1 / 0;", "config.txt", true).error, "XRE1001");
    EXPECT_EQ(EvaluateScriptText("a : 1", "config.txt", true).error, "XRE1016\nXCE1007");
    StartScriptEngine();
    EXPECT_EQ(EvaluateScriptText("a : 1 / 0;", "config.txt", true).error,
              "XRE1001:ファイル 'config.txt' の1行目: ゼロで割ることはできません。");
    // Leaves the engine stopped when the test ends.
    StopScriptEngine();
}

}  // namespace

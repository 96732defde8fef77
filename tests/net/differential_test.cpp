// Random messages and keys compared against Python's hashlib, hmac, base64
// and urllib, the independent implementations shipped with Debian.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/base64.h"
#include "net/hmac.h"
#include "net/percent.h"
#include "net/sha1.h"
#include "tests/net/reference.h"

namespace {

using namespace net_test;

// getline yields no empty field after a trailing comma, so one is added back: "ab,," gives "ab",
// "", "". An empty line gives no fields.
std::vector<std::string> SplitCommas(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    return fields;
}

// The test is skipped without that Python. Otherwise the script is run with two arguments and must
// exit 0 with exactly 400 lines. Each line has six hex fields: key, message, SHA-1, HMAC-SHA1,
// Base64 text and percent-encoded text. The last two are hex as well, so any byte survives the
// comma format.
TEST(PrimitivesAgainstPython, RandomCasesAgree) {
    if (!PythonHas("hashlib")) GTEST_SKIP() << kDebianPython << " is not available";
    int status = 0;
    const auto lines = RunLines(std::string(kDebianPython) + " " +
                                    ShellQuote(ScriptPath("primitives_reference.py")) + " 20240917 400",
                                &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 400u);
    for (const auto& line : lines) {
        const auto f = SplitCommas(line);
        ASSERT_EQ(f.size(), 6u) << line;
        const std::string key = FromHex(f[0]);
        const std::string message = FromHex(f[1]);
        SCOPED_TRACE("key " + f[0] + " message " + f[1]);
        EXPECT_EQ(Hex(clx::sha1(message.data(), message.size()).digest, 20), f[2]);
        EXPECT_EQ(Hex(HmacSha1(key.data(), key.size(), message.data(), message.size()).digest, 20), f[3]);
        EXPECT_EQ(Base64Encode(message.data(), message.size(), BASE64_STANDARD), FromHex(f[4]));
        EXPECT_EQ(PercentEncode(message), FromHex(f[5]));
    }
}

}  // namespace

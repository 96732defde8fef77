// The ticket's wire form: what the server sends is read back exactly, and
// nothing the server cannot have sent is read at all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ticket.h"

namespace {

// Each field gets a recognisable value so a field read from the wrong place would not compare
// equal; words[0] ends in the byte 0xEF, which the layout check looks for.
Ticket Sample() {
    Ticket t;
    for (int k = 0; k < kTicketIdBytes; ++k) t.id[k] = uint8_t(0xA0 + k);
    t.issued = 0x0102030405060708ull;
    std::strcpy(t.name, "alice");
    for (int k = 0; k < kPlayerKeyBytes; ++k) t.key[k] = uint8_t(k * 7);
    t.words[0] = 0xDEADBEEFu;
    t.words[3] = 1u;
    for (int k = 0; k < kTicketMacBytes; ++k) t.mac[k] = uint8_t(255 - k);
    return t;
}

TEST(TicketFormat, TextRoundTripsEveryField) {
    const Ticket sent = Sample();
    const std::string text = TicketText(sent);
    // The text form of this ticket has exactly kTicketTextSize characters.
    ASSERT_EQ(text.size(), size_t(kTicketTextSize));
    Ticket got;
    ASSERT_TRUE(ParseTicketText(text, got));
    EXPECT_EQ(std::memcmp(got.id, sent.id, sizeof sent.id), 0);
    EXPECT_EQ(got.issued, sent.issued);
    EXPECT_STREQ(got.name, "alice");
    EXPECT_EQ(std::memcmp(got.key, sent.key, sizeof sent.key), 0);
    EXPECT_EQ(std::memcmp(got.words, sent.words, sizeof sent.words), 0);
    EXPECT_EQ(std::memcmp(got.mac, sent.mac, sizeof sent.mac), 0);
    // The layout is fixed: the words sit after version, id, time, name, key.
    uint8_t bytes[kTicketBytes];
    // Offsets: version at 0, id from 1, issue time from 1 + kTicketIdBytes; 0x08 at that place
    // shows the 64-bit time is stored low byte first, and 0xEF after name and key shows the same
    // for words[0].
    PackTicket(sent, bytes);
    EXPECT_EQ(bytes[0], kTicketVersion);
    EXPECT_EQ(bytes[1 + kTicketIdBytes], 0x08);
    EXPECT_EQ(bytes[1 + kTicketIdBytes + 8 + kTicketNameBytes + kPlayerKeyBytes], 0xEF);
}

TEST(TicketFormat, RefusesWhatNoServerSends) {
    uint8_t good[kTicketBytes];
    PackTicket(Sample(), good);
    // Each case spoils one range of a good packed ticket. The name field starts at 1 +
    // kTicketIdBytes + 8 and is kTicketNameBytes long; "alice" takes five bytes, so a non-zero
    // byte at name offset 7 lies after its end. The words field is the 16 bytes after the key.
    const struct {
        const char* what;
        void (*poke)(uint8_t*);
    } cases[] = {
        {"other version", [](uint8_t* b) { b[0] = 2; }},
        {"empty name", [](uint8_t* b) { std::memset(b + 1 + kTicketIdBytes + 8, 0, kTicketNameBytes); }},
        {"name with a dash", [](uint8_t* b) { b[1 + kTicketIdBytes + 8 + 1] = '-'; }},
        {"bytes after the name's end", [](uint8_t* b) { b[1 + kTicketIdBytes + 8 + 7] = 'x'; }},
        {"words all zero",
         [](uint8_t* b) { std::memset(b + 1 + kTicketIdBytes + 8 + kTicketNameBytes + kPlayerKeyBytes, 0, 16); }},
    };
    for (const auto& c : cases) {
        uint8_t bytes[kTicketBytes];
        std::memcpy(bytes, good, sizeof bytes);
        c.poke(bytes);
        Ticket out;
        EXPECT_FALSE(UnpackTicket(bytes, sizeof bytes, out)) << c.what;
    }
    Ticket out;
    // A buffer one byte short and a null buffer are both refused.
    EXPECT_FALSE(UnpackTicket(good, sizeof good - 1, out)) << "short";
    EXPECT_FALSE(UnpackTicket(nullptr, sizeof good, out)) << "null";
    const std::string text = TicketText(Sample());
    // Text one character short or long, or starting with '=', which lies outside the URL-safe
    // alphabet, fails the parse.
    EXPECT_FALSE(ParseTicketText(text.substr(1), out)) << "a character short";
    EXPECT_FALSE(ParseTicketText(text + "A", out)) << "a character long";
    std::string outside = text;
    outside[0] = '=';
    EXPECT_FALSE(ParseTicketText(outside, out)) << "outside the alphabet";
}

TEST(TicketFormat, Base64UrlIsStrict) {
    uint8_t out[8];
    size_t size = 0;
    const struct {
        const char* text;
        bool ok;
        size_t size;
    } cases[] = {
        {"", true, 0},       {"AA", true, 1},     {"AAA", true, 2},   {"AAAA", true, 3},
        {"A", false, 0},     {"AB", false, 0},    // spare bits set
        {"AAF", false, 0},   {"AAE", true, 2},    {"AA==", false, 0},  {"+/", false, 0},   {"_-8", true, 2},
        {"AAAAAAAAAAAA", false, 0},               // more than the room given
    };
    // Unpadded text only: 4 characters give 3 bytes, 3 give 2, 2 give 1, 1 gives none. Spare low
    // bits of the last character must be zero: "AAE" ends in E = 4 = 000100, whose 2 spare bits
    // are clear, but "AAF" ends in F = 5, setting one. "AAAAAAAAAAAA" would give 9 bytes, more
    // than the 8 of out.
    for (const auto& c : cases) {
        EXPECT_EQ(Base64UrlDecode(c.text, out, sizeof out, size), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(size, c.size) << c.text;
        }
    }
    const uint8_t bytes[] = {0xFB, 0xFF, 0x00, 0x10};
    const std::string text = Base64UrlEncode(bytes, sizeof bytes);
    // Four bytes become six characters with no padding, using '-' and '_' for the top two values.
    EXPECT_EQ(text, "-_8AEA");
    ASSERT_TRUE(Base64UrlDecode(text, out, sizeof out, size));
    EXPECT_EQ(size, sizeof bytes);
    EXPECT_EQ(std::memcmp(out, bytes, sizeof bytes), 0);
}

}  // namespace

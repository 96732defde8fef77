// A ranked game's ticket as the ranking server receives it: inside a replay
// (its 113 bytes) and as text (a ticket request's key and signature use the
// same Base64). Whatever is accepted must be the one spelling of its value:
// the bytes and the text encode back to exactly what came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/ticket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ticket ticket;
    if (UnpackTicket(data, size, ticket)) {
        if (ticket.name[0] == 0 || std::strlen(ticket.name) > size_t(kTicketNameBytes)) std::abort();
        if ((ticket.words[0] | ticket.words[1] | ticket.words[2] | ticket.words[3]) == 0) std::abort();
        uint8_t again[kTicketBytes];
        PackTicket(ticket, again);
        if (std::memcmp(again, data, kTicketBytes) != 0) std::abort();
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    uint8_t bytes[256];
    size_t decoded = 0;
    if (Base64UrlDecode(text, bytes, sizeof bytes, decoded)) {
        if (decoded > sizeof bytes) std::abort();
        if (Base64UrlEncode(bytes, decoded) != text) std::abort();
    }
    Ticket parsed;
    if (ParseTicketText(text, parsed) && TicketText(parsed) != text) std::abort();
    return 0;
}

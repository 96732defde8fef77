#include <cstring>

#include "core/globals.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "front/ranking.h"
#include "net/base64.h"
#include "play/player.h"

namespace {

void PutLittleEndian32(unsigned char* out, uint32_t value) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<unsigned char>(value >> (8 * k));
}

}  // namespace

ScoreRecord MakeScoreRecord(const std::string& name, int32_t score, int32_t frameCount,
                            int character, int mode) {
    ScoreRecord record{};
    std::memcpy(record.bytes, name.data(), std::min<size_t>(name.size(), 8));
    PutLittleEndian32(record.bytes + 8, static_cast<uint32_t>(score));
    PutLittleEndian32(record.bytes + 12, static_cast<uint32_t>(frameCount));
    record.bytes[16] = static_cast<unsigned char>(character);
    record.bytes[17] = static_cast<unsigned char>(mode);
    return record;
}

std::string ScoreRecordQuery(const ScoreRecord& record) {
    std::string text = Base64Encode(record.bytes, sizeof record.bytes);
    // The URL-safe alphabet, so the text goes into the query unescaped.
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return text;
}

std::string RegisterAddress(const std::string& rankingServer, const ScoreRecord& record) {
    return rankingServer + "/product/qz41/register.cgi?data=" + ScoreRecordQuery(record);
}

void CGameover::RegisterScore() {
    const ScoreRecord record = MakeScoreRecord(globals.playerName, globals.player->score,
                                               globals.frameCount, globals.character, globals.mode);
    const std::string url = RegisterAddress(settings.rankingServer, record);
    static char answer[HTTP_BUFFER_SIZE];
    std::memset(answer, 0, sizeof answer);
    HttpGet(url.c_str(), answer, HTTP_BUFFER_SIZE);  // the answer is not looked at
}

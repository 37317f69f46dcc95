// What travels on the line in an XMODEM transfer with 128-byte blocks: the
// control bytes, the block layout, the two checks, and the PC tick count the
// protocol's time limits are measured in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvenik::transfer {

// Control bytes.
inline constexpr char kSoh = 0x01;         // sender: start of a block
inline constexpr char kEot = 0x04;         // sender: end of the file
inline constexpr char kAck = 0x06;         // receiver: block or EOT accepted
inline constexpr char kNak = 0x15;         // receiver: send again; first request: checksum
inline constexpr char kCan = 0x18;         // either side: cancel
inline constexpr char kCrcRequest = 0x43;  // 'C', receiver's first request: CRC
inline constexpr char kSub = 0x1A;         // filler of the last block

// Every block carries this many data bytes.
inline constexpr int kBlockDataSize = 128;
// SOH, the block number and its complement.
inline constexpr int kBlockHeaderSize = 3;

// Five CAN bytes, sent as one text to cancel.
inline constexpr std::string_view kCancel = "\x18\x18\x18\x18\x18";

// Announcements, as plain text without a line end.
inline constexpr std::string_view kSendWord = "send";  // sender, at its start
inline constexpr std::string_view kRecWord = "rec";    // receiver's answer

// The PC timer's ticks in a day; the tick count returns to 0 at midnight.
inline constexpr uint32_t kTicksPerDay = 1573040;

// The sum of the bytes modulo 256, as one byte; empty data gives empty text.
std::string blockChecksum(std::string_view data);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final
// exclusive-or) as two bytes, high byte first; empty data gives empty text.
// "123456789" gives 0x31 0xC3.
std::string blockCrc(std::string_view data);

// The check of one block's data in the form the transfer uses: the CRC (2
// bytes) when crc is true, the checksum (1 byte) otherwise.
std::string blockCheck(std::string_view data, bool crc);
inline int checkSize(bool crc) { return crc ? 2 : 1; }

// A block as it travels: SOH, number modulo 256, 255 minus it, the data and
// its check. REQUIRES: data.size() == kBlockDataSize.
std::string blockHeader(int number);
std::string makeBlock(int number, std::string_view data, bool crc);

// True when the complement matches the number and the number is the
// expected block's (modulo 256) or the one before it (255 before 0).
bool blockNumberAcceptable(uint8_t number, uint8_t complement, int expected);

// The 32-bit count of timer ticks since midnight, 18.2 a second, on the
// session clock: it counts on past midnight and a step of the wall clock
// does not move it.
uint32_t readTickCount(platform::Platform& platform);

// Ticks from start to now, adding a day's ticks when the count has passed
// midnight in between.
int32_t elapsedTicks(uint32_t start, uint32_t now);

}  // namespace talvenik::transfer

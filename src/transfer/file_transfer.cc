#include "transfer/file_transfer.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "serial/status_line.h"
#include "toolbox/clock_text.h"
#include "transfer/block_protocol.h"

namespace talvenik::transfer {

namespace {

constexpr int32_t kAnnouncementSeconds = 60;
constexpr int32_t kBlockStartTicks = 90;
constexpr int32_t kHeaderTicks = 18;
constexpr int32_t kDataTicks = 180;
constexpr int32_t kCheckTicks = 18;
constexpr int32_t kQuietTicks = 18;
constexpr int32_t kReplyTicks = 1080;
constexpr int kRequests = 10;
constexpr int kCrcRequests = 4;
constexpr int kMaxErrors = 10;  // the next one cancels
constexpr int kMaxTries = 10;   // this many NAKs or failed EOTs cancel

// The tick period of the platform clock is a shade short of the true one;
// waking a little late makes sure the tick count has moved on.
constexpr platform::Micros kWakeMargin = 1000;

// kOutOfTime: the whole transfer's limit or the caller's on-line time
// has passed.
enum class Wait { kGot, kTimedOut, kCarrierLost, kOutOfTime };

// The file a transfer holds open, closed on every way out.
class OpenFile {
 public:
  OpenFile(toolbox::FileLayer& files, int handle) : files_(files), handle_(handle) {}
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int handle() const { return handle_; }
  void close() {
    if (handle_ >= 0) files_.closeFile(handle_);
    handle_ = -1;
  }

 private:
  toolbox::FileLayer& files_;
  int handle_;
};

// The line, the clock and the status row of one transfer.
class Link {
 public:
  Link(TransferServices services, const std::string& caption, int textAttribute, int barAttribute,
       int row, int width)
      : serial_(services.serial),
        files_(services.files),
        video_(services.video),
        platform_(services.platform),
        cancelled_(services.cancelled),
        caption_(caption),
        textAttribute_(textAttribute),
        barAttribute_(barAttribute),
        row_(row),
        width_(width) {
    const platform::Micros now = platform_.now();
    transferEnd_ = now + platform::Micros{kTransferSeconds} * 1000000;
    if (services.lastSecond) {
      // The first moment at which sessionSeconds() is past lastSecond.
      callerEnd_ =
          now + (platform::Micros{*services.lastSecond} + 1) * 1000000 - platform_.sessionMicros();
    }
  }

  serial::SerialDriver& serial() { return serial_; }
  toolbox::FileLayer& files() { return files_; }
  // The line is still there for this transfer: carrier, and not cancelled.
  bool carrier() { return serial_.carrierPresent() && !(cancelled_ && cancelled_()); }
  void send(std::string_view text) { serial_.sendText(text); }
  void sendByte(char byte) { serial_.sendText(std::string_view(&byte, 1)); }

  void status(const std::string& ending) {
    serial::showStatusLine(video_, caption_ + " \xFE " + ending, textAttribute_, barAttribute_,
                           row_, width_);
  }

  // Whether the whole transfer's limit or the caller's time has passed.
  bool outOfTime() { return platform_.now() >= std::min(transferEnd_, callerEnd_); }

  // How a transfer that ran out of time ends: 5 CAN when the far end is
  // already in it; the caller's time over, or ownResult for the transfer's
  // own limit.
  int stop(int ownResult, bool farEndIn = true) {
    if (farEndIn) send(kCancel);
    return platform_.now() >= callerEnd_ ? kTransferOnlineTimeOver : ownResult;
  }

  // Takes the other side's announcement of count bytes without looking at
  // them, waiting at most 60 seconds by the session clock.
  Wait awaitAnnouncement(int count) {
    const int32_t start = platform_.sessionSeconds();
    for (;;) {
      if (outOfTime()) return Wait::kOutOfTime;
      if (serial_.bytesWaiting() >= count) {
        serial_.readReceived(count);
        return Wait::kGot;
      }
      if (!carrier()) return Wait::kCarrierLost;
      const int32_t elapsed = toolbox::elapsedSince(start, platform_.sessionSeconds());
      if (elapsed > kAnnouncementSeconds) return Wait::kTimedOut;
      // Wakes once the limit is past, or earlier for a byte.
      const platform::Micros toNextSecond = 1000000 - platform_.sessionMicros() % 1000000;
      waitUntil(platform_.now() + toNextSecond +
                platform::Micros{kAnnouncementSeconds - elapsed} * 1000000);
    }
  }

  // count bytes, taken only once all of them are in the driver's buffer,
  // within limit ticks.
  Wait readBytes(int count, int32_t limit, std::string& bytes) {
    const uint32_t start = readTickCount(platform_);
    for (;;) {
      if (serial_.bytesWaiting() >= count) {
        bytes = serial_.readReceived(count);
        return Wait::kGot;
      }
      if (!carrier()) return Wait::kCarrierLost;
      if (const Wait wait = waitTicks(start, limit); wait != Wait::kGot) return wait;
    }
  }

  // The first of the expected bytes to arrive within limit ticks; every
  // other byte is dropped.
  Wait awaitReply(std::string_view expected, int32_t limit, char& reply) {
    const uint32_t start = readTickCount(platform_);
    for (;;) {
      while (serial_.bytesWaiting() > 0) {
        const std::string byte = serial_.readReceived(1);
        if (!byte.empty() && expected.find(byte[0]) != std::string_view::npos) {
          reply = byte[0];
          return Wait::kGot;
        }
      }
      if (!carrier()) return Wait::kCarrierLost;
      if (const Wait wait = waitTicks(start, limit); wait != Wait::kGot) return wait;
    }
  }

  // Waits for the line to stay quiet for more than 18 ticks, but no more
  // than kPurgeTicks in all, then discards what came. kGot when done.
  Wait purge() {
    int waiting = serial_.bytesWaiting();
    const uint32_t first = readTickCount(platform_);
    uint32_t start = first;
    for (;;) {
      if (const int now = serial_.bytesWaiting(); now != waiting) {
        waiting = now;
        start = readTickCount(platform_);
      }
      if (!carrier()) return Wait::kCarrierLost;
      // Waits for whichever end comes first: a quiet line, or the purge's
      // own limit.
      const uint32_t ticks = readTickCount(platform_);
      const bool quietFirst =
          kQuietTicks - elapsedTicks(start, ticks) <= kPurgeTicks - elapsedTicks(first, ticks);
      const Wait wait = quietFirst ? waitTicks(start, kQuietTicks) : waitTicks(first, kPurgeTicks);
      if (wait == Wait::kTimedOut) break;
      if (wait != Wait::kGot) return wait;
    }
    serial_.flushReceive();
    return Wait::kGot;
  }

  // Purge, then NAK. kGot when the NAK went.
  Wait reject() {
    const Wait wait = purge();
    if (wait == Wait::kGot) sendByte(kNak);
    return wait;
  }

 private:
  // One pass of a tick-limited wait: kTimedOut once more than limit ticks
  // have passed since start, kOutOfTime once the transfer may run no
  // longer; otherwise blocks until the limit would be past or input arrives
  // (at once when input came that the loop has not seen), and returns kGot.
  Wait waitTicks(uint32_t start, int32_t limit) {
    if (outOfTime()) return Wait::kOutOfTime;
    const int32_t elapsed = elapsedTicks(start, readTickCount(platform_));
    if (elapsed > limit) return Wait::kTimedOut;
    waitUntil(platform_.now() + platform::Micros{limit + 1 - elapsed} * platform::kTickMicros +
              kWakeMargin);
    return Wait::kGot;
  }

  // The driver's wait, ending no later than the transfer may run.
  void waitUntil(platform::Micros deadline) {
    serial_.waitForInput(std::min({deadline, transferEnd_, callerEnd_}));
  }

  serial::SerialDriver& serial_;
  toolbox::FileLayer& files_;
  display::DirectVideo& video_;
  platform::Platform& platform_;
  std::function<bool()> cancelled_;
  const std::string& caption_;
  int textAttribute_;
  int barAttribute_;
  int row_;
  int width_;
  platform::Micros transferEnd_ = 0;
  platform::Micros callerEnd_ = std::numeric_limits<platform::Micros>::max();
};

std::string blockText(const char* what, int n) { return std::string(what) + std::to_string(n); }

// Purge and NAK: 0 when done, else the result the receiver ends with.
int rejected(Link& link) {
  switch (link.reject()) {
    case Wait::kGot:
    case Wait::kTimedOut:
      return 0;
    case Wait::kCarrierLost:
      return kTransferAbandoned;
    case Wait::kOutOfTime:
      break;
  }
  return link.stop(kReceiveTooManyErrors);
}

// The block phase of receiveFile, from the first block start on.
int receiveBlocks(Link& link, OpenFile& file, bool crc, int64_t limit) {
  int n = 1;
  int errors = 0;
  bool atBlock = true;  // SOH came, or the requests ran out
  for (;;) {
    if (atBlock) {
      if (!link.carrier()) return kTransferAbandoned;
      std::string header;
      std::string data;
      std::string check;
      const char* failure = nullptr;
      Wait wait = link.readBytes(2, kHeaderTicks, header);
      if (wait == Wait::kGot && !blockNumberAcceptable(static_cast<uint8_t>(header[0]),
                                                       static_cast<uint8_t>(header[1]), n)) {
        failure = "Header Error Block ";
      } else if (wait == Wait::kTimedOut) {
        failure = "Header Error Block ";
      } else if (wait == Wait::kGot) {
        wait = link.readBytes(kBlockDataSize, kDataTicks, data);
        if (wait == Wait::kTimedOut) failure = "Data Error Block ";
      }
      if (wait == Wait::kGot && failure == nullptr) {
        wait = link.readBytes(checkSize(crc), kCheckTicks, check);
        if (wait == Wait::kTimedOut)
          failure = "Check Error Block ";
        else if (wait == Wait::kGot && check != blockCheck(data, crc))
          failure = "CheckSum Error Block ";
      }
      if (wait == Wait::kCarrierLost) return kTransferAbandoned;
      if (wait == Wait::kOutOfTime) return link.stop(kReceiveTooManyErrors);
      if (failure != nullptr) {
        link.status(blockText(failure, n));
        if (const int ended = rejected(link); ended != 0) return ended;
        ++errors;
      } else {
        if (static_cast<uint8_t>(header[0]) == (n & 0xFF)) {
          // A file that would grow past the limit is cut off before the
          // block; one that cannot be written is not acknowledged.
          if (int64_t{n} * kBlockDataSize > limit) {
            link.send(kCancel);
            return kReceiveTooManyErrors;
          }
          link.files().writeBlock(file.handle(), data);
          if (link.files().fileFailed()) {
            link.send(kCancel);
            return kReceiveCannotCreate;
          }
          link.sendByte(kAck);
          link.status(blockText("Block ", n) + " Received");
          ++n;
        } else {
          link.sendByte(kAck);
        }
        errors = 0;
      }
    }
    if (errors > kMaxErrors) {
      link.send(kCancel);
      return kReceiveTooManyErrors;
    }
    std::string start;
    const Wait wait = link.readBytes(1, kBlockStartTicks, start);
    if (wait == Wait::kCarrierLost) return kTransferAbandoned;
    if (wait == Wait::kOutOfTime) return link.stop(kReceiveTooManyErrors);
    const char byte = wait == Wait::kGot ? start[0] : 0;
    if (wait == Wait::kGot && byte == kSoh) {
      atBlock = true;
      continue;
    }
    if (wait == Wait::kGot && byte == kCan) return kReceiveCancelled;
    if (wait == Wait::kGot && byte == kEot) {
      file.close();
      // A write the disk reports only at the close fails the file too.
      if (link.files().fileFailed()) {
        link.send(kCancel);
        return kReceiveCannotCreate;
      }
      link.sendByte(kAck);
      return kReceiveComplete;
    }
    link.status(blockText("SOH Error Block ", n) + ": " +
                std::to_string(static_cast<uint8_t>(byte)));
    if (const int ended = rejected(link); ended != 0) return ended;
    ++errors;
    atBlock = false;
  }
}

}  // namespace

int64_t receiveLimit(platform::Platform& platform) {
  const std::optional<std::string> setting = platform.environment("TALVENIK_RECEIVE_LIMIT");
  if (!setting || setting->empty() || setting->size() > 18) return kDefaultReceiveLimit;
  int64_t value = 0;
  for (char c : *setting) {
    if (c < '0' || c > '9') return kDefaultReceiveLimit;
    value = value * 10 + (c - '0');
  }
  return value;
}

int receiveFile(TransferServices services, const std::string& fileName, const std::string& caption,
                int textAttribute, int barAttribute, int row, int width) {
  Link link(services, caption, textAttribute, barAttribute, row, width);
  switch (link.awaitAnnouncement(4)) {
    case Wait::kGot:
      break;
    case Wait::kOutOfTime:
      return link.stop(kReceiveTooManyErrors, false);
    default:
      return kTransferAbandoned;
  }
  link.send(kRecWord);

  toolbox::FileLayer& files = link.files();
  if (files.fileExists(fileName)) files.deleteFile(fileName);
  OpenFile file(files, files.createAndOpenFile(fileName));
  if (file.handle() < 0) return kReceiveCannotCreate;

  if (const Wait wait = link.purge(); wait == Wait::kOutOfTime) {
    return link.stop(kReceiveTooManyErrors);
  } else if (wait != Wait::kGot) {
    return kTransferAbandoned;
  }
  bool crc = true;
  for (int request = 1; request <= kRequests; ++request) {
    link.sendByte(crc ? kCrcRequest : kNak);
    std::string reply;
    const Wait wait = link.readBytes(1, kBlockStartTicks, reply);
    if (wait == Wait::kOutOfTime) return link.stop(kReceiveTooManyErrors);
    if (wait == Wait::kGot && reply[0] == kSoh) break;
    if (wait == Wait::kCarrierLost || !link.carrier()) return kTransferAbandoned;
    if (request == kCrcRequests) crc = false;
  }
  return receiveBlocks(link, file, crc, receiveLimit(services.platform));
}

int sendFile(TransferServices services, const std::string& fileName, const std::string& caption,
             int textAttribute, int barAttribute, int row, int width) {
  Link link(services, caption, textAttribute, barAttribute, row, width);
  if (link.outOfTime()) return link.stop(kSendTooManyRetries, false);
  link.send(kSendWord);
  switch (link.awaitAnnouncement(3)) {
    case Wait::kGot:
      break;
    case Wait::kOutOfTime:
      return link.stop(kSendTooManyRetries);
    default:
      return kTransferAbandoned;
  }

  toolbox::FileLayer& files = link.files();
  if (!files.fileExists(fileName)) return kSendNoFile;
  // A file that exists but does not open would otherwise go out as garbage.
  OpenFile file(files, files.openFile(fileName, 0, 2));
  if (file.handle() < 0) return kSendNoFile;
  const int32_t length = files.fileSize(file.handle());

  link.serial().flushReceive();
  char reply = 0;
  const std::string firstRequests = {kCrcRequest, kNak, kCan};
  const std::string replies = {kAck, kNak, kCan};
  switch (link.awaitReply(firstRequests, kReplyTicks, reply)) {
    case Wait::kCarrierLost:
      return kTransferAbandoned;
    case Wait::kOutOfTime:
      return link.stop(kSendTooManyRetries);
    case Wait::kTimedOut:
      return kSendTimedOut;
    case Wait::kGot:
      break;
  }
  if (reply == kCan) return kSendCancelled;
  const bool crc = reply == kCrcRequest;

  int n = 1;
  int32_t position = 0;
  for (bool last = false; !last;) {
    if (!link.carrier()) return kTransferAbandoned;
    const int32_t count = std::clamp<int32_t>(length - position, 0, kBlockDataSize);
    std::string data(static_cast<size_t>(count), kSub);
    if (count > 0) files.readBlock(file.handle(), data);
    data.resize(kBlockDataSize, kSub);
    position += kBlockDataSize;
    last = position >= length;
    const std::string header = blockHeader(n);
    const std::string check = blockCheck(data, crc);
    for (int tries = 0;;) {
      if (!link.carrier()) return kTransferAbandoned;
      link.serial().sendTexts({header, data, check});
      Wait wait = link.awaitReply(replies, kReplyTicks, reply);
      if (wait == Wait::kGot && reply == kCan) {
        wait = link.awaitReply(replies, kReplyTicks, reply);
        if (wait == Wait::kGot && reply == kCan) return kSendCancelled;
      }
      if (wait == Wait::kCarrierLost) return kTransferAbandoned;
      if (wait == Wait::kOutOfTime) return link.stop(kSendTooManyRetries);
      if (wait == Wait::kTimedOut) return kSendTimedOut;
      if (reply == kAck) break;
      link.status(blockText("CheckSum Error Block ", n));
      if (++tries == kMaxTries) {
        link.send(kCancel);
        return kSendTooManyRetries;
      }
    }
    link.status(blockText("Block ", n) + " Sent");
    ++n;
  }

  for (int tries = 0;;) {
    link.sendByte(kEot);
    const Wait wait = link.awaitReply(replies, kReplyTicks, reply);
    if (wait == Wait::kCarrierLost) return kTransferAbandoned;
    if (wait == Wait::kOutOfTime) return link.stop(kSendTooManyRetries);
    if (wait == Wait::kGot && reply == kAck) return kSendComplete;
    link.status("EOT Not Acknowledge");
    if (++tries == kMaxTries) {
      link.send(kCancel);
      return kSendTooManyRetries;
    }
  }
}

}  // namespace talvenik::transfer

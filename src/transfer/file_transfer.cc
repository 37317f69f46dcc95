#include "transfer/file_transfer.h"

#include <algorithm>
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

enum class Wait { kGot, kTimedOut, kCarrierLost };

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
        width_(width) {}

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

  // Takes the other side's announcement of count bytes without looking at
  // them, waiting at most 60 seconds by the session clock.
  Wait awaitAnnouncement(int count) {
    const int32_t start = platform_.sessionSeconds();
    for (;;) {
      if (serial_.bytesWaiting() >= count) {
        serial_.readReceived(count);
        return Wait::kGot;
      }
      if (!carrier()) return Wait::kCarrierLost;
      const int32_t elapsed = toolbox::elapsedSince(start, platform_.sessionSeconds());
      if (elapsed > kAnnouncementSeconds) return Wait::kTimedOut;
      // Wakes once the limit is past, or earlier for a byte.
      const platform::Micros toNextSecond = 1000000 - platform_.sessionMicros() % 1000000;
      serial_.waitForInput(platform_.now() + toNextSecond +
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
      if (!waitTicks(start, limit)) return Wait::kTimedOut;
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
      if (!waitTicks(start, limit)) return Wait::kTimedOut;
    }
  }

  // Waits for the line to stay quiet for more than 18 ticks, then discards
  // what came. False when the carrier was lost meanwhile.
  bool purge() {
    int waiting = serial_.bytesWaiting();
    uint32_t start = readTickCount(platform_);
    for (;;) {
      if (const int now = serial_.bytesWaiting(); now != waiting) {
        waiting = now;
        start = readTickCount(platform_);
      }
      if (!carrier()) return false;
      if (!waitTicks(start, kQuietTicks)) break;
    }
    serial_.flushReceive();
    return true;
  }

  // Purge, then NAK. False when the carrier was lost.
  bool reject() {
    if (!purge()) return false;
    sendByte(kNak);
    return true;
  }

 private:
  // One pass of a tick-limited wait: false once more than limit ticks have
  // passed since start; otherwise blocks until the limit would be past or
  // input arrives (at once when input came that the loop has not seen), and
  // returns true.
  bool waitTicks(uint32_t start, int32_t limit) {
    const int32_t elapsed = elapsedTicks(start, readTickCount(platform_));
    if (elapsed > limit) return false;
    serial_.waitForInput(platform_.now() +
                         platform::Micros{limit + 1 - elapsed} * platform::kTickMicros +
                         kWakeMargin);
    return true;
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
};

std::string blockText(const char* what, int n) { return std::string(what) + std::to_string(n); }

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
      if (failure != nullptr) {
        link.status(blockText(failure, n));
        if (!link.reject()) return kTransferAbandoned;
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
    if (!link.reject()) return kTransferAbandoned;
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
  if (link.awaitAnnouncement(4) != Wait::kGot) return kTransferAbandoned;
  link.send(kRecWord);

  toolbox::FileLayer& files = link.files();
  if (files.fileExists(fileName)) files.deleteFile(fileName);
  OpenFile file(files, files.createAndOpenFile(fileName));
  if (file.handle() < 0) return kReceiveCannotCreate;

  if (!link.purge()) return kTransferAbandoned;
  bool crc = true;
  for (int request = 1; request <= kRequests; ++request) {
    link.sendByte(crc ? kCrcRequest : kNak);
    std::string reply;
    const Wait wait = link.readBytes(1, kBlockStartTicks, reply);
    if (wait == Wait::kGot && reply[0] == kSoh) break;
    if (wait == Wait::kCarrierLost || !link.carrier()) return kTransferAbandoned;
    if (request == kCrcRequests) crc = false;
  }
  return receiveBlocks(link, file, crc, receiveLimit(services.platform));
}

int sendFile(TransferServices services, const std::string& fileName, const std::string& caption,
             int textAttribute, int barAttribute, int row, int width) {
  Link link(services, caption, textAttribute, barAttribute, row, width);
  link.send(kSendWord);
  if (link.awaitAnnouncement(3) != Wait::kGot) return kTransferAbandoned;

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
    if (wait == Wait::kGot && reply == kAck) return kSendComplete;
    link.status("EOT Not Acknowledge");
    if (++tries == kMaxTries) {
      link.send(kCancel);
      return kSendTooManyRetries;
    }
  }
}

}  // namespace talvenik::transfer

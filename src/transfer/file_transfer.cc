#include "transfer/file_transfer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "display/status_line.h"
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

// Where a receive stores its blocks.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // False when the block could not be stored.
  virtual bool write(std::string_view block) = 0;
  // The end of the transfer; false when what was stored is lost after all.
  virtual bool finish() = 0;
};

// A file the receive holds open, closed on every way out.
// A failing write or close is reported to fileError (when given).
class FileSink : public BlockSink {
 public:
  FileSink(toolbox::FileLayer& files, int handle, toolbox::FileErrorCode* fileError)
      : files_(files), handle_(handle), fileError_(fileError) {}
  ~FileSink() override { close(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  bool write(std::string_view block) override {
    files_.writeBlock(handle_, block);
    return noted();
  }
  bool finish() override {
    close();
    // A write the disk reports only at the close fails the file too.
    return noted();
  }

 private:
  bool noted() {
    if (!files_.fileFailed()) return true;
    if (fileError_) *fileError_ = files_.lastFileError();
    return false;
  }
  void close() {
    if (handle_ >= 0) files_.closeFile(handle_);
    handle_ = -1;
  }
  toolbox::FileLayer& files_;
  int handle_;
  toolbox::FileErrorCode* fileError_;
};

class MemorySink : public BlockSink {
 public:
  explicit MemorySink(std::string* bytes) : bytes_(bytes) { bytes_->clear(); }
  bool write(std::string_view block) override {
    bytes_->append(block);
    return true;
  }
  bool finish() override { return true; }

 private:
  std::string* bytes_;
};

// Makes the sink once the sender has announced itself; nothing when it
// cannot be made.
using SinkOpener = std::function<std::unique_ptr<BlockSink>()>;
// What a send takes, read once the receiver has answered; nothing when
// there is no such file.
using SourceReader = std::function<std::optional<std::string>()>;

// The line, the clock and the status row of one transfer.
class Link {
 public:
  Link(TransferServices services, const TransferProgress& progress)
      : serial_(services.serial),
        video_(services.video),
        platform_(services.platform),
        cancelled_(services.cancelled),
        progress_(progress) {
    const platform::Micros now = platform_.now();
    transferEnd_ = now + platform::Micros{kTransferSeconds} * 1000000;
    if (services.lastSecond) {
      // The first moment at which sessionSeconds() is past lastSecond.
      callerEnd_ =
          now + (platform::Micros{*services.lastSecond} + 1) * 1000000 - platform_.sessionMicros();
    }
  }

  serial::SerialDriver& serial() { return serial_; }
  // The line is still there for this transfer: carrier, and not cancelled.
  bool carrier() { return serial_.carrierPresent() && !(cancelled_ && cancelled_()); }
  void send(std::string_view text) { serial_.sendText(text); }
  void sendByte(char byte) { serial_.sendText(std::string_view(&byte, 1)); }

  void status(const std::string& ending) {
    display::showStatusLine(video_, progress_.caption + " \xFE " + ending, progress_.place);
  }

  // Whether the whole transfer's limit or the caller's time has passed.
  bool outOfTime() { return platform_.now() >= std::min(transferEnd_, callerEnd_); }

  // How a transfer that ran out of time ends: 5 CAN when the far end is
  // already in it; the caller's time over, or ownResult for the transfer's
  // own limit.
  template <typename Result>
  Result stop(Result ownResult, bool farEndIn = true) {
    if (farEndIn) send(kCancel);
    return platform_.now() >= callerEnd_ ? Result::kOnlineTimeOver : ownResult;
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
  display::DirectVideo& video_;
  platform::Platform& platform_;
  std::function<bool()> cancelled_;
  const TransferProgress& progress_;
  platform::Micros transferEnd_ = 0;
  platform::Micros callerEnd_ = std::numeric_limits<platform::Micros>::max();
};

std::string blockText(const char* what, int n) { return std::string(what) + std::to_string(n); }

// Purge and NAK: nothing when done, else the result the receiver ends with.
std::optional<ReceiveResult> rejected(Link& link) {
  switch (link.reject()) {
    case Wait::kGot:
    case Wait::kTimedOut:
      return std::nullopt;
    case Wait::kCarrierLost:
      return ReceiveResult::kAbandoned;
    case Wait::kOutOfTime:
      break;
  }
  return link.stop(ReceiveResult::kTooManyErrors);
}

// The block phase of receiveFile, from the first block start on.
ReceiveResult receiveBlocks(Link& link, BlockSink& sink, bool crc, int64_t limit) {
  int n = 1;
  int errors = 0;
  bool atBlock = true;  // SOH came, or the requests ran out
  for (;;) {
    if (atBlock) {
      if (!link.carrier()) return ReceiveResult::kAbandoned;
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
      if (wait == Wait::kCarrierLost) return ReceiveResult::kAbandoned;
      if (wait == Wait::kOutOfTime) return link.stop(ReceiveResult::kTooManyErrors);
      if (failure != nullptr) {
        link.status(blockText(failure, n));
        if (const auto ended = rejected(link)) return *ended;
        ++errors;
      } else {
        if (static_cast<uint8_t>(header[0]) == (n & 0xFF)) {
          // A file that would grow past the limit is cut off before the
          // block. The ACK goes before the write, so that the sender's next
          // block crosses the line while the disk takes this one; a block
          // the disk does not take cancels at once, and the result refuses
          // the file.
          if (int64_t{n} * kBlockDataSize > limit) {
            link.send(kCancel);
            return ReceiveResult::kTooManyErrors;
          }
          link.sendByte(kAck);
          if (!sink.write(data)) {
            link.send(kCancel);
            return ReceiveResult::kCannotCreate;
          }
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
      return ReceiveResult::kTooManyErrors;
    }
    std::string start;
    const Wait wait = link.readBytes(1, kBlockStartTicks, start);
    if (wait == Wait::kCarrierLost) return ReceiveResult::kAbandoned;
    if (wait == Wait::kOutOfTime) return link.stop(ReceiveResult::kTooManyErrors);
    const char byte = wait == Wait::kGot ? start[0] : 0;
    if (wait == Wait::kGot && byte == kSoh) {
      atBlock = true;
      continue;
    }
    if (wait == Wait::kGot && byte == kCan) return ReceiveResult::kCancelled;
    if (wait == Wait::kGot && byte == kEot) {
      if (!sink.finish()) {
        link.send(kCancel);
        return ReceiveResult::kCannotCreate;
      }
      link.sendByte(kAck);
      return ReceiveResult::kComplete;
    }
    link.status(blockText("SOH Error Block ", n) + ": " +
                std::to_string(static_cast<uint8_t>(byte)));
    if (const auto ended = rejected(link)) return *ended;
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

namespace {

ReceiveResult receiveInto(TransferServices services, const TransferProgress& progress,
                          const SinkOpener& openSink) {
  Link link(services, progress);
  switch (link.awaitAnnouncement(4)) {
    case Wait::kGot:
      break;
    case Wait::kOutOfTime:
      return link.stop(ReceiveResult::kTooManyErrors, false);
    default:
      return ReceiveResult::kAbandoned;
  }
  link.send(kRecWord);

  const std::unique_ptr<BlockSink> sink = openSink();
  if (!sink) {
    // The sender has had "rec" and waits for a request: it is told, once the
    // line is quiet, so that the discarding it does after "rec" does not
    // take the cancel too.
    if (link.purge() == Wait::kGot) link.send(kCancel);
    return ReceiveResult::kCannotCreate;
  }

  if (const Wait wait = link.purge(); wait == Wait::kOutOfTime) {
    return link.stop(ReceiveResult::kTooManyErrors);
  } else if (wait != Wait::kGot) {
    return ReceiveResult::kAbandoned;
  }
  bool crc = true;
  for (int request = 1; request <= kRequests; ++request) {
    link.sendByte(crc ? kCrcRequest : kNak);
    std::string reply;
    const Wait wait = link.readBytes(1, kBlockStartTicks, reply);
    if (wait == Wait::kOutOfTime) return link.stop(ReceiveResult::kTooManyErrors);
    if (wait == Wait::kGot && reply[0] == kSoh) break;
    if (wait == Wait::kCarrierLost || !link.carrier()) return ReceiveResult::kAbandoned;
    if (request == kCrcRequests) crc = false;
  }
  return receiveBlocks(link, *sink, crc, receiveLimit(services.platform));
}

SendResult sendFrom(TransferServices services, const TransferProgress& progress,
                    const SourceReader& readSource) {
  Link link(services, progress);
  if (link.outOfTime()) return link.stop(SendResult::kTooManyRetries, false);
  link.send(kSendWord);
  switch (link.awaitAnnouncement(3)) {
    case Wait::kGot:
      break;
    case Wait::kOutOfTime:
      return link.stop(SendResult::kTooManyRetries);
    default:
      return SendResult::kAbandoned;
  }

  const std::optional<std::string> source = readSource();
  if (!source) return SendResult::kNoFile;
  const int32_t length = static_cast<int32_t>(source->size());

  link.serial().flushReceive();
  char reply = 0;
  const std::string firstRequests = {kCrcRequest, kNak, kCan};
  const std::string replies = {kAck, kNak, kCan};
  switch (link.awaitReply(firstRequests, kReplyTicks, reply)) {
    case Wait::kCarrierLost:
      return SendResult::kAbandoned;
    case Wait::kOutOfTime:
      return link.stop(SendResult::kTooManyRetries);
    case Wait::kTimedOut:
      return SendResult::kTimedOut;
    case Wait::kGot:
      break;
  }
  if (reply == kCan) return SendResult::kCancelled;
  const bool crc = reply == kCrcRequest;

  int n = 1;
  int32_t position = 0;
  for (bool last = false; !last;) {
    if (!link.carrier()) return SendResult::kAbandoned;
    const int32_t count = std::clamp<int32_t>(length - position, 0, kBlockDataSize);
    std::string data =
        source->substr(static_cast<size_t>(std::min(position, length)), static_cast<size_t>(count));
    data.resize(kBlockDataSize, kSub);
    position += kBlockDataSize;
    last = position >= length;
    const std::string header = blockHeader(n);
    const std::string check = blockCheck(data, crc);
    for (int tries = 0;;) {
      if (!link.carrier()) return SendResult::kAbandoned;
      link.serial().sendTexts({header, data, check});
      Wait wait = link.awaitReply(replies, kReplyTicks, reply);
      if (wait == Wait::kGot && reply == kCan) {
        wait = link.awaitReply(replies, kReplyTicks, reply);
        if (wait == Wait::kGot && reply == kCan) return SendResult::kCancelled;
      }
      if (wait == Wait::kCarrierLost) return SendResult::kAbandoned;
      if (wait == Wait::kOutOfTime) return link.stop(SendResult::kTooManyRetries);
      if (wait == Wait::kTimedOut) return SendResult::kTimedOut;
      if (reply == kAck) break;
      link.status(blockText("CheckSum Error Block ", n));
      if (++tries == kMaxTries) {
        link.send(kCancel);
        return SendResult::kTooManyRetries;
      }
    }
    link.status(blockText("Block ", n) + " Sent");
    ++n;
  }

  for (int tries = 0;;) {
    link.sendByte(kEot);
    const Wait wait = link.awaitReply(replies, kReplyTicks, reply);
    if (wait == Wait::kCarrierLost) return SendResult::kAbandoned;
    if (wait == Wait::kOutOfTime) return link.stop(SendResult::kTooManyRetries);
    if (wait == Wait::kGot && reply == kAck) return SendResult::kComplete;
    link.status("EOT Not Acknowledge");
    if (++tries == kMaxTries) {
      link.send(kCancel);
      return SendResult::kTooManyRetries;
    }
  }
}

}  // namespace

ReceiveResult receiveFile(TransferServices services, const std::string& fileName,
                          const TransferProgress& progress) {
  toolbox::FileLayer& files = services.files;
  return receiveInto(services, progress, [&]() -> std::unique_ptr<BlockSink> {
    const int handle = files.createScratchFile(fileName);
    if (handle < 0) {
      if (services.fileError) *services.fileError = files.lastFileError();
      return nullptr;
    }
    return std::make_unique<FileSink>(files, handle, services.fileError);
  });
}

ReceiveResult receiveBytes(TransferServices services, std::string* bytes,
                           const TransferProgress& progress) {
  return receiveInto(services, progress, [bytes]() -> std::unique_ptr<BlockSink> {
    return std::make_unique<MemorySink>(bytes);
  });
}

SendResult sendFile(TransferServices services, const std::string& fileName,
                    const TransferProgress& progress) {
  toolbox::FileLayer& files = services.files;
  // The file stays open from the receiver's answer to the transfer's end.
  int handle = -1;
  const SendResult result = sendFrom(services, progress, [&]() -> std::optional<std::string> {
    if (!files.fileExists(fileName)) {
      if (services.fileError) *services.fileError = toolbox::kFileNotFound;
      return std::nullopt;
    }
    // A file that exists but does not open or read would otherwise go out
    // as garbage.
    handle = files.openFile(fileName, toolbox::kReadAccess, toolbox::kDenyWrite);
    const int32_t length = handle < 0 ? -1 : files.fileSize(handle);
    std::string bytes(static_cast<size_t>(std::max<int32_t>(length, 0)), kSub);
    if (length > 0) files.readBlock(handle, bytes);
    if (files.fileFailed()) {
      if (services.fileError) *services.fileError = files.lastFileError();
      return std::nullopt;
    }
    return bytes;
  });
  if (handle >= 0) files.closeFile(handle);
  return result;
}

SendResult sendBytes(TransferServices services, std::string_view bytes,
                     const TransferProgress& progress) {
  return sendFrom(services, progress,
                  [bytes]() -> std::optional<std::string> { return std::string(bytes); });
}

}  // namespace talvenik::transfer

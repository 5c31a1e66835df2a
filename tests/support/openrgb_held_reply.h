#pragma once
// Holds the test OpenRGB server's answers to one kind of request until released (at the latest
// when this object ends), so a test can act while the program waits for the server, as it does
// for a busy or hung one. The first `answered_first` such requests are answered at once. Destroy
// it before the server.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "support/openrgb_sdk_server.h"

namespace brilvane::testing {

class HeldOpenRGBReply {
 public:
  HeldOpenRGBReply(OpenRGBSdkServer& server, uint32_t packet_id, int answered_first = 0) {
    server.set_reply_hook([this, packet_id, answered_first](const SdkPacket& request, std::vector<uint8_t>&) {
      if (request.packet_id == packet_id) {
        std::unique_lock lock(mutex_);
        if (seen_++ < answered_first) return OpenRGBSdkServer::ReplyAction::Send;
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
      }
      return OpenRGBSdkServer::ReplyAction::Send;
    });
  }
  ~HeldOpenRGBReply() { release(); }
  HeldOpenRGBReply(const HeldOpenRGBReply&) = delete;
  HeldOpenRGBReply& operator=(const HeldOpenRGBReply&) = delete;

  // True once a request to be held has come in (within 20 s).
  bool wait_until_asked() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return asked_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int seen_ = 0;
  bool asked_ = false;
  bool released_ = false;
};

}  // namespace brilvane::testing

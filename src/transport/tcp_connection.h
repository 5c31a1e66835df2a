#pragma once
// A blocking-with-deadline TCP client socket: every call waits at most until the time-out it is
// given, so no peer can hold the caller longer. A cancel test, when set, is polled at least every
// 100 ms while a call waits and ends the wait with ConnectionError (has_arrived, which takes
// nothing before all it waits for has come, only stops waiting). One thread uses a connection at
// a time. Bytes read ahead (has_arrived) are held and handed out first by the next receive.
//
// The two directions are apart: a receive cut short leaves the stream of what was sent whole, so
// requests that wait for no answer can still follow; only a send cut short after part of its
// bytes went out leaves the peer a request it cannot read to its end.
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace brilvane {

// The connection failed, was lost, or a wait ran out; the stream is unusable afterwards.
class ConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when a wait should end now (the caller is shutting down or was interrupted).
using CancelCheck = std::function<bool()>;

class TcpConnection {
 public:
  // Connects within `timeout_s`; throws ConnectionError on failure.
  TcpConnection(const std::string& host, int port, double timeout_s, CancelCheck cancelled = {});
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  void send_all(std::span<const uint8_t> bytes, double timeout_s);
  // False once a send_all ended after part of its bytes went out.
  bool sends_whole() const { return sends_whole_; }
  // Reads exactly `count` bytes; throws ConnectionError on a closed stream or time-out.
  std::vector<uint8_t> receive_exact(size_t count, double timeout_s);
  // Waits up to `timeout_s` for readable data; false when none came.
  bool wait_readable(double timeout_s);
  // Reads what arrives within `timeout_s` (0: only what has arrived) until `count` bytes are held;
  // true once they are, false when the time ran out or the cancel test said so. Throws
  // ConnectionError on a closed stream.
  bool has_arrived(size_t count, double timeout_s = 0.0);
  // The first `count` bytes held; has_arrived(count) said true.
  std::span<const uint8_t> held(size_t count) const { return std::span(held_).first(count); }
  // Replaces the cancel test used by later calls (empty: none).
  void set_cancel_check(CancelCheck cancelled) { cancelled_ = std::move(cancelled); }

 private:
  int fd_ = -1;
  CancelCheck cancelled_;
  std::vector<uint8_t> held_;  // read ahead, not yet received
  bool sends_whole_ = true;
};

// True when a TCP connection to host:port opens within `timeout_s`; it is closed at once.
bool is_tcp_port_open(const std::string& host, int port, double timeout_s) noexcept;

}  // namespace brilvane

#pragma once
// A loopback port that neither takes nor refuses a connection for as long as the object lives: a
// listener whose queue one connection already fills and that never takes it, so the system drops
// every further attempt unanswered, as a host behind a firewall that drops them does. A
// connection there times out.
namespace brilvane::testing {

class SilentLoopbackPort {
 public:
  SilentLoopbackPort();  // throws std::runtime_error when it cannot be set up
  ~SilentLoopbackPort();
  SilentLoopbackPort(const SilentLoopbackPort&) = delete;
  SilentLoopbackPort& operator=(const SilentLoopbackPort&) = delete;

  int port() const { return port_; }

 private:
  int listener_ = -1;
  int queued_ = -1;  // the connection that fills the queue
  int port_ = 0;
};

}  // namespace brilvane::testing

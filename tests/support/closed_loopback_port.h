#pragma once
// A loopback port where no server listens for as long as the object lives. A socket is bound to it
// and never listens: a connection there is refused, as where nothing runs, and no other program (a
// test run beside this one) can start a server on it meanwhile, as it can on a port that was only
// free when asked. release() gives the port up, for a server the test starts there itself.
namespace brilvane::testing {

class ClosedLoopbackPort {
 public:
  ClosedLoopbackPort();  // throws std::runtime_error when no port can be bound
  ~ClosedLoopbackPort();
  ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
  ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

  int port() const { return port_; }
  void release();

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace brilvane::testing

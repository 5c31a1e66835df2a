#pragma once
// A network of the test's own, for tests whose OpenRGB host is another machine: the calling thread
// moves into a network namespace made for it ("this machine": its loopback, and THIS_MACHINE on a
// veth link) whose link leads to a second namespace ("another machine", OTHER_MACHINE), where
// nothing listens unless the test serves there (on_other_machine): a connection to it is truly
// refused, or answered. Every thread and process the calling thread starts from then on is in the
// test's network too, so nothing the test sends leaves this machine. The thread moves back when
// the object goes; what it started meanwhile stays where it was started. Needs root
// (CAP_SYS_ADMIN and CAP_NET_ADMIN).
#include <functional>
#include <string>

namespace brilvane::testing {

class TestNetwork {
 public:
  static constexpr const char* THIS_MACHINE = "10.47.0.1";   // this machine's interface address
  static constexpr const char* OTHER_MACHINE = "10.47.0.2";  // the other machine, one hop away

  TestNetwork();
  ~TestNetwork();
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  // Why the network could not be made; empty when it was (the calling thread is in it then).
  const std::string& unavailable() const { return unavailable_; }
  // Runs `work` on the calling thread inside the other machine: the sockets it opens (a server's
  // listening one) are the other machine's.
  void on_other_machine(const std::function<void()>& work) const;

 private:
  int home_ = -1;   // the calling thread's network before
  int own_ = -1;    // the test's network ("this machine")
  int other_ = -1;  // the other machine's
  std::string unavailable_;
};

}  // namespace brilvane::testing

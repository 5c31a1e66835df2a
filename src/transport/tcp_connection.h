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
//
// A host name is looked up before the time-out begins and takes what the system's name server
// takes (a dead one: many seconds); with a cancel test the lookup runs on a thread of its own and
// the wait for it ends once the test says so. A numeric address is never looked up.
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/port_probe.h"

namespace brilvane {

// The connection failed, was lost, or a wait ran out; the stream is unusable afterwards.
class ConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host name could not be looked up because the name server did not answer: the wait for it
// was given up, or the resolver itself ran out of time (EAI_AGAIN). Nothing is known then of the
// host or its port.
class NameLookupUnanswered : public ConnectionError {
 public:
  using ConnectionError::ConnectionError;
};

// The host name has no address: the name server knows no such name (or no address of it).
class NameNotFound : public ConnectionError {
 public:
  using ConnectionError::ConnectionError;
};

// Every address the host stands for refused the connection: nothing listens on the port there.
class ConnectionRefused : public ConnectionError {
 public:
  using ConnectionError::ConnectionError;
};

// True when a wait should end now (the caller is shutting down or was interrupted).
using CancelCheck = std::function<bool()>;

// One address a host stands for, as getaddrinfo gives it.
struct ResolvedAddress {
  int family = 0;
  int socktype = 0;
  int protocol = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
};
// Turns a host name and port into the addresses to connect to; throws ConnectionError when there
// are none. May run on after its caller stopped waiting for it, so it owns whatever it uses.
using NameLookup = std::function<std::vector<ResolvedAddress>(const std::string& host, int port)>;
// The system's resolver (getaddrinfo).
std::vector<ResolvedAddress> system_name_lookup(const std::string& host, int port);

// The addresses of `host` as a connection looks them up: a numeric address at once, a name through
// `lookup` (empty: the system's), on a thread of its own while `cancelled` is set, the wait ending
// once it says so. Throws NameLookupUnanswered, NameNotFound (also for a lookup that gives no
// address) or ConnectionError (also for a lookup that fails in any other way): an exception made
// here, on the caller's thread, of the lookup's failure's kind and with its text.
std::vector<ResolvedAddress> look_up_host(const std::string& host, int port, const CancelCheck& cancelled = {},
                                          const NameLookup& lookup = {});

class TcpConnection {
 public:
  // Connects within `timeout_s` once the host is looked up (`lookup`; empty: the system's);
  // throws ConnectionError on failure (ConnectionRefused where every address refused).
  TcpConnection(const std::string& host, int port, double timeout_s, CancelCheck cancelled = {},
                const NameLookup& lookup = {});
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

// Whether a TCP connection to host:port opens within `timeout_s` once the host is looked up; it is
// closed at once. Refused at every address: closed; timed out, unreachable, or a lookup that
// failed otherwise: no_answer. A cancel test, when set, ends every wait as a connection's does: a
// lookup it cuts short gives lookup_unanswered, any other wait no_answer. A name without an
// address gives name_not_found.
PortProbe probe_tcp_port(const std::string& host, int port, double timeout_s, const NameLookup& lookup = {},
                         const CancelCheck& cancelled = {}) noexcept;

}  // namespace brilvane

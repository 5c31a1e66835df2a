/*
 * Binds a TCP socket to port 0 on the loopback address, so the system picks a free port, and reads
 * the chosen number back.
 */
#include "support/closed_loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace brilvane::testing {

ClosedLoopbackPort::ClosedLoopbackPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // No destructor runs for an object whose constructor throws, so the descriptor is closed here.
    release();
    throw std::runtime_error("cannot bind a loopback port");
  }
  port_ = ntohs(address.sin_port);
}

ClosedLoopbackPort::~ClosedLoopbackPort() { release(); }

void ClosedLoopbackPort::release() {
  if (fd_ >= 0) ::close(fd_);
  // With -1 stored, a second call closes nothing.
  fd_ = -1;
}

}  // namespace brilvane::testing

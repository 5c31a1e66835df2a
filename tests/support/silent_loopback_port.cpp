/*
 * Binds a listener to a port the system picks, then fills its queue with a connection of its own
 * that is never accepted. Both sockets stay open until the destructor closes them.
 */
#include "support/silent_loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace brilvane::testing {

SilentLoopbackPort::SilentLoopbackPort() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // sin_port stays 0, which asks bind() for a free port; getsockname() then puts the chosen one
  // into `address` for connect() and port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A backlog of 0 holds one connection that was not taken; the system drops the attempts after it.
  const bool listening = listener_ >= 0 &&
                         ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                         ::listen(listener_, 0) == 0 &&
                         ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  queued_ = listening ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (queued_ < 0 || ::connect(queued_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The destructor does not run when the constructor throws, so whatever was opened is closed
    // here.
    if (queued_ >= 0) ::close(queued_);
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("cannot set up a loopback port that does not answer");
  }
  port_ = ntohs(address.sin_port);
}

SilentLoopbackPort::~SilentLoopbackPort() {
  ::close(queued_);
  ::close(listener_);
}

}  // namespace brilvane::testing

#pragma once
// What a look at a server's TCP port found. A host name the name server did not answer for is told
// apart from a port that refused: nothing is known then of the server itself.
namespace brilvane {

enum class PortProbe {
  open,               // a connection opened
  closed,             // refused, timed out or unreachable, or the host name has no address
  lookup_unanswered,  // the host name could not be looked up: the name server did not answer in time
};

}  // namespace brilvane

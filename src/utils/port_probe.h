#pragma once
// What a look at a server's TCP port found. A host name that could not be looked up (the name
// server did not answer, or knows no such name) is told apart from a port that refused: nothing
// is known then of the server itself.
namespace brilvane {

enum class PortProbe {
  open,               // a connection opened
  closed,             // refused, timed out or unreachable; also a lookup that failed otherwise
  lookup_unanswered,  // the host name could not be looked up: the name server did not answer in time
  name_not_found,     // the host name has no address: the name server knows no such name
};

}  // namespace brilvane

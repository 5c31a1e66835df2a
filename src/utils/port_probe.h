#pragma once
// What a look at a server's TCP port found. A port that refused is told apart from one that gave
// no answer (a server may still be there, behind a firewall that drops connections, or hung), and
// both from a host name that could not be looked up (the name server did not answer, or knows no
// such name): nothing is known then of the server itself.
namespace brilvane {

enum class PortProbe {
  open,               // a connection opened
  closed,             // refused at every address the host stands for: nothing listens there
  no_answer,          // neither taken nor refused in time (timed out, unreachable), or the lookup failed otherwise
  lookup_unanswered,  // the host name could not be looked up: the name server did not answer in time
  name_not_found,     // the host name has no address: the name server knows no such name
};

}  // namespace brilvane

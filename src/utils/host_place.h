#pragma once
// Where a host named in the settings stands, as far as starting a server for it goes: a server
// started here is reached only through an address of this machine, so one is started (and server
// processes ended) only for a host that is known to be this machine.
namespace brilvane {

enum class HostPlace {
  this_machine,       // every address it stands for is a loopback address or one of this machine's
  other_machine,      // its addresses are known, and not all of them are this machine's
  name_not_found,     // the name has no address (the name server knows no such name)
  lookup_unanswered,  // the name server did not answer in time, or the wait for it was given up
  lookup_failed,      // the lookup failed otherwise
};

}  // namespace brilvane

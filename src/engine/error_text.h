#pragma once
// Failure texts of the audio side: "<type name>: <message>", the type name being the error class's
// own name without its namespace (runtime_error, bad_alloc, PortAudioError ...).
#include <exception>
#include <string>

namespace brilvane {

std::string error_type_name(const std::exception& error);
// The error class's full name with its namespaces ("std::runtime_error"), as trace lines give it.
std::string qualified_error_type_name(const std::exception& error);
// The same name of the exception in flight, "unknown" for one that is no std::exception (for
// catch (...) handlers).
std::string current_error_type_name();
std::string error_description(const std::exception& error);
// The description of the exception in flight (for catch (...) handlers).
std::string current_error_description();

}  // namespace brilvane

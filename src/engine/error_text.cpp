/*
 * Turns exceptions into readable type names and descriptions, either from a reference or from the
 * exception being handled.
 */
#include "engine/error_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace brilvane {

std::string qualified_error_type_name(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  // The demangler allocates its result with malloc, so the owner releases it with free.
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                        &std::free);
  return status == 0 && demangled ? demangled.get() : mangled;
}

std::string error_type_name(const std::exception& error) {
  std::string name = qualified_error_type_name(error);
  // Template arguments go first, as they may contain "::": ns::Error<other::Tag> becomes Error,
  // where the reverse order would leave Tag>.
  if (const auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
  if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

std::string error_description(const std::exception& error) { return error_type_name(error) + ": " + error.what(); }

std::string current_error_type_name() {
  try {
    // Rethrows the exception being handled to learn its type, so call this only while one is being
    // handled; otherwise the program terminates.
    throw;
  } catch (const std::exception& error) {
    return qualified_error_type_name(error);
  } catch (...) {
    return "unknown";
  }
}

std::string current_error_description() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error_description(error);
  } catch (...) {
    return "unknown: an error of unknown type";
  }
}

}  // namespace brilvane

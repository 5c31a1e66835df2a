/*
 * Keeps a per-thread stack of scopes linked through outer_: construction pushes onto innermost and
 * destruction pops, so scopes must end in reverse order of their creation.
 */
#include "app/controller/openrgb_work_scope.h"

#include <utility>

namespace brilvane {
namespace {

thread_local OpenRGBWorkScope* innermost = nullptr;

}  // namespace

OpenRGBWorkScope::OpenRGBWorkScope(std::function<bool()> cut_short)
    : cut_short_(std::move(cut_short)), outer_(innermost) {
  innermost = this;
}

OpenRGBWorkScope::~OpenRGBWorkScope() { innermost = outer_; }

OpenRGBWorkScope* OpenRGBWorkScope::current() { return innermost; }

void OpenRGBWorkScope::note_wait_ended() {
  // The walk goes outward from this scope, so scopes nested inside it stay unmarked.
  for (OpenRGBWorkScope* scope = this; scope != nullptr; scope = scope->outer_) scope->wait_ended_ = true;
}

}  // namespace brilvane

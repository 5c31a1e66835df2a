#include "utils/stream_capture.h"

#include <iostream>

#include "utils/unicode_text.h"

namespace brilvane {
namespace {

// A line that never ends is handed on in pieces of this size rather than held without bound.
constexpr size_t MAX_PENDING_BYTES = 64 * 1024;

// Set while this thread is inside a capture buffer: a write made from within the callback (or by
// the forward stream) goes straight to the real stream instead of deadlocking on the buffer's lock.
thread_local bool inside_capture = false;

class CaptureScope {
 public:
  CaptureScope() { inside_capture = true; }
  ~CaptureScope() { inside_capture = false; }
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;
};

}  // namespace

bool contains_noisy_pattern(std::string_view text) {
  for (const std::string_view pattern : NOISY_PATTERNS) {
    if (text.find(pattern) != std::string_view::npos) return true;
  }
  return false;
}

void StreamProxy::write(std::string_view text) {
  if (!text.empty() && contains_noisy_pattern(text)) return;
  if (forward_) forward_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
  if (unicode_trim(text).empty()) return;
  std::string_view without_breaks = text;
  while (without_breaks.ends_with('\n')) without_breaks.remove_suffix(1);
  if (on_text_) on_text_(std::string(without_breaks));
}

void StreamProxy::flush() {
  if (forward_) forward_->pubsync();
}

LineCaptureBuffer::LineCaptureBuffer(std::streambuf* forward, CapturedTextCallback on_text)
    : proxy_(forward, std::move(on_text)), forward_(forward) {}

LineCaptureBuffer::~LineCaptureBuffer() { finish(); }

void LineCaptureBuffer::finish() {
  if (inside_capture) return;
  std::lock_guard lock(mutex_);
  CaptureScope scope;
  deliver_locked(true);
  proxy_.flush();
}

LineCaptureBuffer::int_type LineCaptureBuffer::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  if (inside_capture) {
    if (forward_) forward_->sputc(c);
    return ch;
  }
  std::lock_guard lock(mutex_);
  CaptureScope scope;
  pending_.push_back(c);
  if (c == '\n' || pending_.size() >= MAX_PENDING_BYTES) deliver_locked(c != '\n');
  return ch;
}

std::streamsize LineCaptureBuffer::xsputn(const char* text, std::streamsize count) {
  if (count <= 0) return 0;
  const std::string_view piece(text, static_cast<size_t>(count));
  if (inside_capture) {
    if (forward_) forward_->sputn(text, count);
    return count;
  }
  std::lock_guard lock(mutex_);
  CaptureScope scope;
  pending_.append(piece);
  if (piece.find('\n') != std::string_view::npos) deliver_locked(false);
  if (pending_.size() >= MAX_PENDING_BYTES) deliver_locked(true);
  return count;
}

int LineCaptureBuffer::sync() {
  if (inside_capture) return forward_ ? forward_->pubsync() : 0;
  std::lock_guard lock(mutex_);
  CaptureScope scope;
  proxy_.flush();
  return 0;
}

void LineCaptureBuffer::deliver_locked(bool whole) {
  const size_t end = whole ? pending_.size() : pending_.rfind('\n') + 1;  // npos + 1 == 0
  if (end == 0) return;
  const std::string unit = pending_.substr(0, end);
  pending_.erase(0, end);
  proxy_.write(unit);
}

namespace {

// The process's capturing buffers and the callback they hand to. The callback is called with the
// receiver lock held, so restoring waits for a callback under way and none starts after it.
struct StreamTap {
  std::mutex receiver_mutex;
  CapturedTextCallback receiver;
  const void* owner = nullptr;  // the capture that set `receiver`
  std::streambuf* orig_stdout = std::cout.rdbuf();
  std::streambuf* orig_stderr = std::cerr.rdbuf();
  LineCaptureBuffer stdout_capture{orig_stdout, [this](const std::string& text) { hand_on(text); }};
  LineCaptureBuffer stderr_capture{orig_stderr, [this](const std::string& text) { hand_on(text); }};

  StreamTap() {
    std::cout.rdbuf(&stdout_capture);
    std::cerr.rdbuf(&stderr_capture);
  }
  // At the process's end, when no other thread writes any more.
  ~StreamTap() {
    std::cout.rdbuf(orig_stdout);
    std::cerr.rdbuf(orig_stderr);
  }
  void hand_on(const std::string& text) {
    std::lock_guard lock(receiver_mutex);
    if (receiver) receiver(text);
  }
};

StreamTap& stream_tap() {
  static StreamTap tap;
  return tap;
}

}  // namespace

void install_standard_stream_tap() { stream_tap(); }

void StandardStreamCapture::install() {
  if (installed_) return;
  StreamTap& tap = stream_tap();
  std::lock_guard lock(tap.receiver_mutex);
  tap.receiver = on_text_;
  tap.owner = this;
  installed_ = true;
}

void StandardStreamCapture::restore() {
  if (!installed_) return;
  StreamTap& tap = stream_tap();
  tap.stdout_capture.finish();
  tap.stderr_capture.finish();
  std::lock_guard lock(tap.receiver_mutex);
  if (tap.owner == this) {
    tap.receiver = nullptr;
    tap.owner = nullptr;
  }
  installed_ = false;
}

}  // namespace brilvane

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

void StandardStreamCapture::install() {
  if (installed()) return;
  orig_stdout_ = std::cout.rdbuf();
  orig_stderr_ = std::cerr.rdbuf();
  stdout_capture_ = std::make_unique<LineCaptureBuffer>(orig_stdout_, on_text_);
  stderr_capture_ = std::make_unique<LineCaptureBuffer>(orig_stderr_, on_text_);
  std::cout.rdbuf(stdout_capture_.get());
  std::cerr.rdbuf(stderr_capture_.get());
}

void StandardStreamCapture::restore() {
  if (!installed()) return;
  std::cout.rdbuf(orig_stdout_);
  std::cerr.rdbuf(orig_stderr_);
  stdout_capture_->finish();
  stderr_capture_->finish();
  // The buffers stay alive until the next install or the end of this object, in case a thread
  // still holds a stream sentry on them.
  orig_stdout_ = nullptr;
  orig_stderr_ = nullptr;
}

}  // namespace brilvane

#pragma once
// Capture of the process's standard output and error streams for the debug console: what the
// application's components write to std::cout and std::cerr still reaches the real stream, and
// each non-blank piece is also handed to a callback (the window's line queue). Five known noise
// messages are dropped on both ways.
//
// A "write" is one whole line or several: the stream buffer collects what is inserted and hands it
// on up to and including the last line feed, so `std::cerr << "[x] " << what << std::endl` is one
// write although the unit-buffered std::cerr flushes after every insertion. A tail without a line
// feed waits for the rest of its line (or for the capture to end).
//
// C stdio (printf, fputs on stdout/stderr) is not touched, so a test runner that prints through it
// is never captured.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

namespace brilvane {

// Text that holds any of these (case-sensitive, anywhere) is dropped whole: neither passed on nor
// handed to the callback.
inline constexpr std::array<std::string_view, 5> NOISY_PATTERNS{
    "QWindowsBackingStore::flush: GetDC failed",
    "qt.qpa.window: SetProcessDpiAwarenessContext() failed",
    "QFont::setPointSize: Point size <= 0",
    "Connection attempt failed",
    "Could not open PawnIO",
};

bool contains_noisy_pattern(std::string_view text);

// Receives one captured text (without its trailing line feeds). Called on the writing thread, with
// the stream's lock held: it must not write to a captured stream itself (such writes go straight
// to the real stream).
using CapturedTextCallback = std::function<void(const std::string&)>;

// The stand-in of one standard stream: `write` drops noise, passes the text on to `forward`
// unchanged and hands each text that is not only white space, minus its trailing line feeds, to
// `on_text`. Stateless apart from its two members, so it is as thread-safe as `forward`.
class StreamProxy {
 public:
  StreamProxy(std::streambuf* forward, CapturedTextCallback on_text)
      : forward_(forward), on_text_(std::move(on_text)) {}

  void write(std::string_view text);
  void flush();

 private:
  std::streambuf* forward_;
  CapturedTextCallback on_text_;
};

// A stream buffer that collects what is inserted into its stream and passes it to a StreamProxy
// in whole lines (see the file comment). Any number of threads may write; one mutex orders them.
class LineCaptureBuffer : public std::streambuf {
 public:
  LineCaptureBuffer(std::streambuf* forward, CapturedTextCallback on_text);
  ~LineCaptureBuffer() override;

  // Passes on the tail that still waits for its line feed.
  void finish();

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // With `mutex_` held: hands `pending_` on up to its last line feed (all of it when `whole`).
  void deliver_locked(bool whole);

  StreamProxy proxy_;
  std::streambuf* forward_;
  std::mutex mutex_;
  std::string pending_;
};

// Replaces the buffers of std::cout and std::cerr by capturing ones and puts the originals back.
// GUI thread (install and restore); the captured streams themselves may be written from any
// thread. Destruction restores.
class StandardStreamCapture {
 public:
  explicit StandardStreamCapture(CapturedTextCallback on_text) : on_text_(std::move(on_text)) {}
  ~StandardStreamCapture() { restore(); }
  StandardStreamCapture(const StandardStreamCapture&) = delete;
  StandardStreamCapture& operator=(const StandardStreamCapture&) = delete;

  // Installs the capture once; a second call changes nothing.
  void install();
  // Gives the streams their own buffers back, after passing on what still waits; nothing when not
  // installed.
  void restore();
  bool installed() const { return orig_stdout_ != nullptr; }

 private:
  CapturedTextCallback on_text_;
  std::streambuf* orig_stdout_ = nullptr;
  std::streambuf* orig_stderr_ = nullptr;
  std::unique_ptr<LineCaptureBuffer> stdout_capture_;
  std::unique_ptr<LineCaptureBuffer> stderr_capture_;
};

}  // namespace brilvane

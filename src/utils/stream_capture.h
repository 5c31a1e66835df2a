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

// Gives std::cout and std::cerr capturing buffers for the rest of the process (the same ones
// hand what they capture to whichever StandardStreamCapture is installed, to none while none is).
// Call it before any other thread starts: a stream's buffer pointer is not safe to change while
// another thread writes to the stream. Later calls change nothing.
void install_standard_stream_tap();

// The window's capture of std::cout and std::cerr: while installed, what the tap captures goes to
// its callback. Installing and restoring never touch the streams' buffers once the tap is in
// place (the first install puts it in place when the program has not), so any thread may write
// meanwhile. GUI thread (install and restore). Destruction restores.
class StandardStreamCapture {
 public:
  explicit StandardStreamCapture(CapturedTextCallback on_text) : on_text_(std::move(on_text)) {}
  ~StandardStreamCapture() { restore(); }
  StandardStreamCapture(const StandardStreamCapture&) = delete;
  StandardStreamCapture& operator=(const StandardStreamCapture&) = delete;

  // Installs the capture once; a second call changes nothing.
  void install();
  // Passes on what still waits for its line feed and stops the callback; no callback runs once
  // this returns. Nothing when not installed.
  void restore();
  bool installed() const { return installed_; }

 private:
  CapturedTextCallback on_text_;
  bool installed_ = false;
};

}  // namespace brilvane

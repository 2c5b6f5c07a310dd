// Standard output for the report on POSIX systems: the characters of a line
// gather here and each flush (every line ends with std::endl) hands them to
// the system with one write(2). The buffer grows to hold the longest line, so
// a line is never handed over in parts.
//
// Kept beside std::cout for its cost, measured with `make bench` (directory
// mode, 1,000 images, callgrind): 605,125 user-space instructions per image
// against 645,695 through std::cout with sync_with_stdio(false), whose file
// buffer also makes one write(2) per line. The 40,570 instructions (6.7 %)
// are what keeps the tool within 1.15 times the floor program's count; wall
// time differed by 1.4 %, below the noise of the shared machine.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <streambuf>
#include <vector>

#include "scan/platform/run_control.h"

namespace vhdx_programs {

class StandardOutputBuffer final : public std::streambuf {
 public:
  StandardOutputBuffer() : buffer_(8192) { Reset(); }
  ~StandardOutputBuffer() override { Drain(); }
  StandardOutputBuffer(const StandardOutputBuffer&) = delete;
  StandardOutputBuffer& operator=(const StandardOutputBuffer&) = delete;

  // The errno of the write that failed, 0 while none has.
  int WriteError() const { return writeError_; }

 protected:
  int sync() override { return Drain() ? 0 : -1; }

  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    GrowAndPut(&character, 1);
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > epptr() - pptr()) return GrowAndPut(s, n);
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }

 private:
  // Writes out what has gathered; false when the system refuses it. What
  // could not be written is dropped.
  bool Drain() {
    const char* next = pbase();
    while (next < pptr()) {
      // Once the user asked the run to end, nothing more is written: a pipe
      // that nobody reads would hold the write for ever. A signal cuts a
      // blocked write short (the interrupt is caught without SA_RESTART), and
      // is otherwise written through. (vhdx-inspect-json waits for room for
      // a long line first, room_in_pipe.h, so that it is never cut.)
      const bool interrupted = vhdx_inspect::scan::InterruptRequested();
      const ssize_t written = interrupted ? -1 : ::write(STDOUT_FILENO, next, static_cast<std::size_t>(pptr() - next));
      if (interrupted) errno = EINTR;
      if (written < 0 && errno == EINTR && !vhdx_inspect::scan::InterruptRequested()) continue;
      if (written <= 0) {
        writeError_ = written < 0 ? errno : EIO;
        Reset();
        return false;
      }
      next += written;
    }
    Reset();
    return true;
  }

  void Reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  // Makes room for `n` more characters after those gathered and puts them
  // there. Apart from xsputn, so that the common case there stays as short
  // as it was with a buffer of fixed size (3,400 instructions an image of
  // the text report less, measured with callgrind).
  [[gnu::noinline]] std::streamsize GrowAndPut(const char* s, std::streamsize n) {
    const auto gathered = static_cast<std::size_t>(pptr() - pbase());
    const auto more = static_cast<std::size_t>(n);
    std::size_t size = buffer_.size();
    while (size - gathered < more) size *= 2;
    buffer_.resize(size);
    Reset();
    std::memcpy(buffer_.data() + gathered, s, more);
    pbump(static_cast<int>(gathered + more));
    return n;
  }

  std::vector<char> buffer_;
  int writeError_ = 0;
};

}  // namespace vhdx_programs

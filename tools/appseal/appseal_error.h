#pragma once
// The one failure type of the signing tool. The text is printed as it stands
// (it carries its own line end, or deliberately none), on the channel the
// tool's users have always seen it on.

#include <stdexcept>
#include <string>

namespace appseal {

enum class Channel { Out, Err };

class AppsealError : public std::runtime_error {
 public:
  AppsealError(std::string text, Channel channel, int exitCode = 1)
      : std::runtime_error(std::move(text)), channel_(channel), exitCode_(exitCode) {}
  Channel channel() const { return channel_; }
  int exitCode() const { return exitCode_; }

 private:
  Channel channel_;
  int exitCode_;
};

// Arithmetic faults go to standard output with exit code 1.
[[noreturn]] inline void ArithmeticFault(std::string text) {
  throw AppsealError(std::move(text), Channel::Out, 1);
}

// Everything else the tool reports goes to standard error with exit code 1.
[[noreturn]] inline void Fail(std::string text) {
  throw AppsealError(std::move(text), Channel::Err, 1);
}

// A broken invariant of the number package (no input is known to cause one):
// the run stops rather than write a wrong signature.
[[noreturn]] inline void InternalFault(const char* what) {
  Fail(std::string("appseal: internal arithmetic fault (") + what + ")\n");
}

}  // namespace appseal

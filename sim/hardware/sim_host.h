#pragma once
// How the simulation core reaches the user. The core never shows a window of
// its own: a watch-point hit asks Yes/No, the flash chip reports a chip erase,
// the LCD asks for a repaint and the key timing pumps the UI's messages, all
// through the host installed here. Calcdbg installs its own; tests install a
// recording double; without either the core runs silently (every prompt
// answers No, so a watch point never stops a machine nobody is watching).
#include <string>

namespace sim {

class ISimHost {
 public:
  virtual ~ISimHost() = default;
  // A message box with an OK button.
  virtual void Message(const std::string& text) = 0;
  // The same, captioned "Error": a device the user chose cannot be used.
  virtual void ErrorMessage(const std::string& text) { Message(text); }
  // The same, but the caller goes on at once: a device that went away under
  // a running machine, which keeps running while the user reads it.
  virtual void ErrorNotice(const std::string& text) { ErrorMessage(text); }
  // A Yes/No box with the exclamation icon; true for Yes. Called on the thread
  // that made the access, which blocks until it is answered.
  virtual bool AskYesNo(const std::string& text) = 0;
  // Repaint the LCD area of the calculator window (or the enlarged display).
  virtual void InvalidateLcdArea() = 0;
  // Handle one waiting UI message of the calling thread; true if there was one.
  virtual bool PumpMessage() = 0;
};

class SilentSimHost final : public ISimHost {
 public:
  void Message(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  void InvalidateLcdArea() override {}
  bool PumpMessage() override { return false; }
};

// The host in force (the silent one unless another is installed). Safe to call
// from any thread.
ISimHost& SimHost();
// Installs `host` (nullptr restores the silent host). Install before the
// machine's threads start; the host must outlive its installation.
void SetSimHost(ISimHost* host);

class ScopedSimHost {
 public:
  explicit ScopedSimHost(ISimHost& host) { SetSimHost(&host); }
  ~ScopedSimHost() { SetSimHost(nullptr); }
  ScopedSimHost(const ScopedSimHost&) = delete;
  ScopedSimHost& operator=(const ScopedSimHost&) = delete;
};

}  // namespace sim

/*
 * Messages, errors and prompts go into one list, so a test can check their order across kinds as
 * well as their text. One mutex guards the list, the scripted answers and both counters, so calls
 * may come from another thread while a test reads. A prompt never waits, so its answer must be
 * queued beforehand.
 */
#pragma once
// A host double for tests: keeps every text the core shows, in order, and
// answers Yes/No prompts from a script (No once the script runs out).
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sim/hardware/sim_host.h"

namespace sim {

class RecordingSimHost final : public ISimHost {
 public:
  struct Entry {
    enum Kind { kMessage, kYesNo, kError } kind;
    std::string text;
    // Compares kind and text, so an error and a message with equal text differ.
    bool operator==(const Entry&) const = default;
  };

  void Message(const std::string& text) override {
    std::lock_guard lock(m_);
    entries_.push_back({Entry::kMessage, text});
  }
  void ErrorMessage(const std::string& text) override {
    std::lock_guard lock(m_);
    entries_.push_back({Entry::kError, text});
  }
  // After a single AnswerNext(true), the first prompt returns true and the second false; both are
  // recorded.
  bool AskYesNo(const std::string& text) override {
    std::lock_guard lock(m_);
    entries_.push_back({Entry::kYesNo, text});
    if (answers_.empty()) return false;
    bool yes = answers_.front();
    answers_.pop_front();
    return yes;
  }
  void InvalidateLcdArea() override {
    std::lock_guard lock(m_);
    ++repaints_;
  }
  bool PumpMessage() override {
    std::lock_guard lock(m_);
    ++pumps_;
    return false;
  }

  void AnswerNext(bool yes) {
    std::lock_guard lock(m_);
    answers_.push_back(yes);
  }
  // Returns a copy, which later calls cannot change.
  std::vector<Entry> Entries() const {
    std::lock_guard lock(m_);
    return entries_;
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(m_);
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.text);
    return out;
  }
  int Repaints() const {
    std::lock_guard lock(m_);
    return repaints_;
  }
  int Pumps() const {
    std::lock_guard lock(m_);
    return pumps_;
  }
  // Unused answers stay queued and go to the next prompts.
  void Clear() {
    std::lock_guard lock(m_);
    entries_.clear();
    repaints_ = pumps_ = 0;
  }

 private:
  mutable std::mutex m_;
  std::vector<Entry> entries_;
  std::deque<bool> answers_;
  int repaints_ = 0;
  int pumps_ = 0;
};

}  // namespace sim

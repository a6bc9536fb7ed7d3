#include "link/protocol/app_list_decoder.h"

#include <algorithm>
#include <optional>

namespace qwlink {

namespace {

constexpr uint8_t kTagEnd = 0xFF;
constexpr uint8_t kTagHeaderBlock = 0x03;
constexpr uint8_t kTagDate = 0x09;
constexpr uint8_t kFieldHeader = 0x00;  // an application header begins (a container)
constexpr uint8_t kFieldProgramId = 0x10;
constexpr uint8_t kFieldMajor = 0x20;
constexpr uint8_t kFieldMinor = 0x30;
constexpr uint8_t kFieldName = 0x40;
constexpr uint8_t kFieldGroup = 0x70;  // a container of further fields
constexpr uint8_t kFieldSigned = 0x20;  // under tag 0x03: the dated part follows

bool IsHeaderTag(uint8_t t) { return t == 0x80 || t == 0x81; }
bool IsPlainTag(uint8_t t) { return t >= 0x01 && t <= 0x0A; }

// The decoder's walk over the bytes; every read is checked, and a read past
// the end stops the walk (`pos` then stays at or beyond the end).
class Walk {
 public:
  explicit Walk(std::span<const uint8_t> b) : b_(b) {}
  bool AtEnd() const { return pos_ >= b_.size(); }
  std::optional<uint8_t> Byte() {
    if (AtEnd()) return std::nullopt;
    return b_[pos_++];
  }
  // `n` bytes high byte first, the low 32 bits kept; nullopt when they are not all there.
  std::optional<uint32_t> BigEndian(size_t n) {
    if (n > b_.size() - pos_) {
      pos_ = b_.size();
      return std::nullopt;
    }
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | b_[pos_++];
    return v;
  }
  // `n` bytes, or nullopt when they are not all there.
  std::optional<std::span<const uint8_t>> Take(size_t n) {
    if (n > b_.size() - pos_) {
      pos_ = b_.size();
      return std::nullopt;
    }
    std::span<const uint8_t> s = b_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void Pass(size_t n) { pos_ = n > b_.size() - pos_ ? b_.size() : pos_ + n; }

  // Passes over a field's bytes: C of them, or a count of C - 12 bytes and
  // that many.
  void SkipRule(uint8_t c) {
    if (c <= 12) return Pass(c);
    if (const auto n = BigEndian(c - 12u)) Pass(*n);
  }
  // Enters a container: its 1, 2 or 4 length bytes are passed over and its
  // fields read next.
  void EnterRule(uint8_t c) {
    if (c <= 12) return Pass(c);
    Pass(c == 13 ? 1 : c == 14 ? 2 : 4);
  }

 private:
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

class Collector {
 public:
  explicit Collector(std::vector<AppRecord>& out) : out_(out) {}
  AppRecord record;
  void EmitIfComplete() {
    const bool complete = (!record.shortName.empty() && record.timeStamp != 0) || record.versionMajor != 0;
    if (complete && emitted_ < kMaxAppRecords) {
      out_.push_back(record);
      ++emitted_;
    }
    record = AppRecord{};
  }

 private:
  std::vector<AppRecord>& out_;
  size_t emitted_ = 0;
};

}  // namespace

void DecodeAppList(std::span<const uint8_t> bytes, std::vector<AppRecord>& out) {
  Walk w(bytes);
  Collector c(out);
  bool inside = false;
  bool header = false;
  while (!w.AtEnd()) {
    std::optional<uint8_t> t = w.Byte();
    if (t == 0) t = w.Byte();
    if (!t) break;
    const std::optional<uint8_t> f = w.Byte();
    if (*t == kTagEnd || !f) break;
    const uint8_t id = *f & 0xF0;
    const uint8_t size = *f & 0x0F;

    if (!inside) {
      if (IsHeaderTag(*t) && id == kFieldHeader) {
        inside = true;
        header = false;
        c.record = AppRecord{};
        w.EnterRule(size);
      } else if (IsPlainTag(*t)) {
        w.SkipRule(size);
      }
      continue;
    }

    if (*t == kTagHeaderBlock) {
      if (id == kFieldSigned) header = true;
      else if (!header) w.SkipRule(size);
    } else if (*t == kTagDate) {
      if (header && id == 0) {
        if (const auto v = w.BigEndian(size)) c.record.timeStamp = *v;
      } else {
        header = false;
        w.SkipRule(size);
      }
    } else if (IsPlainTag(*t)) {
      w.SkipRule(size);
    } else if (IsHeaderTag(*t)) {
      switch (id) {
        case kFieldHeader:
          c.EmitIfComplete();
          header = false;
          w.EnterRule(size);
          break;
        case kFieldProgramId:
          if (const auto v = w.BigEndian(size)) c.record.programID = uint16_t(*v);
          header = false;
          break;
        case kFieldMajor:
        case kFieldMinor: {
          if (const auto v = w.Take(size))
            (id == kFieldMajor ? c.record.versionMajor : c.record.versionMinor) = v->empty() ? 0 : v->back();
          header = false;
          break;
        }
        case kFieldName: {
          if (const auto v = w.Take(size)) {
            std::string name;
            for (uint8_t ch : *v)
              if (ch != 0 && name.size() < kMaxShortName) name.push_back(char(ch));
            c.record.shortName = std::move(name);
          }
          header = false;
          break;
        }
        case kFieldGroup:
          w.EnterRule(size);
          break;
        default:
          w.SkipRule(size);
          break;
      }
    }
  }
  c.EmitIfComplete();
}

}  // namespace qwlink

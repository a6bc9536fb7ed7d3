#pragma once
// A behavioural calculator for round trips: it keeps variables, free memory,
// version bytes, a screen, a key log, flash blocks, a certificate and the
// bytes of its application list, and answers the computer's packets as a
// calculator of the main model does (directory and application list
// included). It parses and writes bytes itself
// (nothing from the production packet classes), so a fault in those cannot
// hide behind the same fault here.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "idl/seqstream.h"
#include "platform/unknown.h"

namespace qwlink::testing {

class FakeCalculator final : public platform::ComObject<FakeCalculator, ISeqStream> {
 public:
  static constexpr uint8_t kId = 0x73;
  struct Var {
    std::vector<uint8_t> header;  // the 13 bytes a VAR carries: size, type, name, version, flag
    std::vector<uint8_t> data;
  };

  uint32_t free_bytes = 24000;
  std::vector<uint8_t> version = {1, 14, 2, 22, 0, 1, 9, 0};
  std::vector<uint8_t> screen = std::vector<uint8_t>(768, 0);
  std::vector<uint16_t> keys;
  // By type byte and the 8 name bytes.
  std::map<std::string, Var> vars;
  // Application blocks as programmed: by block address (page << 16 | address).
  std::map<uint32_t, std::vector<uint8_t>> flash;
  int flash_images = 0;  // EOTs that closed an application
  std::vector<uint8_t> certificate;
  // What the application list answers with (empty: SKIP, no applications).
  std::vector<uint8_t> app_list;

  static std::string Key(uint8_t type, const uint8_t* name8) { return std::string(1, char(type)) + std::string(name8, name8 + 8); }

  HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcb) override {
    if (!pv || !pcb || *pcb < 0 || *pcb > cb) return E_INVALIDARG;
    while (*pcb < cb && !out_.empty()) {
      pv[(*pcb)++] = out_.front();
      out_.pop_front();
    }
    return *pcb == cb ? S_OK : E_PENDING;
  }

  HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcb) override {
    if (!pv || !pcb || cb < 0) return E_INVALIDARG;
    in_.insert(in_.end(), pv, pv + cb);
    *pcb = cb;
    while (TakePacket()) {
    }
    return S_OK;
  }
  HRESULT AdvisePort(const std::string&) override { return S_OK; }
  HRESULT Close() override { return S_OK; }

 private:
  enum class Wait { Nothing, Data, CtsForVar, CtsForVersion, DirectoryAck, FlashData, CertData, CtsForList, CtsForEot };

  static bool HasData(uint8_t command) {
    return command == 0x06 || command == 0x15 || command == 0x36 || command == 0x88 || command == 0xA2 ||
           command == 0xC9;
  }

  // One whole packet from the computer, when it has arrived.
  bool TakePacket() {
    if (in_.size() < 4) return false;
    const uint8_t command = in_[1];
    const size_t length = in_[2] | in_[3] << 8;
    const size_t total = HasData(command) ? 4 + length + 2 : 4;
    if (in_.size() < total) return false;
    std::vector<uint8_t> data(in_.begin() + 4, in_.begin() + 4 + (HasData(command) ? length : 0));
    in_.erase(in_.begin(), in_.begin() + total);
    Answer(command, length, data);
    return true;
  }

  void Send(uint8_t command, const std::vector<uint8_t>* data = nullptr, uint16_t field = 0) {
    const uint16_t length = data ? uint16_t(data->size()) : field;
    for (uint8_t b : {kId, command, uint8_t(length), uint8_t(length >> 8)}) out_.push_back(b);
    if (!data) return;
    uint32_t sum = 0;
    for (uint8_t b : *data) out_.push_back(b), sum += b;
    out_.push_back(uint8_t(sum));
    out_.push_back(uint8_t(sum >> 8));
  }

  void Answer(uint8_t command, size_t length, const std::vector<uint8_t>& data) {
    switch (command) {
      case 0xC9:  // RTS: room for it?
        if (data.size() < 13) return Send(0x5A);
        pending_ = {data, {}};
        Send(0x56);
        if (size_t(data[0] | data[1] << 8) > free_bytes) return Skip(3);
        wait_ = Wait::Data;
        return Send(0x09);
      case 0x06:  // VAR: a flash block's header
        return Block(data);
      case 0x15:  // DATA of the announced variable
        if (wait_ == Wait::FlashData) {
          wait_ = Wait::Nothing;
          flash[block_address_] = data;
          in_image_ = true;
          return Send(0x56);
        }
        if (wait_ == Wait::CertData) {
          certificate.insert(certificate.end(), data.begin(), data.end());
          Send(0x56);
          return Send(0x09);  // the next block's, or the closing CTS
        }
        if (wait_ != Wait::Data) return Send(0x5A);
        wait_ = Wait::Nothing;
        pending_.data = data;
        free_bytes -= uint32_t(data.size());
        vars[Key(pending_.header[2], &pending_.header[3])] = pending_;
        return Send(0x56);
      case 0xA2: {  // REQ: the variable, or a refusal
        Send(0x56);
        if (data.size() >= 3 && data[2] == 0x19) return Directory();
        if (data.size() >= 3 && data[2] == 0x27) return AppList();
        auto it = data.size() >= 11 ? vars.find(Key(data[2], &data[3])) : vars.end();
        if (it == vars.end()) return Skip(0x22);
        pending_ = it->second;
        wait_ = Wait::CtsForVar;
        return Send(0x06, &pending_.header);
      }
      case 0x09:  // CTS
        Send(0x56);
        if (wait_ == Wait::CtsForList) {
          wait_ = Wait::CtsForEot;
          return Send(0x15, &app_list);
        }
        if (wait_ == Wait::CtsForEot) {
          wait_ = Wait::Nothing;
          return Send(0x92);
        }
        if (wait_ == Wait::CtsForVar) {
          wait_ = Wait::Nothing;
          return Send(0x15, &pending_.data);
        }
        if (wait_ == Wait::CtsForVersion) {
          wait_ = Wait::Nothing;
          return Send(0x15, &version);
        }
        return;
      case 0x88: {  // DEL
        auto it = data.size() >= 11 ? vars.find(Key(data[2], &data[3])) : vars.end();
        if (it == vars.end()) return Send(0x5A);
        free_bytes += uint32_t(it->second.data.size());
        vars.erase(it);
        return Send(0x56);
      }
      case 0x2D:  // VER
        wait_ = Wait::CtsForVersion;
        return Send(0x56);
      case 0x6D:  // SCR
        Send(0x56);
        return Send(0x15, &screen);
      case 0x87:  // KEY: the code is the length field
        keys.push_back(uint16_t(length));
        return Send(0x56);
      case 0x56:  // ACK: during a listing, the next entry
        if (wait_ == Wait::DirectoryAck) return NextEntry();
        return;
      case 0x92:  // EOT: after an application's blocks, ACK once it is in flash
        if (in_image_) {
          in_image_ = false;
          ++flash_images;
          Send(0x56);
        }
        wait_ = Wait::Nothing;
        return;
      default:  // ERR: nothing to answer
        return;
    }
  }

  void Directory() {
    const std::vector<uint8_t> free = {uint8_t(free_bytes), uint8_t(free_bytes >> 8), uint8_t(free_bytes >> 16)};
    Send(0x15, &free);
    listing_ = vars.begin();
    wait_ = Wait::DirectoryAck;
  }
  void NextEntry() {
    if (listing_ == vars.end()) {
      wait_ = Wait::Nothing;
      return Send(0x92);
    }
    std::vector<uint8_t> header = listing_->second.header;
    ++listing_;
    Send(0x06, &header);
  }
  void AppList() {
    if (app_list.empty()) return Skip(1);
    std::vector<uint8_t> header(13, 0);
    header[0] = uint8_t(app_list.size());
    header[1] = uint8_t(app_list.size() >> 8);
    header[2] = 0x27;
    wait_ = Wait::CtsForList;
    Send(0x06, &header);
  }
  // A block header: size (2), type, 0 0, kind, address (2), page, 0.
  void Block(const std::vector<uint8_t>& h) {
    if (h.size() != 10) return Send(0x5A);
    Send(0x56);
    if (h[2] == 0x25) {
      wait_ = Wait::CertData;
      return Send(0x09);
    }
    if (h[2] != 0x24) return Skip(2);
    block_address_ = uint32_t(h[8]) << 16 | uint32_t(h[6]) | uint32_t(h[7]) << 8;
    wait_ = Wait::FlashData;
    Send(0x09);
  }

  void Skip(uint8_t reason) {
    wait_ = Wait::Nothing;
    const std::vector<uint8_t> r = {reason};
    Send(0x36, &r);
  }

  std::vector<uint8_t> in_;
  std::deque<uint8_t> out_;
  Wait wait_ = Wait::Nothing;
  Var pending_;
  std::map<std::string, Var>::iterator listing_;
  uint32_t block_address_ = 0;
  bool in_image_ = false;
};

}  // namespace qwlink::testing

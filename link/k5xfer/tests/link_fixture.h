#pragma once
// What the link-object tests share: a stream that counts how it is opened and
// closed around the behavioural calculator, a connection whose listed
// directory and application list are canned, and small host-variable helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/hostvar/link_var.h"
#include "link/object/k5_connection.h"
#include "link/object/link_model.h"
#include "link/object/link_object.h"
#include "link/protocol/tests/fake_calculator.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/vars/var_factory.h"
#include "platform/errorinfo.h"

namespace qwlink::testing {

// The calculator behind a counting front: AdvisePort answers `advise_result`.
class CountingStream final : public platform::ComObject<CountingStream, ISeqStream> {
 public:
  ComPtr<FakeCalculator> calc = FakeCalculator::Create();
  int advised = 0;
  int closed = 0;
  std::string last_port;
  HRESULT advise_result = S_OK;
  std::function<void()> on_write;  // runs before each write reaches the calculator
  int writes = 0;

  HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcb) override { return calc->Read(pv, cb, pcb); }
  HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcb) override {
    ++writes;
    if (on_write) on_write();
    return calc->Write(pv, cb, pcb);
  }
  HRESULT AdvisePort(const std::string& port) override {
    ++advised;
    last_port = port;
    return advise_result;
  }
  HRESULT Close() override {
    ++closed;
    return S_OK;
  }
};

// A main-model connection whose listed directory and application list come
// from the test; everything else is the real one.
class CannedConnection final : public CK5Connection {
 public:
  struct Listing {
    uint32_t free_memory = 24000;
    // (type byte, name bytes, size, archived)
    struct Entry {
      uint8_t type;
      std::vector<uint8_t> name;
      uint16_t size;
      bool archived;
    };
    std::vector<Entry> entries;
    HRESULT directory_result = S_OK;
    std::vector<AppRecord> apps;
    HRESULT apps_result = S_OK;
    int app_list_runs = 0;
  };
  static Listing& Canned() {
    static Listing l;
    return l;
  }

  using CK5Connection::CK5Connection;

 protected:
  HRESULT ReadListedDirectory(CDirectory& d) override {
    Listing& l = Canned();
    if (FAILED(l.directory_result)) return l.directory_result;
    d.freeMemory = l.free_memory;
    for (const auto& e : l.entries) {
      std::unique_ptr<CCalcVar> v;
      HRESULT hr = CreateVarForType(m_profile, 0x73, e.type, v);
      if (FAILED(hr) || !v) return FAILED(hr) ? hr : E_FAIL;
      std::vector<uint8_t> h = {13, 0, uint8_t(e.size), uint8_t(e.size >> 8), e.type};
      std::vector<uint8_t> name = e.name;
      name.resize(8);
      h.insert(h.end(), name.begin(), name.end());
      h.push_back(0);
      h.push_back(e.archived ? 0x80 : 0);
      if (FAILED(hr = v->SetHeader(h))) return hr;
      if (e.archived) v->SetMemoryType(0x80);
      d.entries.push_back(std::move(v));
    }
    return S_OK;
  }
  HRESULT ReadApplications(std::vector<AppRecord>& apps, HRESULT& run) override {
    ++Canned().app_list_runs;
    run = Canned().apps_result;
    if (SUCCEEDED(run)) apps = Canned().apps;
    return S_OK;
  }
};

inline const LinkModel& CannedModel() {
  static const LinkModel model = [] {
    LinkModel m = K5LinkModel();
    m.newConnection = [](const ModelProfile& p, ISeqStream* s) -> std::unique_ptr<ICalcConnection> {
      return std::make_unique<CannedConnection>(p, s);
    };
    return m;
  }();
  return model;
}

inline ComPtr<CLinkObject> NewLink(const LinkModel& model = K5LinkModel()) {
  return CLinkObject::Create(model);
}

inline ComPtr<IVar> RealVar(const char* name, double value) {
  ComPtr<IVar> v = LinkVar::New();
  EXPECT_EQ(v->Create(platform::Bstr("QWK5Plus"), QW_RealNum, platform::Bstr(name), platform::Variant(value), 0, 0, 0),
            S_OK);
  return v;
}

// A host variable that names a variable without a value, as a request.
inline ComPtr<IVar> Request(int32_t type, const char* name) {
  ComPtr<IVar> v = LinkVar::New();
  v->SetType(type);
  v->SetName(platform::Bstr(name));
  return v;
}

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
inline void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Takes the thread's error description (empty when none).
inline std::string TakeDescription() {
  const auto info = platform::GetErrorInfo();
  return info ? info->description : std::string();
}

}  // namespace qwlink::testing

#pragma once
// The dialog's driver for the signing server: creates it by ProgID and calls
// every member through Invoke by dispatch id. When the server could not be
// created (or a call fails) no call reaches it: SignApp answers
// kServerNotLoaded, the string members "", the boolean ones false.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unknown.h"
#include "tools/sealdesk/sign_api.h"

namespace sealdesk {

class SignDriver {
 public:
  // The creation result; on failure the driver stays empty.
  HRESULT Create(std::string_view progId = kSignProgId);
  // Takes an object the caller made (tests).
  void Attach(ComPtr<IDispatch> server) { server_ = std::move(server); }
  void Release() { server_.Reset(); }
  bool IsCreated() const { return static_cast<bool>(server_); }

  void SetMode(int32_t mode);
  uint32_t SignApp(const std::string& app, const std::string& key, const std::string& output);
  std::string DetectKeyFile(const std::string& app);
  bool AddSearchDir(const std::string& dir);
  bool RemoveSearchDir(const std::string& dir);
  std::string GetSearchDir(int16_t index);
  std::string GetOutputFile(const std::string& app);

 private:
  ComPtr<IDispatch> server_;
};

}  // namespace sealdesk

/*
 * Turns each typed call into one IDispatch::Invoke by dispatch id: the arguments are wrapped as
 * variants, Call sends them, and StringOf, BoolOf or SignApp unwraps the result. An empty variant
 * is the one mark of failure, so a missing server and a failed call end in the same default
 * answer. The only state is the server pointer, which Create or Attach must fill before calls get
 * through.
 */
#include "tools/sealdesk/sign_driver.h"

#include <vector>

#include "platform/classes.h"
#include "platform/variant.h"
#include "tools/sealdesk/sign_codes.h"

namespace sealdesk {

namespace {

using platform::Variant;

// The result of a call, empty when there is no server or the call failed.
Variant Call(IDispatch* server, int32_t dispid, std::vector<Variant> args) {
  Variant result;
  if (!server) return result;
  // A fresh Variant is returned instead of result, so nothing the server stored before failing
  // reaches the caller.
  if (FAILED(server->Invoke(dispid, args.data(), static_cast<uint32_t>(args.size()), &result))) return Variant();
  return result;
}

std::string StringOf(const Variant& v) {
  const Bstr* s = v.AsBstr();
  return s ? s->Str() : std::string();
}

bool BoolOf(const Variant& v) {
  const bool* b = v.AsBool();
  return b && *b;
}

}  // namespace

HRESULT SignDriver::Create(std::string_view progId) {
  // The old server goes before the new one is made, so a failed second Create does not leave the
  // driver on the previous object.
  server_.Reset();
  ComPtr<IDispatch> server;
  const HRESULT hr = platform::CreateInstance(progId, &server);
  if (SUCCEEDED(hr)) server_ = std::move(server);
  return hr;
}

void SignDriver::SetMode(int32_t mode) { Call(server_.Get(), kDispMode, {Variant::I4(mode)}); }

uint32_t SignDriver::SignApp(const std::string& app, const std::string& key, const std::string& output) {
  const Variant r = Call(server_.Get(), kDispSignApp, {Variant(Bstr(app)), Variant(Bstr(key)), Variant(Bstr(output))});
  const int32_t* code = r.AsI4();
  return code ? static_cast<uint32_t>(*code) : kServerNotLoaded;
}

std::string SignDriver::DetectKeyFile(const std::string& app) {
  return StringOf(Call(server_.Get(), kDispDetectKeyFile, {Variant(Bstr(app))}));
}

bool SignDriver::AddSearchDir(const std::string& dir) {
  return BoolOf(Call(server_.Get(), kDispAddSearchDir, {Variant(Bstr(dir))}));
}

bool SignDriver::RemoveSearchDir(const std::string& dir) {
  return BoolOf(Call(server_.Get(), kDispRemoveSearchDir, {Variant(Bstr(dir))}));
}

std::string SignDriver::GetSearchDir(int16_t index) {
  return StringOf(Call(server_.Get(), kDispGetSearchDir, {Variant::I4(index)}));
}

std::string SignDriver::GetOutputFile(const std::string& app) {
  return StringOf(Call(server_.Get(), kDispGetOutputFile, {Variant(Bstr(app))}));
}

}  // namespace sealdesk

// The link modules themselves behind the sender's narrow interface: K5Xfer
// or K3Xfer created in process by ProgID, given the privileged-client code
// from the link settings.
#include "debugger/core/loading/link_file_sender.h"
#include "idl/link.h"
#include "link/common/client_code.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "debugger/core/program/models.h"

namespace calcdbg {

namespace {

class ComLinkModule final : public SenderLinkModule {
 public:
  explicit ComLinkModule(ComPtr<ILink> link) : link_(std::move(link)) {}

  void AdviseModule() override {
    // A malformed settings file gives no code: the module then grants only
    // what any client may do (a RAM program still goes).
    qwlink::ClientCode code{};
    if (qwlink::LoadClientCode(&code).ok())
      link_->AdviseModule(static_cast<int32_t>(code[0]), static_cast<int32_t>(code[1]), static_cast<int32_t>(code[2]),
                          static_cast<int32_t>(code[3]));
  }
  HRESULT SetStream(ISeqStream* stream) override { return link_->SetStream(stream); }
  HRESULT GetInfoInsideFile(const std::string& path, std::string* name, int32_t* type) override {
    platform::Bstr n;
    const HRESULT hr = link_->GetInfoInsideFile(platform::Bstr(path), &n, type);
    if (SUCCEEDED(hr)) *name = n.Str();
    return hr;
  }
  HRESULT SendVariable(IVar* var) override { return link_->SendVariable(var); }

 private:
  ComPtr<ILink> link_;
};

}  // namespace

const char* LinkModuleProgId(const std::string& model_key) {
  // The model's own module (the table holds literals, so data() ends in a
  // zero); a key that names no model gets K5Xfer's.
  const DebuggerModel* model = FindDebuggerModel(model_key);
  return model ? model->linkModule.data() : kK5XferProgId;
}

HRESULT MakeLinkModule(const std::string& model_key, std::unique_ptr<SenderLinkModule>* out) {
  if (!out) return E_POINTER;
  out->reset();
  const char* prog_id = LinkModuleProgId(model_key);
  ComPtr<ILink> link;
  if (HRESULT hr = platform::CreateInstance(prog_id, &link); FAILED(hr)) {
    auto info = platform::GetErrorInfo();
    if (info && !info->description.empty())
      platform::SetErrorInfo(std::move(*info));
    else
      platform::SetErrorDescription(std::string("The link module ") + prog_id + " is not installed");
    return hr;
  }
  *out = std::make_unique<ComLinkModule>(std::move(link));
  return S_OK;
}

}  // namespace calcdbg

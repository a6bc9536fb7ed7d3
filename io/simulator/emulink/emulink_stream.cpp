#include "io/simulator/emulink/emulink_stream.h"

#include <algorithm>
#include <span>
#include <vector>
#include <mutex>

#include "idl/simlink_marshal.h"
#include "platform/classes.h"

namespace emulink {

namespace {

// The link server's proxy and stub, registered once. The process keeps the
// marshaller this library registered, so the library stays loaded from then
// on (a module lock that is never given back).
void UseLinkServerOfAnotherProgram() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterSimLinkMarshaller();
    platform::ThisModule().Lock();
  });
}

}  // namespace

HRESULT CEmulinkStream::AdvisePort(const std::string& bstrPort) {
  // An empty string stands for a null one; neither names the link server.
  if (bstrPort != kPort) return E_INVALIDARG;
  CLSID clsid;
  if (FAILED(platform::ClsidFromProgId(bstrPort, &clsid))) return E_INVALIDARG;
  // Inside Calcdbg the class object it registered answers; another program
  // reaches Calcdbg's through the local socket.
  ComPtr<ISimLink> link;
  HRESULT hr = platform::CreateInstance(clsid, &link, CLSCTX_INPROC_SERVER);
  if (hr == REGDB_E_CLASSNOTREG) {
    UseLinkServerOfAnotherProgram();
    hr = platform::CreateInstance(clsid, &link, CLSCTX_LOCAL_SERVER);
  }
  if (FAILED(hr)) return hr;
  if (!link) return E_UNEXPECTED;
  ComPtr<ISimLink> previous;  // let go of outside the lock
  std::lock_guard lock(m_transferLock);
  previous = std::move(m_pLink);
  m_pLink = std::move(link);
  m_bConnected = true;
  SetIdle();
  return S_OK;
}

HRESULT CEmulinkStream::Close() {
  ComPtr<ISimLink> previous;
  std::lock_guard lock(m_transferLock);
  previous = std::move(m_pLink);
  m_bConnected = false;
  SetIdle();
  return S_OK;
}

bool CEmulinkStream::IsConnected() const {
  std::lock_guard lock(m_transferLock);
  return m_bConnected;
}

void CEmulinkStream::SetIdle() {
  m_bIdle = true;
  m_bReading = false;
  m_bWriting = false;
}

HRESULT CEmulinkStream::Read(uint8_t* pv, int32_t cb, int32_t* pcbRead) {
  return Transfer(Direction::kRead, pv, cb, pcbRead);
}

HRESULT CEmulinkStream::Write(uint8_t* pv, int32_t cb, int32_t* pcbWritten) {
  return Transfer(Direction::kWrite, pv, cb, pcbWritten);
}

HRESULT CEmulinkStream::Transfer(Direction dir, uint8_t* pv, int32_t cb, int32_t* pcb) {
  std::lock_guard lock(m_transferLock);
  if (!m_bConnected) {
    SetIdle();
    return E_ACCESSDENIED;
  }
  if (!pv || !pcb) return E_POINTER;
  if (cb < 0) return E_INVALIDARG;
  if (m_bIdle && cb == 0) return S_OK;
  // The link server finishes or fails a transfer in the call that opens it;
  // a server that moved only part (none of ours) leaves the transfer open,
  // and the caller's next call continues from the count it passes back.
  const bool open = !m_bIdle && (dir == Direction::kRead ? m_bReading : m_bWriting);
  int32_t done = open ? std::clamp(*pcb, 0, cb) : 0;
  if (!open) {
    m_bIdle = false;
    m_bReading = dir == Direction::kRead;
    m_bWriting = dir == Direction::kWrite;
    m_nLastPercent = 0;
    *pcb = 0;
  }
  // Held for the call: a sink that calls Close cannot release it under us.
  const ComPtr<ISimLink> link = m_pLink;
  int32_t moved = cb - done;
  const HRESULT hr =
      dir == Direction::kRead ? link->ReceiveBytes(pv + done, &moved) : link->SendBytes(pv + done, moved);
  if (FAILED(hr)) {
    SetIdle();
    return hr;
  }
  const int32_t total = done + std::clamp(moved, 0, cb - done);
  if (cb > kProgressThreshold) {
    const int32_t percent = static_cast<int32_t>(int64_t{total} * 100 / cb);
    if (percent != m_nLastPercent) {
      m_nLastPercent = percent;
      FirePercentChanged(percent);
    }
  }
  *pcb = total;
  if (total < cb) return E_PENDING;
  SetIdle();
  return S_OK;
}

void CEmulinkStream::FirePercentChanged(int32_t percent) {
  // Each sink is called outside the sink list's lock, so it may advise or
  // unadvise while it is told. Its answer is not used.
  platform::Variant result;
  for (size_t i = 0; i < m_events->SlotCount(); ++i) {
    if (ComPtr<_ISeqStreamEventsSink> sink = m_events->SinkAt(i)) {
      platform::Variant argument(percent);
      result.Clear();
      sink->Invoke(DISPID_SEQSTREAMEVENTS_PERCENTCHANGED, &argument, 1, &result);
    }
  }
}

HRESULT CEmulinkStream::Invoke(int32_t dispid, platform::Variant* args, uint32_t argc, platform::Variant* result) {
  if (argc > 0 && !args) return E_POINTER;
  if (result) result->Clear();
  switch (dispid) {
    case DISPID_SEQSTREAM_READ: return InvokeTransfer(Direction::kRead, args, argc);
    case DISPID_SEQSTREAM_WRITE: return InvokeTransfer(Direction::kWrite, args, argc);
    case DISPID_SEQSTREAM_ADVISEPORT: {
      if (argc != 1) return DISP_E_BADPARAMCOUNT;
      if (args[0].IsEmpty() || args[0].Type() == VT_NULL) return AdvisePort(std::string());
      const platform::Bstr* port = args[0].AsBstr();
      if (!port) return DISP_E_TYPEMISMATCH;
      return AdvisePort(port->Str());
    }
    case DISPID_SEQSTREAM_CLOSE:
      if (argc != 0) return DISP_E_BADPARAMCOUNT;
      return Close();
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT CEmulinkStream::InvokeTransfer(Direction dir, platform::Variant* args, uint32_t argc) {
  if (argc != 3) return DISP_E_BADPARAMCOUNT;
  const int32_t* cb = args[1].AsI4();
  if (!cb) return DISP_E_TYPEMISMATCH;
  if (*cb < 0) return E_INVALIDARG;
  // The count goes in as the caller had it (an open transfer's progress).
  int32_t count = 0;
  if (const int32_t* in = args[2].AsI4()) count = *in;
  else if (!args[2].IsEmpty()) return DISP_E_TYPEMISMATCH;
  const platform::SafeArray* given = args[0].AsArray();
  const std::span<const uint8_t> bytes = given ? given->Bytes() : std::span<const uint8_t>();
  if (given && given->ElementType() != VT_UI1) return DISP_E_TYPEMISMATCH;
  if (dir == Direction::kWrite && bytes.size() < static_cast<size_t>(*cb)) return DISP_E_TYPEMISMATCH;
  // A read fills a buffer of cb bytes that starts as the caller's array, so
  // the bytes of an open transfer are kept.
  std::vector<uint8_t> buffer(static_cast<size_t>(*cb), 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
  uint8_t none = 0;
  const HRESULT hr = Transfer(dir, buffer.empty() ? &none : buffer.data(), *cb, &count);
  args[2] = platform::Variant(count);
  if (dir == Direction::kRead) args[0] = platform::Variant(platform::SafeArray::FromBytes(buffer));
  return hr;
}

HRESULT CEmulinkStream::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == ISeqStream::iid ? S_OK : S_FALSE;
}

HRESULT CEmulinkStream::FindConnectionPoint(const IID& iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != _ISeqStreamEvents::iid) return CONNECT_E_NOCONNECTION;
  *out = ComPtr<IConnectionPoint>(m_events.Get()).Detach();
  return S_OK;
}

}  // namespace emulink

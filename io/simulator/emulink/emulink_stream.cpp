#include "io/simulator/emulink/emulink_stream.h"

#include <algorithm>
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
  // unadvise while it is told.
  for (size_t i = 0; i < m_events->SlotCount(); ++i) {
    if (ComPtr<_ISeqStreamEvents> sink = m_events->SinkAt(i)) sink->PercentChanged(percent);
  }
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

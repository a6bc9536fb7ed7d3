#pragma once
// CEmulinkStream, the simulator's ISeqStream: a link module's stream reads and
// writes handed to Calcdbg's link server (ISimLink, "QWK5PlusSim.Link"),
// which moves the bytes through the simulated calculator's link port.
//
// Contract:
//  - AdvisePort accepts exactly "QWK5PlusSim.Link" (case-sensitive), else
//    E_INVALIDARG. It resolves the ProgID and creates the link server: inside
//    Calcdbg from the class object Calcdbg registered, from another program
//    through Calcdbg's local socket. A failed creation returns its code and
//    leaves the stream as it was; a second AdvisePort lets go of the first
//    link server.
//  - Read and Write before AdvisePort or after Close: E_ACCESSDENIED (checked
//    before the arguments); a null buffer or count pointer: E_POINTER; a
//    negative count: E_INVALIDARG. A count of 0 on an idle stream: S_OK with
//    *pcb untouched.
//  - The link server moves all bytes of a call or fails, so a call opens and
//    closes its transfer: S_OK with *pcb = cb, or the server's failure (E_FAIL)
//    with *pcb = 0. E_PENDING never comes from this stream.
//  - A transfer of more than kProgressThreshold bytes fires
//    _ISeqStreamEvents::PercentChanged once per percentage it reaches (with
//    the simulator: 100, once per call): each sink's Invoke is called with
//    dispid 1 and one 32-bit argument, so a sink that is only an IDispatch
//    (a late-bound host's) is told as well.
//  - Late binding: the stream's IDispatch (the same object as ISeqStream)
//    answers dispids 1-4 (Read, Write, AdvisePort, Close) with the arguments
//    in slot order. The buffer travels as a VT_ARRAY | VT_UI1 argument: Write
//    sends its first cb bytes (a shorter array is DISP_E_TYPEMISMATCH), Read
//    puts back an array of cb bytes. The count is an in/out VT_I4 argument,
//    the count of a transfer still open going in, the count moved coming out.
//  - Close lets go of the link server; so does the stream's own end.
//
// Threads. The stream runs on its caller's thread; the link server call may
// step the simulated machine for a long time (or wait for the machine's own
// stepping thread to run it). Lock order: the transfer lock, then the
// connection point's sink list (taken briefly per sink). The transfer lock is
// recursive and held around the whole of every call, also while sinks are
// told of progress: a sink may call back into the stream on the same thread.
#include <cstdint>
#include <mutex>
#include <string>

#include "idl/seqstream.h"
#include "idl/simlink.h"
#include "platform/errorinfo.h"
#include "platform/events.h"
#include "platform/unknown.h"

namespace emulink {

// {6E1F4A2B-53C1-4D7E-9A10-5EC0A11B0040}
inline constexpr CLSID CLSID_EmulinkStream{0x6E1F4A2B, 0x53C1, 0x4D7E, {0x9A, 0x10, 0x5E, 0xC0, 0xA1, 0x1B, 0x00, 0x40}};
inline constexpr const char* kEmulinkStreamProgId = "Emulink.EmulinkStream";
inline constexpr const char* kEmulinkStreamProgIdVersioned = "Emulink.EmulinkStream.1";

class CEmulinkStream final
    : public platform::ComObject<CEmulinkStream, ISeqStream, ISupportErrorInfo, IConnectionPointContainer> {
 public:
  static constexpr int32_t kProgressThreshold = 500;
  // The only port this stream connects to.
  static constexpr const char* kPort = kSimLinkProgId;

  HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcbRead) override;
  HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcbWritten) override;
  HRESULT AdvisePort(const std::string& bstrPort) override;
  HRESULT Close() override;
  HRESULT Invoke(int32_t dispid, platform::Variant* args, uint32_t argc, platform::Variant* result) override;

  // S_OK for ISeqStream, S_FALSE for the others.
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override;

  // For tests: whether AdvisePort succeeded and Close has not run since.
  bool IsConnected() const;

 private:
  enum class Direction { kRead, kWrite };
  HRESULT Transfer(Direction dir, uint8_t* pv, int32_t cb, int32_t* pcb);
  // Read or Write by late binding: args buffer, cb, count.
  HRESULT InvokeTransfer(Direction dir, platform::Variant* args, uint32_t argc);
  // Ends any open transfer.
  void SetIdle();
  void FirePercentChanged(int32_t percent);

  mutable std::recursive_mutex m_transferLock;
  ComPtr<ISimLink> m_pLink;
  int32_t m_nLastPercent = 0;
  bool m_bConnected = false;
  bool m_bIdle = true;
  bool m_bReading = false;
  bool m_bWriting = false;
  ComPtr<platform::ConnectionPoint<_ISeqStreamEventsSink>> m_events =
      platform::ConnectionPoint<_ISeqStreamEventsSink>::Create();
};

}  // namespace emulink

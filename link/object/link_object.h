#pragma once
// The link object: one calculator presented to a host through ILink, ILink2,
// IVarkelLink, IAdviseLog and ISupportErrorInfo. Each link operation is one
// call frame (CallFrame in link_object.cpp): take the call lock, connect the
// stream, set busy, run one operation of the calculator connection, close a
// cable stream again, clear busy, unlock -- on every path.
//
// Streams: a cable stream is made by the module from the stream type
// (AdviseStream) and opened (AdvisePort) before and closed after every
// operation; a stream handed over with SetStream is never advised and stays
// open. The connection is made on the first successful connect and lives
// until the stream is dropped.
//
// Threads and locks. Lock order: m_callLock, then m_busyLock.
//  - m_callLock is held for a whole link operation and for LoadVariable and
//    SaveVariable; it serialises operations of one object.
//  - m_busyLock guards only m_busy, so IsBusy answers at once from any thread.
//  - AdviseStream, SetStream, GetStream, GetInfoInsideFile, AdviseModule and
//    AdviseUser take no lock: a host must not call them while an operation of
//    the same object runs on another thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "idl/link.h"
#include "link/object/link_model.h"
#include "platform/errorinfo.h"
#include "platform/unknown.h"

namespace qwlink {

// The link interfaces' dispatch ids overlap (each counts from 1), so a
// late-bound call is routed by the interface it came through.
template <class I>
class DispatchThrough : public I {
 public:
  HRESULT Invoke(int32_t dispid, platform::Variant* args, uint32_t argc, platform::Variant* result) override {
    return InvokeThrough(I::iid, dispid, args, argc, result);
  }

 protected:
  virtual HRESULT InvokeThrough(const IID& iid, int32_t dispid, platform::Variant* args, uint32_t argc,
                                platform::Variant* result) = 0;
  ~DispatchThrough() = default;
};

class CLinkObject
    : public platform::ComObject<CLinkObject, DispatchThrough<ILink>, DispatchThrough<ILink2>,
                                 DispatchThrough<IVarkelLink>, DispatchThrough<IAdviseLog>, ISupportErrorInfo> {
 public:
  using Bstr = platform::Bstr;
  using Variant = platform::Variant;
  // Waits that belong to the protocol's timing.
  static constexpr uint32_t kAfterAppSendMs = 3000;
  static constexpr uint32_t kAfterDeviceInfoMs = 1000;

  explicit CLinkObject(const LinkModel& model);
  ~CLinkObject() override;

  // ILink
  HRESULT AdviseStream(int32_t eStreamType, const Bstr& sStreamValue) override;
  HRESULT GetStatus(Bstr* psCalcName, int32_t* plFreeMem, Variant* pDirectory, int32_t* plElements,
                    Bstr* psTag) override;
  HRESULT GetScreen(IVar* pVar) override;
  HRESULT GetVariable(IVar* pVar) override;
  HRESULT SendVariable(IVar* pVar) override;
  HRESULT LoadVariable(IVar* pVar) override;
  HRESULT SaveVariable(IVar* pVar) override;
  HRESULT SendKey(const Bstr& sKeyStrokes) override;
  HRESULT IsBusy(int32_t* pBool) override;
  HRESULT AdviseModule(int32_t lReserved1, int32_t lReserved2, int32_t lReserved3, int32_t lReserved4) override;
  HRESULT SetStream(ISeqStream* pISeqStream) override;
  HRESULT GetStream(ISeqStream** ppISeqStream) override;
  HRESULT GetInfoInsideFile(const Bstr& sFileName, Bstr* psName, int32_t* pType) override;
  // ILink2
  HRESULT DeleteVariable(IVar* pVar) override;
  HRESULT GetDeviceInfo(double* OSVersion, double* BIOSVersion, int32_t* batterLowLink, double* hdwrRevision,
                        int32_t* languagePrimary, int32_t* languageSub, Bstr* productID, Bstr* memAvailable,
                        Bstr* deviceCode, int32_t* unitBusy, int32_t* OSPresent, int32_t* supportsRDI,
                        int32_t* supportsAppDnld, int32_t* batteryLowOS, int32_t* onHomescreen, Bstr* ramPresent,
                        Bstr* productXML) override;
  // IVarkelLink
  HRESULT AdviseUser(INetUser* pUser) override;
  HRESULT PassiveGet(IVar*) override { return S_OK; }
  HRESULT ServiceCalc(int32_t) override { return S_OK; }
  // IAdviseLog
  HRESULT AdviseLog(IQWLog*) override { return S_OK; }
  HRESULT SetLogLevel(int32_t) override { return S_OK; }
  HRESULT GetLogLevel(int32_t*) override { return S_OK; }
  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  // For tests and the frame: the state the Parts name.
  int32_t AccessLevel() const { return m_accessLevel; }
  int32_t StreamType() const { return m_streamType; }
  const std::string& StreamValue() const { return m_streamValue; }
  bool Connected() const { return m_connected; }

 protected:
  // Late binding by interface (link_object_dispatch.cpp).
  HRESULT InvokeThrough(const IID& iid, int32_t dispid, Variant* args, uint32_t argc, Variant* result) override;

 private:
  friend class CallFrame;
  HRESULT InvokeLink(int32_t dispid, Variant* args, uint32_t argc, Variant* result);
  // GetDeviceInfo's frame and operation; the direct call and late binding
  // hand out what it wrote.
  HRESULT DeviceInfoOutputsOf(bool wantXml, DeviceInfoOutputs& out);
  HRESULT InvokeLink2(int32_t dispid, Variant* args, uint32_t argc, Variant* result);

  // Makes the cable stream of m_streamType. No class for the type:
  // LINK_E_STREAM_TYPE (the caller reports it); a class that cannot be made
  // or is no stream: dropped, reported, LINK_E_COMPONENT.
  HRESULT CreateCableStream();
  HRESULT Connect();
  void Disconnect(bool release);
  void SetBusy(int32_t busy);
  HRESULT Report(uint32_t id, std::string_view parameter = {});
  // Host variable to variable object, from its file when it names one.
  HRESULT VariableToSend(IVar* pVar, int32_t type, std::unique_ptr<CCalcVar>& out);
  // `hr` as it is; when it refused the file at `path` as not the model's and
  // the file is another model's, the error text says so (the path, then why).
  HRESULT FileRefused(HRESULT hr, std::string_view path);

  const LinkModel& m_model;
  const ModelProfile& m_profile;
  std::unique_ptr<ICalcConnection> m_pConnection;
  ComPtr<ISeqStream> m_pStream;
  ComPtr<IUnknown> m_pStreamObject;
  int32_t m_busy = 0;
  int32_t m_accessLevel = 0;
  int32_t m_streamType = QW_NullStream;
  std::string m_streamValue = kIVarEmptyText;
  bool m_connected = false;
  std::mutex m_callLock;
  std::mutex m_busyLock;
};

}  // namespace qwlink

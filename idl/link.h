#pragma once
// The link module's interfaces as hosts and Calcdbg see them: ILink and ILink2
// (status, screen, variables, keys, streams, files, device information),
// IVarkelLink (classroom network, answered but not served) and IAdviseLog
// (log sink, answered but not served), and the type library's stream types.
//
// A link object is used from one thread at a time except IsBusy, which any
// thread may call while an operation runs. Host variables are borrowed for one
// call and never kept. Failures are HRESULTs (link/common/link_errors.h);
// failed ILink calls may leave an error description (platform/errorinfo.h).
#include <cstdint>

#include "idl/seqstream.h"
#include "idl/var.h"
#include "platform/bstr.h"
#include "platform/dispatch.h"
#include "platform/guid.h"
#include "platform/variant.h"

// How a link object reaches the calculator.
enum qw_stream_types : int32_t {
  QW_NullStream = 0,
  QW_SerialGray = 1,
  QW_SerialBlack = 2,
  QW_Gruplex = 3,
  QW_IP = 4,
  QW_USB = 5,
  QW_LastStream = 6,  // also the type of a stream handed over with SetStream
};

// The stream value a link object reports after SetStream.
inline constexpr const char* kCustomStreamValue = "Custom";

// {7B2E5C10-8F3A-4E61-A2D4-1C9B0E7F3301}
inline constexpr IID IID_ILink{0x7B2E5C10, 0x8F3A, 0x4E61, {0xA2, 0xD4, 0x1C, 0x9B, 0x0E, 0x7F, 0x33, 0x01}};
// {7B2E5C10-8F3A-4E61-A2D4-1C9B0E7F3302}
inline constexpr IID IID_ILink2{0x7B2E5C10, 0x8F3A, 0x4E61, {0xA2, 0xD4, 0x1C, 0x9B, 0x0E, 0x7F, 0x33, 0x02}};
// {7B2E5C10-8F3A-4E61-A2D4-1C9B0E7F3303}
inline constexpr IID IID_IVarkelLink{0x7B2E5C10, 0x8F3A, 0x4E61, {0xA2, 0xD4, 0x1C, 0x9B, 0x0E, 0x7F, 0x33, 0x03}};
// {7B2E5C10-8F3A-4E61-A2D4-1C9B0E7F3304}
inline constexpr IID IID_IAdviseLog{0x7B2E5C10, 0x8F3A, 0x4E61, {0xA2, 0xD4, 0x1C, 0x9B, 0x0E, 0x7F, 0x33, 0x04}};
// {7B2E5C10-8F3A-4E61-A2D4-1C9B0E7F3305}
inline constexpr IID IID_INetUser{0x7B2E5C10, 0x8F3A, 0x4E61, {0xA2, 0xD4, 0x1C, 0x9B, 0x0E, 0x7F, 0x33, 0x05}};
// {7B2E5C10-8F3A-4E61-A2D4-1C9B0E7F3306}
inline constexpr IID IID_IQWLog{0x7B2E5C10, 0x8F3A, 0x4E61, {0xA2, 0xD4, 0x1C, 0x9B, 0x0E, 0x7F, 0x33, 0x06}};

// The main model's link module class.
// {7B2E5C10-8F3A-4E61-A2D4-1C9B0E7F3310}
inline constexpr CLSID CLSID_K5Xfer{0x7B2E5C10, 0x8F3A, 0x4E61, {0xA2, 0xD4, 0x1C, 0x9B, 0x0E, 0x7F, 0x33, 0x10}};
inline constexpr const char* kK5XferProgId = "K5Xfer.K5Xfer";
inline constexpr const char* kK5XferProgIdVersion = "K5Xfer.K5Xfer.1";

// A classroom-network user and a log sink: declared for the methods that take
// them; no module calls them.
struct INetUser : IDispatch {
  static constexpr IID iid = IID_INetUser;

 protected:
  ~INetUser() = default;
};
struct IQWLog : IDispatch {
  static constexpr IID iid = IID_IQWLog;

 protected:
  ~IQWLog() = default;
};

// Dispatch ids follow the slot order from 1.
enum ILinkDispId : int32_t {
  DISPID_ILINK_ADVISESTREAM = 1, DISPID_ILINK_GETSTATUS, DISPID_ILINK_GETSCREEN, DISPID_ILINK_GETVARIABLE,
  DISPID_ILINK_SENDVARIABLE, DISPID_ILINK_LOADVARIABLE, DISPID_ILINK_SAVEVARIABLE, DISPID_ILINK_SENDKEY,
  DISPID_ILINK_ISBUSY, DISPID_ILINK_ADVISEMODULE, DISPID_ILINK_SETSTREAM, DISPID_ILINK_GETSTREAM,
  DISPID_ILINK_GETINFOINSIDEFILE,
};

struct ILink : IDispatch {
  static constexpr IID iid = IID_ILink;
  using Bstr = platform::Bstr;
  using Variant = platform::Variant;

  // Chooses the cable stream by type (1, 2, 5) and its port value.
  virtual HRESULT AdviseStream(int32_t eStreamType, const Bstr& sStreamValue) = 0;
  // Only psCalcName given: the model key, without link traffic. Otherwise all
  // of psCalcName, plFreeMem, pDirectory, plElements are filled; psTag is kept.
  virtual HRESULT GetStatus(Bstr* psCalcName, int32_t* plFreeMem, Variant* pDirectory, int32_t* plElements,
                            Bstr* psTag) = 0;
  virtual HRESULT GetScreen(IVar* pVar) = 0;
  virtual HRESULT GetVariable(IVar* pVar) = 0;
  virtual HRESULT SendVariable(IVar* pVar) = 0;
  virtual HRESULT LoadVariable(IVar* pVar) = 0;
  virtual HRESULT SaveVariable(IVar* pVar) = 0;
  virtual HRESULT SendKey(const Bstr& sKeyStrokes) = 0;
  virtual HRESULT IsBusy(int32_t* pBool) = 0;
  // The privileged-client proof.
  virtual HRESULT AdviseModule(int32_t lReserved1, int32_t lReserved2, int32_t lReserved3,
                               int32_t lReserved4) = 0;
  virtual HRESULT SetStream(ISeqStream* pISeqStream) = 0;
  virtual HRESULT GetStream(ISeqStream** ppISeqStream) = 0;
  virtual HRESULT GetInfoInsideFile(const Bstr& sFileName, Bstr* psName, int32_t* pType) = 0;

 protected:
  ~ILink() = default;
};

struct ILink2 : IDispatch {
  static constexpr IID iid = IID_ILink2;
  using Bstr = platform::Bstr;

  virtual HRESULT DeleteVariable(IVar* pVar) = 0;
  // productID, unitBusy, OSPresent, supportsRDI, supportsAppDnld, batteryLowOS,
  // onHomescreen and ramPresent are not written. productXML may be null.
  virtual HRESULT GetDeviceInfo(double* OSVersion, double* BIOSVersion, int32_t* batterLowLink,
                                double* hdwrRevision, int32_t* languagePrimary, int32_t* languageSub,
                                Bstr* productID, Bstr* memAvailable, Bstr* deviceCode, int32_t* unitBusy,
                                int32_t* OSPresent, int32_t* supportsRDI, int32_t* supportsAppDnld,
                                int32_t* batteryLowOS, int32_t* onHomescreen, Bstr* ramPresent,
                                Bstr* productXML) = 0;

 protected:
  ~ILink2() = default;
};

struct IVarkelLink : IDispatch {
  static constexpr IID iid = IID_IVarkelLink;
  virtual HRESULT AdviseUser(INetUser* pUser) = 0;
  virtual HRESULT PassiveGet(IVar* pVariable) = 0;
  virtual HRESULT ServiceCalc(int32_t lDataBytes) = 0;

 protected:
  ~IVarkelLink() = default;
};

struct IAdviseLog : IDispatch {
  static constexpr IID iid = IID_IAdviseLog;
  virtual HRESULT AdviseLog(IQWLog* pQWLog) = 0;
  virtual HRESULT SetLogLevel(int32_t lLogLevel) = 0;
  virtual HRESULT GetLogLevel(int32_t* plLogLevel) = 0;

 protected:
  ~IAdviseLog() = default;
};

#pragma once
// The sequential byte stream a link module talks through, implemented by the
// simulator stream module and by the cable stream modules.
//
// Contract, binding on every implementation:
//  - Read fills pv with up to cb bytes; Write sends the cb bytes at pv; *pcb
//    carries the bytes moved so far in the current transfer.
//  - S_OK ends the transfer with all cb bytes moved.
//  - E_PENDING: still open; the caller calls again with the same arguments and
//    passes back the count it got, telling the stream how far it has come.
//  - Any other failure ends the transfer with an error.
//  - AdvisePort names the port or partner (its meaning is each module's own);
//    Close disconnects, and the stream may be advised again afterwards.
#include <cstdint>
#include <string>

#include "platform/dispatch.h"
#include "platform/hresult.h"
#include "platform/variant.h"

// The byte-stream interface id shared by every stream module.
// {6E1F4A2B-53C1-4D7E-9A10-5EC0A11B0001}
inline constexpr IID IID_ISeqStream{0x6E1F4A2B, 0x53C1, 0x4D7E, {0x9A, 0x10, 0x5E, 0xC0, 0xA1, 0x1B, 0x00, 0x01}};
// {6E1F4A2B-53C1-4D7E-9A10-5EC0A11B0002}
inline constexpr IID DIID__ISeqStreamEvents{0x6E1F4A2B, 0x53C1, 0x4D7E, {0x9A, 0x10, 0x5E, 0xC0, 0xA1, 0x1B, 0x00, 0x02}};

enum SeqStreamDispId : int32_t {
  DISPID_SEQSTREAM_READ = 1,
  DISPID_SEQSTREAM_WRITE = 2,
  DISPID_SEQSTREAM_ADVISEPORT = 3,
  DISPID_SEQSTREAM_CLOSE = 4,
};

struct ISeqStream : IDispatch {
  static constexpr IID iid = IID_ISeqStream;
  virtual HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcbRead) = 0;
  // The buffer is not const: the old interface declared it an out-parameter,
  // and callers pass the bytes to send in it.
  virtual HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcbWritten) = 0;
  // bstrPort: the port or partner name; an empty string stands for a null one.
  virtual HRESULT AdvisePort(const std::string& bstrPort) = 0;
  virtual HRESULT Close() = 0;

 protected:
  ~ISeqStream() = default;
};

// Progress events of a stream: dispid 1 PercentChanged(long Percent). The
// event interface is a dispatch interface: a stream tells its sinks through
// Invoke, so a sink may be a C++ object of this interface (whose Invoke
// below calls PercentChanged) or any object whose IDispatch answers the
// event interface id (a late-bound host's).
enum SeqStreamEventsDispId : int32_t {
  DISPID_SEQSTREAMEVENTS_PERCENTCHANGED = 1,
};

struct _ISeqStreamEvents : IDispatch {
  static constexpr IID iid = DIID__ISeqStreamEvents;
  virtual HRESULT PercentChanged(int32_t Percent) = 0;

  // Dispid 1 with one 32-bit argument is PercentChanged.
  HRESULT Invoke(int32_t dispid, platform::Variant* args, uint32_t argc, platform::Variant* result) override {
    if (dispid != DISPID_SEQSTREAMEVENTS_PERCENTCHANGED) return DISP_E_MEMBERNOTFOUND;
    if (argc != 1) return DISP_E_BADPARAMCOUNT;
    if (!args) return E_POINTER;
    const int32_t* percent = args[0].AsI4();
    if (!percent) return DISP_E_TYPEMISMATCH;
    if (result) result->Clear();
    return PercentChanged(*percent);
  }

 protected:
  ~_ISeqStreamEvents() = default;
};

// How a stream holds a sink of its events: only its IDispatch, under the
// event interface id (what the sink's QueryInterface for that id gives,
// whichever kind of sink it is).
struct _ISeqStreamEventsSink : IDispatch {
  static constexpr IID iid = DIID__ISeqStreamEvents;

 protected:
  ~_ISeqStreamEventsSink() = default;
};

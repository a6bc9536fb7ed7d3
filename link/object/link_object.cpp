/*
 * Carries out the link object's calculator transfers and its file loads, saves and queries. A
 * transfer builds a CallFrame, whose Begin opens the stream through Connect; the frame then lends
 * out the connection and closes a cable stream when it ends. Data passes between two forms: the
 * host's IVar, and a CCalcVar that the connection and the file code work on. The stream and
 * connection outlive a single call, so Disconnect either just closes the stream or also releases
 * both. Whatever differs between calculator models is read from m_model.
 */
#include "link/object/link_object.h"

#include <fcntl.h>

#include "link/common/client_code.h"
#include "link/common/error_info.h"
#include "link/common/link_errors.h"
#include "link/convert/var_convert.h"
#include "link/vars/file_var.h"
#include "link/vars/var_factory.h"
#include "platform/classes.h"
#include "platform/clock.h"
#include "platform/errorinfo.h"
#include "platform/files.h"

namespace qwlink {

// One link operation's frame. Begin takes the call lock, connects the stream
// when the operation talks to the calculator, and sets busy; the destructor
// undoes what Begin did on every path: closes a cable stream, waits the
// operation's pause, clears busy, leaves the call lock.
class CallFrame {
 public:
  // kNone is for operations that work on files only: they take the lock and set busy but leave the
  // stream alone.
  enum class Link { kNone, kStream };
  // The lock is already taken here, before Begin, so a second framed call waits at its
  // constructor. The mutex is not recursive: a framed operation must not call another one of the
  // same object.
  CallFrame(CLinkObject& o, Link link, uint32_t pause_after_ms = 0)
      : o_(o), link_(link), pause_ms_(pause_after_ms), lock_(o.m_callLock) {}
  // A copy's destructor would close the stream and clear busy a second time.
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;

  // Needs to succeed before Connection() is used. When it fails neither flag is set, so the
  // destructor only releases the lock.
  HRESULT Begin() {
    if (link_ == Link::kStream) {
      const HRESULT hr = o_.Connect();
      // m_connected decides, not the result alone: a success code without a connection becomes
      // E_FAIL, so that callers testing FAILED stop.
      if (!o_.m_connected) return FAILED(hr) ? hr : E_FAIL;
      connected_ = true;
    }
    o_.SetBusy(1);
    busy_ = true;
    return S_OK;
  }
  // Valid only after Begin succeeded with kStream, because Connect creates the connection before
  // it sets m_connected.
  ICalcConnection& Connection() const { return *o_.m_pConnection; }

  // The body runs before the members are destroyed, so the close and the pause still happen under
  // the call lock and no other framed call can start during the pause.
  ~CallFrame() {
    // A host's own stream stays open and m_connected stays true, so the next Connect returns at
    // once. A cable stream is closed but kept, and its port is opened again by the next call.
    if (connected_ && o_.m_streamType != QW_LastStream) o_.Disconnect(false);
    if (connected_ && pause_ms_) platform::GetClock().SleepMs(pause_ms_);
    if (busy_) o_.SetBusy(0);
  }

 private:
  CLinkObject& o_;
  Link link_;
  uint32_t pause_ms_;
  std::lock_guard<std::mutex> lock_;
  bool connected_ = false;
  bool busy_ = false;
};

namespace {

// Both forms mean that the host named no file.
bool IsEmptyText(const platform::Bstr& b) { return b.IsNull() || b.View() == kIVarEmptyText; }

// Types the calculator keeps only in RAM: settings, equations, ID lists, and
// reals or complex numbers of the system names R, T, X, Y and theta.
bool MustStayInRam(int32_t type, std::string_view name) {
  switch (type) {
    case QW_Equation:
    case QW_TableSetup:
    case QW_UserZoomWin:
    case QW_WindowRange:
    case QW_IDList:
      return true;
    case QW_RealNum:
    case QW_ComplexNum:
      return (!name.empty() && (name[0] == 'R' || name[0] == 'T' || name[0] == 'X' || name[0] == 'Y')) ||
             name.find("_theta_") != std::string_view::npos;
    default:
      return false;
  }
}

// The flash type byte of a host type that is sent from an image file.
int FlashTypeByte(int32_t type) {
  // A negative result makes VariableToSend read the file as a variable file. QW_FlashApp gives
  // 0x24, which selects the class table row that creates the object for the image.
  switch (type) {
    case QW_BaseCode: return 0x23;
    case QW_FlashApp: return 0x24;
    case QW_FlashCertificate: return 0x25;
    default: return -1;
  }
}

}  // namespace

CLinkObject::CLinkObject(const LinkModel& model) : m_model(model), m_profile(*model.profile) {}

CLinkObject::~CLinkObject() { Disconnect(true); }

// The callers here drop this result and return a code of their own; they call it for the reported
// text.
HRESULT CLinkObject::Report(uint32_t id, std::string_view parameter) {
  return ReportError(m_profile, id, parameter);
}

// Busy has its own lock because m_callLock is held for a whole transfer: IsBusy could otherwise
// answer only once the transfer was over.
void CLinkObject::SetBusy(int32_t busy) {
  std::lock_guard lock(m_busyLock);
  m_busy = busy;
}

HRESULT CLinkObject::InterfaceSupportsErrorInfo(const IID& iid) {
  return qwlink::InterfaceSupportsErrorInfo(iid, IID_ILink);
}

// --- Streams ---------------------------------------------------------------

HRESULT CLinkObject::CreateCableStream() {
  // Chosen by m_streamType, so callers set that first. The loop runs to the end, so the last
  // matching row would win.
  const CableStreamClass* cable = nullptr;
  for (const CableStreamClass& c : m_model.cables)
    if (c.streamType == m_streamType) cable = &c;
  // No text is reported for this case; Connect adds it when it sees this code.
  if (!cable) return LINK_E_STREAM_TYPE;
  ComPtr<IUnknown> object;
  HRESULT hr = platform::CreateInstance(cable->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                        object.PutVoid());
  ComPtr<ISeqStream> stream;
  // An object that was created but does not offer ISeqStream counts as a component failure too.
  if (SUCCEEDED(hr) && object) stream = object.As<ISeqStream>();
  if (FAILED(hr) || !stream) {
    Disconnect(true);
    Report(IDS_BAD_COMPONENT, cable->moduleName);
    return LINK_E_COMPONENT;
  }
  // The members are set only once both pointers are in hand, so a failure leaves no half-made
  // stream behind.
  m_pStreamObject = std::move(object);
  m_pStream = std::move(stream);
  return S_OK;
}

HRESULT CLinkObject::AdviseStream(int32_t eStreamType, const Bstr& sStreamValue) {
  // A type out of range is refused before anything changes, so the current stream stays in use.
  if (eStreamType < QW_SerialGray || eStreamType > QW_USB) return LINK_E_STREAM_TYPE;
  m_streamType = eStreamType;
  m_streamValue = sStreamValue.Str();  // a null value is kept as an empty text
  Disconnect(true);
  // These two types pass the range check but are refused here. By now the old stream is released
  // and the new type and value are stored.
  if (eStreamType == QW_Gruplex || eStreamType == QW_IP) {
    Report(IDS_BAD_STREAM_TYPE);
    Disconnect(true);
    return LINK_E_STREAM_TYPE;
  }
  // This only creates the stream object. The port is opened by AdvisePort when the next operation
  // connects, so a wrong port name shows up there.
  return CreateCableStream();
}

HRESULT CLinkObject::SetStream(ISeqStream* pISeqStream) {
  // The old stream is dropped before the argument is checked, so a null argument also leaves the
  // object without a stream.
  Disconnect(true);
  if (!pISeqStream) {
    Report(IDS_NULL_PARAMETER);
    return E_POINTER;
  }
  m_pStream = ComPtr<ISeqStream>(pISeqStream);
  // This type marks a stream the host opened: Connect skips AdvisePort for it and CallFrame does
  // not close it.
  m_streamType = QW_LastStream;
  m_streamValue = kCustomStreamValue;
  return S_OK;
}

// The caller gets a reference of its own through Detach and must release it. Without a stream the
// result is null with S_OK.
HRESULT CLinkObject::GetStream(ISeqStream** ppISeqStream) {
  if (!ppISeqStream) return E_POINTER;
  *ppISeqStream = ComPtr<ISeqStream>(m_pStream).Detach();
  return S_OK;
}

HRESULT CLinkObject::Connect() {
  if (m_connected) return S_OK;
  // No stream yet, or it was released: it is made again from the stored stream type.
  if (!m_pStream) {
    Disconnect(false);
    const HRESULT hr = CreateCableStream();
    if (hr == LINK_E_STREAM_TYPE) Report(IDS_BAD_STREAM_TYPE);
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = S_OK;
  if (m_streamType == QW_LastStream) {
    hr = S_OK;  // the host opened its stream itself
  } else if (m_streamType >= QW_SerialGray && m_streamType <= QW_USB) {
    // Runs on each connect of a cable stream, since the previous frame closed it. Two failures
    // become link codes with a text naming the port value; other failures pass through unchanged.
    hr = m_pStream->AdvisePort(m_streamValue);
    if (hr == E_ACCESSDENIED) {
      Report(IDS_PORT_DENIED, m_streamValue);
      return LINK_E_PORT_DENIED;
    }
    if (hr == E_INVALIDARG) {
      Report(IDS_BAD_STREAM_VALUE, m_streamValue);
      return LINK_E_STREAM_VALUE;
    }
    if (FAILED(hr)) return hr;
  } else {
    Report(IDS_BAD_STREAM_TYPE);
    return LINK_E_STREAM_TYPE;
  }
  // The connection survives Disconnect(false) and is used again by later calls. It holds a plain
  // pointer to the stream, so a new stream needs a new connection.
  if (!m_pConnection) {
    m_pConnection = m_model.newConnection(m_profile, m_pStream.Get());
    if (!m_pConnection) {
      Disconnect(true);
      return E_OUTOFMEMORY;
    }
  }
  // Set last, so that m_connected implies both a stream and a connection.
  m_connected = true;
  return hr;
}

// With release false the stream is closed but both objects are kept for the next Connect; with
// true the next Connect has to start from a stream again.
void CLinkObject::Disconnect(bool release) {
  if (m_pStream) m_pStream->Close();
  if (release) {
    m_pConnection.reset();  // it borrows the stream: gone first
    m_pStream.Reset();
    m_pStreamObject.Reset();
  }
  m_connected = false;
}

// --- Link operations -------------------------------------------------------

HRESULT CLinkObject::GetStatus(Bstr* psCalcName, int32_t* plFreeMem, Variant* pDirectory, int32_t* plElements,
                               Bstr* psTag) {
  // Asking for the name alone is answered with the model key, without touching the calculator or
  // waiting for the call lock.
  if (!plFreeMem && !pDirectory && !plElements && !psTag) {
    if (!psCalcName) return E_POINTER;
    *psCalcName = Bstr(m_model.modelKey);
    return S_OK;
  }
  // Any other request needs all of these places; only psTag may be null.
  if (!psCalcName || !plFreeMem || !pDirectory || !plElements) return E_POINTER;
  CallFrame frame(*this, CallFrame::Link::kStream);
  HRESULT hr = frame.Begin();
  if (FAILED(hr)) return hr;
  StatusReport report;
  // The outputs are written only after this succeeds, so a failed call leaves the caller's values
  // as they were.
  if (FAILED(hr = frame.Connection().GetStatus(report))) return hr;
  *psCalcName = Bstr(report.calcName);
  *plFreeMem = static_cast<int32_t>(report.freeMemory);
  std::vector<Bstr> lines(report.lines.begin(), report.lines.end());
  *pDirectory = Variant(platform::SafeArray::FromStrings(lines, 0));
  *plElements = static_cast<int32_t>(report.lines.size());
  return hr;
}

HRESULT CLinkObject::GetScreen(IVar* pVar) {
  if (!pVar) return E_POINTER;
  CallFrame frame(*this, CallFrame::Link::kStream);
  HRESULT hr = frame.Begin();
  if (FAILED(hr)) return hr;
  std::shared_ptr<CCalcVar> screen;
  if (FAILED(hr = frame.Connection().GetScreen(screen))) return hr;
  // The connection can succeed without handing over a screen, so the pointer is tested before it
  // is used.
  if (!screen) return LINK_E_NO_DATA;
  return VarToIVar(m_profile, *screen, pVar, m_model.modelKey);
}

HRESULT CLinkObject::GetVariable(IVar* pVar) {
  if (!pVar) return E_POINTER;
  CallFrame frame(*this, CallFrame::Link::kStream);
  HRESULT hr = frame.Begin();
  if (FAILED(hr)) return hr;
  int32_t type = 0;
  if (FAILED(hr = pVar->GetType(&type))) return hr;
  // The type and the output path are checked before the transfer, so a refused request moves no
  // data.
  if (FAILED(hr = CheckTypeAccess(m_profile, pVar, m_accessLevel))) return hr;
  Bstr file;
  if (FAILED(hr = pVar->GetFile(&file))) return hr;
  const bool to_file = !IsEmptyText(file);
  if (to_file && FAILED(CheckOutputPath(file.Str()))) {
    Report(IDS_CANNOT_WRITE, file.View());
    return STG_E_NOTFILEBASEDSTORAGE;
  }
  std::shared_ptr<CCalcVar> var;
  // For this type the data comes from the connection's GetScreen, and no request is built from
  // pVar.
  if (type == QW_Folder) {
    if (FAILED(hr = frame.Connection().GetScreen(var))) return hr;
    if (!var) return LINK_E_NO_DATA;
  } else {
    // The request built from pVar is also the object the connection fills, so the result is read
    // from the same object.
    std::unique_ptr<CCalcVar> request;
    if (FAILED(hr = IVarToVar(m_profile, pVar, m_model.modelKey, request))) return hr;
    var = std::move(request);
    if (FAILED(hr = frame.Connection().GetVariable(var.get()))) return hr;
  }
  // With a file named, the data goes to the file and is not converted back into pVar.
  if (to_file) return WriteOutputFile(file.Str(), *var);
  return VarToIVar(m_profile, *var, pVar, m_model.modelKey);
}

// Picks one of three sources: the data in pVar when no file is named or GetFile fails, an image
// file for the flash types, or a variable file.
HRESULT CLinkObject::VariableToSend(IVar* pVar, int32_t type, std::unique_ptr<CCalcVar>& out) {
  Bstr file;
  if (FAILED(pVar->GetFile(&file)) || IsEmptyText(file)) return IVarToVar(m_profile, pVar, m_model.modelKey, out);
  HRESULT hr;
  if (const int flash = FlashTypeByte(type); flash >= 0) {
    const VarClassInfo& row = VarClassesFor(m_profile).Row(static_cast<uint8_t>(flash));
    // A class row without a create function means this model has no object for the type.
    if (!row.create) return LINK_E_NOT_VAR_FILE;
    std::unique_ptr<CCalcVar> var = row.create(m_profile);
    if (!var) return E_OUTOFMEMORY;
    if (FAILED(hr = var->LoadImage(file.Str()))) return FileRefused(hr, file.View());
    out = std::move(var);
    return S_OK;
  }
  std::unique_ptr<CCalcVar> var;
  if (FAILED(hr = LoadFileIntoVariable(m_profile, m_model.fileTypes, pVar, var))) return FileRefused(hr, file.View());
  // Without archive memory the variable keeps the memory type of its file.
  if (m_profile.has_archive) {
    // Loading the file set pVar's type, so it is read again instead of using the parameter.
    int32_t loaded_type = 0;
    pVar->GetType(&loaded_type);
    Bstr name;
    pVar->GetName(&name);
    // This must come before the memory type is read back, so that the forced 0 reaches the
    // variable as well.
    if (MustStayInRam(loaded_type, name.View())) pVar->SetMemoryType(0);
    uint8_t memory = 0;
    pVar->GetMemoryType(&memory);
    // Only the top bit counts: 0x83 gives 0x80, and 0x03 gives 0.
    var->SetMemoryType((memory & 0x80) ? 0x80 : 0);
  }
  out = std::move(var);
  return S_OK;
}

// Returns hr unchanged in every case; it can only add a text saying that the file belongs to
// another model.
HRESULT CLinkObject::FileRefused(HRESULT hr, std::string_view path) {
  if (hr != LINK_E_NOT_VAR_FILE) return hr;
  platform::UniqueFd fd;
  // The file is opened again because the loader's descriptor is not passed in. If that fails, the
  // first refusal stands without a text.
  if (!platform::OpenForReading(std::string(path), platform::UserFile::kLinkFile, &fd).ok()) return hr;
  switch (FileOfOtherModel(m_profile, fd.Get())) {
    case OtherModelFile::kVariables:
      Report(IDS_OTHER_MODEL_VAR_FILE, path);
      break;
    case OtherModelFile::kFlash:
      Report(IDS_OTHER_MODEL_FLASH_FILE, path);
      break;
    case OtherModelFile::kNone:
      break;
  }
  return hr;
}

HRESULT CLinkObject::SendVariable(IVar* pVar) {
  if (!pVar) return E_POINTER;
  CallFrame frame(*this, CallFrame::Link::kStream);
  HRESULT hr = frame.Begin();
  if (FAILED(hr)) return hr;
  int32_t type = 0;
  pVar->GetType(&type);
  std::unique_ptr<CCalcVar> var;
  if (FAILED(hr = VariableToSend(pVar, type, var))) return hr;
  // Checked after VariableToSend, unlike in GetVariable, because loading a file can change the
  // type in pVar.
  if (FAILED(hr = CheckTypeAccess(m_profile, pVar, m_accessLevel))) return hr;
  if (FAILED(hr = frame.Connection().SendVariable(var.get()))) return hr;
  // Read again for the same reason: the type before the load may not be the one that was sent.
  pVar->GetType(&type);
  // The wait happens inside the frame, so a cable stream is still open and other framed calls are
  // held back until it ends.
  if (type == QW_FlashApp) platform::GetClock().SleepMs(kAfterAppSendMs);
  return hr;
}

HRESULT CLinkObject::SendKey(const Bstr& sKeyStrokes) {
  CallFrame frame(*this, CallFrame::Link::kStream);
  const HRESULT hr = frame.Begin();
  if (FAILED(hr)) return hr;
  return frame.Connection().SendKey(sKeyStrokes.CStrOrNull());
}

HRESULT CLinkObject::DeleteVariable(IVar* pVar) {
  if (!pVar) return E_POINTER;
  CallFrame frame(*this, CallFrame::Link::kStream);
  HRESULT hr = frame.Begin();
  if (FAILED(hr)) return hr;
  // A model with its own operations gets the host's pVar directly, without the conversion below.
  if (m_model.ops) return m_model.ops->DeleteVariable(frame.Connection(), pVar);
  std::unique_ptr<CCalcVar> var;
  if (FAILED(hr = IVarToVar(m_profile, pVar, m_model.modelKey, var))) return hr;
  return frame.Connection().DeleteVariable(var.get());
}

// The frame ends when this returns, so the pause is over before the caller copies the results.
HRESULT CLinkObject::DeviceInfoOutputsOf(bool wantXml, DeviceInfoOutputs& out) {
  CallFrame frame(*this, CallFrame::Link::kStream, m_model.ops ? m_model.ops->DeviceInfoPauseMs() : kAfterDeviceInfoMs);
  HRESULT hr = frame.Begin();
  if (FAILED(hr)) return hr;
  if (m_model.ops) return m_model.ops->GetDeviceInfo(frame.Connection(), wantXml, out);
  DeviceInfo info;
  info.wantXml = wantXml;
  hr = frame.Connection().GetDeviceInfo(info);
  // What the exchange got so far is written, as the connection fills it.
  if (!info.memAvailable.empty() || SUCCEEDED(hr)) {
    // A filled memAvailable shows how far the exchange got, so these two are delivered even when a
    // later step failed.
    out.memAvailable = Bstr(info.memAvailable);
    out.deviceCode = Bstr(info.deviceCode);
  }
  if (FAILED(hr)) return hr;
  // The outputs not set below, such as productID and unitBusy, stay empty and leave the caller's
  // values alone.
  out.OSVersion = info.OSVersion;
  out.BIOSVersion = info.BIOSVersion;
  out.batterLowLink = info.batterLowLink;
  out.hdwrRevision = info.hdwrRevision;
  out.languagePrimary = info.languagePrimary;
  out.languageSub = info.languageSub;
  if (wantXml && info.productXml) out.productXML = Bstr(*info.productXml);
  return hr;
}

namespace {

// A null place or an empty result is skipped, which lets the caller copy all results without
// testing each one.
template <class T>
void Put(T* place, const std::optional<T>& value) {
  if (place && value) *place = *value;
}

}  // namespace

HRESULT CLinkObject::GetDeviceInfo(double* OSVersion, double* BIOSVersion, int32_t* batterLowLink,
                                   double* hdwrRevision, int32_t* languagePrimary, int32_t* languageSub,
                                   Bstr* productID, Bstr* memAvailable, Bstr* deviceCode, int32_t* unitBusy,
                                   int32_t* OSPresent, int32_t* supportsRDI, int32_t* supportsAppDnld,
                                   int32_t* batteryLowOS, int32_t* onHomescreen, Bstr* ramPresent,
                                   Bstr* productXML) {
  // productID and the places from unitBusy on may be null.
  if (!OSVersion || !BIOSVersion || !batterLowLink || !hdwrRevision || !languagePrimary || !languageSub ||
      !memAvailable || !deviceCode)
    return E_POINTER;
  DeviceInfoOutputs out;
  // Whether the caller gave a place for productXML decides if the XML is asked for.
  const HRESULT hr = DeviceInfoOutputsOf(productXML != nullptr, out);
  // Copied even when hr is a failure, so that partial results reach the caller.
  Put(OSVersion, out.OSVersion);
  Put(BIOSVersion, out.BIOSVersion);
  Put(batterLowLink, out.batterLowLink);
  Put(hdwrRevision, out.hdwrRevision);
  Put(languagePrimary, out.languagePrimary);
  Put(languageSub, out.languageSub);
  Put(productID, out.productID);
  Put(memAvailable, out.memAvailable);
  Put(deviceCode, out.deviceCode);
  Put(unitBusy, out.unitBusy);
  Put(OSPresent, out.OSPresent);
  Put(supportsRDI, out.supportsRDI);
  Put(supportsAppDnld, out.supportsAppDnld);
  Put(batteryLowOS, out.batteryLowOS);
  Put(onHomescreen, out.onHomescreen);
  Put(ramPresent, out.ramPresent);
  Put(productXML, out.productXML);
  return hr;
}

// --- Files -----------------------------------------------------------------

HRESULT CLinkObject::LoadVariable(IVar* pVar) {
  if (!pVar) return E_POINTER;
  CallFrame frame(*this, CallFrame::Link::kNone);
  // Begin cannot fail without a stream, so its result needs no test.
  HRESULT hr = frame.Begin();
  std::unique_ptr<CCalcVar> var;
  if (FAILED(hr = LoadFileIntoVariable(m_profile, m_model.fileTypes, pVar, var))) {
    Bstr file;
    pVar->GetFile(&file);
    return FileRefused(hr, file.View());
  }
  // The type is known only after the load. A refusal here leaves pVar with the file's tag and type
  // but without its data.
  if (FAILED(hr = CheckTypeAccess(m_profile, pVar, m_accessLevel))) return hr;
  return VarToIVar(m_profile, *var, pVar, m_model.modelKey);
}

HRESULT CLinkObject::SaveVariable(IVar* pVar) {
  if (!pVar) return E_POINTER;
  CallFrame frame(*this, CallFrame::Link::kNone);
  HRESULT hr = frame.Begin();
  // The type comes from the host here, so access is checked before any file work.
  if (FAILED(hr = CheckTypeAccess(m_profile, pVar, m_accessLevel))) return hr;
  Bstr file;
  if (FAILED(hr = pVar->GetFile(&file))) return hr;
  if (IsEmptyText(file)) {
    // No file to write: the caller learns where, and that nothing was saved.
    Report(IDS_CANNOT_WRITE, file.View());
    return LINK_E_DISK_SPACE;
  }
  if (FAILED(CheckOutputPath(file.Str()))) {
    Report(IDS_CANNOT_WRITE, file.View());
    return STG_E_NOTFILEBASEDSTORAGE;
  }
  std::unique_ptr<CCalcVar> var;
  if (FAILED(hr = IVarToVar(m_profile, pVar, m_model.modelKey, var))) return hr;
  Bstr tag;
  if (SUCCEEDED(pVar->GetTag(&tag)) && !tag.IsNullOrEmpty() && tag.View() != kIVarEmptyText) {
    // Only a CFileVar takes a comment; for other classes the tag is left out of the file.
    if (auto* file_var = dynamic_cast<CFileVar*>(var.get())) file_var->SetComment(tag.View());
  }
  return WriteOutputFile(file.Str(), *var);
}

// Works without a CallFrame, so it neither waits for a running transfer nor shows as busy.
HRESULT CLinkObject::GetInfoInsideFile(const Bstr& sFileName, Bstr* psName, int32_t* pType) {
  platform::UniqueFd fd;
  if (sFileName.IsNullOrEmpty()) return LINK_E_FILE_OPEN;
  if (const platform::Result st = platform::OpenForReading(sFileName.Str(), platform::UserFile::kLinkFile, &fd);
      !st.ok()) {
    platform::SetErrorDescription(st.message());
    return LINK_E_FILE_OPEN;
  }
  const FileRules& rules = m_model.fileTypes.rules;
  HRESULT hr = S_OK;
  // A wrong sum is returned as it is; the other-model text is added only when identifying fails.
  if (rules.infoChecksSum && FAILED(hr = CheckFileSum(m_profile, fd.Get()))) return hr;
  // The name depends on the kind of file, so asking for it alone identifies too.
  if (!pType && !psName && !rules.infoIdentifiesUnasked) return S_OK;
  FileIdentity id;
  if (FAILED(hr = IdentifyFile(m_profile, m_model.fileTypes, fd.Get(), id))) return FileRefused(hr, sFileName.View());
  // Written before the name is looked up, so it stays set even if that step fails. It is 0 for a
  // flash type byte without a row.
  if (pType) *pType = id.dataType;
  if (psName) {
    std::string name;
    if (FAILED(hr = NameInsideFile(m_profile, m_model.fileTypes, id, fd.Get(), sFileName.View(), name))) return hr;
    *psName = Bstr(std::move(name));
  }
  return S_OK;
}

// --- Outside the frame -----------------------------------------------------

HRESULT CLinkObject::IsBusy(int32_t* pBool) {
  if (!pBool) return E_POINTER;
  std::lock_guard lock(m_busyLock);
  *pBool = m_busy;
  return S_OK;
}

HRESULT CLinkObject::AdviseModule(int32_t lReserved1, int32_t lReserved2, int32_t lReserved3, int32_t lReserved4) {
  ClientCode code{};  // a malformed settings file accepts no code
  const bool known = LoadClientCode(&code).ok();
  const ClientCode given = {static_cast<uint32_t>(lReserved1), static_cast<uint32_t>(lReserved2),
                            static_cast<uint32_t>(lReserved3), static_cast<uint32_t>(lReserved4)};
  // The level can only rise here. A code that does not match leaves it as it is and still returns
  // S_OK, so the caller cannot tell from the result.
  if (known && code == given) m_accessLevel = kAccessPrivileged;
  return S_OK;
}

// The user object is ignored; the answer is the access check for the current level without a
// variable.
HRESULT CLinkObject::AdviseUser(INetUser*) { return CheckTypeAccess(m_profile, nullptr, m_accessLevel); }

}  // namespace qwlink

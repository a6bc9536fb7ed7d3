#include "link/convert/var_convert.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "link/common/link_errors.h"
#include "link/convert/var_arrays.h"
#include "link/convert/var_convert_tables.h"
#include "link/vars/categorical_list_var.h"
#include "link/vars/flash_vars.h"
#include "link/vars/text_vars.h"
#include "platform/picture.h"

namespace qwlink {

namespace {

using platform::Bstr;
using platform::Variant;

// The calculator's screen and pictures are 96 x 64 one-bit pixels, 12 bytes a row.
constexpr int32_t kPictureWidth = 96;
constexpr int32_t kPictureHeight = 64;
// No variable holds more data than its 16-bit length field can say.
constexpr int64_t kMaxDataBytes = 0xFFFF;

const ConvertInRow* FindIn(const ConversionModel& m, int32_t data_type) {
  for (const ConvertInRow& r : m.in)
    if (r.data_type == data_type) return &r;
  return nullptr;
}

const ConvertOutRow* FindOut(const ConversionModel& m, std::string_view type_name) {
  for (const ConvertOutRow& r : m.out)
    if (r.type_name == type_name) return &r;
  return nullptr;
}

// What IVarToVar reads of the host variable.
struct HostValue {
  Bstr name;
  Variant value;
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t size = 0;
  uint8_t memory = 0;
  int32_t locked = 0;
};

std::vector<std::string> Texts(std::span<const Bstr> texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const Bstr& t : texts) out.push_back(t.Str());
  return out;
}

// The host picture drawn into the calculator's 96 x 64, a bit set where the
// picture is dark (the one bit convention of the picture classes).
HRESULT PictureFromHost(const Variant& value, VarBitmap& out) {
  IDispatch* d = value.AsDispatch();
  if (!d) return E_NOINTERFACE;
  platform::ComPtr<IPicture> picture;
  HRESULT hr = d->QueryInterface(IPicture::iid, picture.PutVoid());
  if (FAILED(hr)) return hr;
  out.width = kPictureWidth;
  out.height = kPictureHeight;
  out.bits = platform::StretchToMonochrome(picture.Get(), kPictureWidth, kPictureHeight);
  if (out.bits.size() != static_cast<size_t>(kPictureWidth / 8 * kPictureHeight)) return E_FAIL;
  return S_OK;
}

// Fills a new variable from the host value by its kind. The name is set
// first (as the classes' Init does), then the value when the host gave one of
// the expected shape; otherwise the variable keeps only its name.
HRESULT FillFromHost(CCalcVar& var, ValueKind kind, const HostValue& h) {
  const Variant& v = h.value;
  const VARTYPE vt = v.Type();
  if (kind != ValueKind::kSettings) {
    HRESULT hr = var.SetNameText(h.name.IsNull() ? OptText{} : OptText{h.name.View()});
    if (FAILED(hr)) return hr;
  }
  switch (kind) {
    case ValueKind::kReal:
      return vt == VT_R8 ? var.SetReal(*v.AsR8()) : S_OK;
    case ValueKind::kComplex: {
      if (vt != (VT_ARRAY | VT_R8)) return S_OK;
      auto d = ReadDoubleArray(v);
      if (d.size() != 2) return LINK_E_NO_DATA;
      return var.SetComplex(d[0], d[1]);
    }
    case ValueKind::kRealList:
    case ValueKind::kComplexList: {
      if (vt != (VT_ARRAY | VT_R8)) return S_OK;
      if (h.rows < 0) return LINK_E_DIMENSION;
      // A complex list's rows count doubles, two to an element.
      if (kind == ValueKind::kComplexList && h.rows % 2 != 0) return LINK_E_DIMENSION;
      auto d = ReadDoubleArray(v);
      if (d.size() < static_cast<size_t>(h.rows)) return LINK_E_NO_DATA;
      return var.SetList(d.first(static_cast<size_t>(h.rows)));
    }
    case ValueKind::kMatrix: {
      if (vt != (VT_ARRAY | VT_R8)) return S_OK;
      if (h.rows < 0 || h.columns < 0) return LINK_E_DIMENSION;
      const int64_t n = int64_t{h.rows} * h.columns;
      auto d = ReadDoubleArray(v);
      if (static_cast<int64_t>(d.size()) < n) return LINK_E_NO_DATA;
      return var.SetMatrix(d.first(static_cast<size_t>(n)), static_cast<uint32_t>(h.rows),
                           static_cast<uint32_t>(h.columns));
    }
    case ValueKind::kText:
      return vt == VT_BSTR ? var.SetText(OptText{v.AsBstr()->View()}) : S_OK;
    case ValueKind::kProgram: {
      HRESULT hr = S_OK;
      if (vt == VT_BSTR) {
        hr = var.SetText(OptText{v.AsBstr()->View()});
      } else if (vt == (VT_ARRAY | VT_UI1) && IsArrayOf(v, VT_UI1)) {
        // An assembly program travels as its bytes (it has no text).
        auto b = ReadByteArray(v);
        if (static_cast<int64_t>(b.size()) > kMaxDataBytes) return LINK_E_NO_DATA;
        hr = var.SetBytes(b);
      }
      if (FAILED(hr)) return hr;
      return h.locked ? var.Lock() : S_OK;
    }
    case ValueKind::kStrings:
    case ValueKind::kSettings:
    case ValueKind::kCategorical: {
      if (vt != (VT_ARRAY | VT_BSTR)) return S_OK;
      if (!IsArrayOf(v, VT_BSTR)) return LINK_E_NO_DATA;
      std::vector<std::string> texts = Texts(ReadStringArray(v));
      return var.SetStrings(texts);
    }
    case ValueKind::kBytes:
    case ValueKind::kGroup: {
      if (vt != (VT_ARRAY | VT_UI1)) return S_OK;
      if (!IsArrayOf(v, VT_UI1)) return LINK_E_NO_DATA;
      auto b = ReadByteArray(v);
      // An application variable takes the IVar's size in bytes (all of the
      // array when no size was given); a group its rows. The host form of a
      // group gives no rows but its size (VarToIVar), so a group without rows
      // takes its size, or all of the array: it crosses the host variable
      // with its bytes.
      const int32_t by_size = h.size > 0 ? h.size : static_cast<int32_t>(b.size());
      const int32_t want = kind == ValueKind::kGroup && h.rows != 0 ? h.rows : by_size;
      if (want < 0) return LINK_E_DIMENSION;
      if (want > kMaxDataBytes || b.size() < static_cast<size_t>(want)) return LINK_E_NO_DATA;
      return var.SetBytes(b.first(static_cast<size_t>(want)));
    }
    case ValueKind::kPicture: {
      if (vt != VT_DISPATCH) return S_OK;
      VarBitmap bitmap;
      HRESULT hr = PictureFromHost(v, bitmap);
      if (FAILED(hr)) return hr;
      return var.SetPicture(&bitmap);
    }
    case ValueKind::kFlashApp: {
      // Name only: the name also goes into the entry header's name field,
      // from which a request for the application is made.
      auto* app = dynamic_cast<CFlashAppVar*>(&var);
      if (!app) return LINK_E_BAD_TYPE;
      return app->Init(h.name.IsNull() ? OptText{} : OptText{h.name.View()});
    }
    case ValueKind::kNameOnly:
    case ValueKind::kFraction:
      return S_OK;
  }
  return S_OK;
}

HRESULT ReadHost(IVar* var, bool memory_types, HostValue& h) {
  HRESULT hr;
  if (FAILED(hr = var->GetName(&h.name))) return hr;
  if (FAILED(hr = var->GetValue(&h.value))) return hr;
  if (FAILED(hr = var->GetDim(&h.rows, &h.columns))) return hr;
  if (FAILED(hr = var->GetSize(&h.size))) return hr;
  if (memory_types && FAILED(hr = var->GetMemoryType(&h.memory))) return hr;
  if (FAILED(hr = var->IsVarLocked(&h.locked))) return hr;
  return S_OK;
}

// What VarToIVar hands to Create.
struct HostForm {
  Variant value;
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t size = 0;
};

int32_t ClampedSize(uint64_t n) {
  return n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                        : static_cast<int32_t>(n);
}

HRESULT BuildHostForm(CCalcVar& var, ValueKind kind, HostForm& f) {
  const uint32_t data_size = var.GetDataSize();
  // The byte-valued types report their bytes without the 2-byte length.
  const int32_t less_length = data_size >= 2 ? ClampedSize(data_size - 2) : 0;
  f.size = ClampedSize(data_size);
  switch (kind) {
    case ValueKind::kReal: {
      double d = 0;
      var.GetReal(d);
      f.value = Variant(d);
      return S_OK;
    }
    case ValueKind::kComplex: {
      double c[2] = {0, 0};
      var.GetComplex(c);
      f.value = MakeDoubleArray(c);
      f.rows = 2;
      return S_OK;
    }
    case ValueKind::kRealList:
    case ValueKind::kComplexList: {
      std::vector<double> d;
      uint32_t count = 0;
      var.GetList(d, count);
      f.value = MakeDoubleArray(d);
      f.rows = ClampedSize(d.size());
      return S_OK;
    }
    case ValueKind::kMatrix: {
      std::vector<double> d;
      uint32_t rows = 0, columns = 0;
      var.GetMatrix(d, rows, columns);
      f.value = MakeDoubleArray(d);
      f.rows = static_cast<int32_t>(rows);
      f.columns = static_cast<int32_t>(columns);
      return S_OK;
    }
    case ValueKind::kText:
    case ValueKind::kFraction: {
      std::string text;
      var.GetText(text);
      f.value = Variant(Bstr(std::move(text)));
      return S_OK;
    }
    case ValueKind::kProgram: {
      f.size = 0;
      std::string text;
      std::vector<uint8_t> raw;
      // GetProgramText may switch an assembly program to its byte form.
      auto* program = dynamic_cast<CProgramVar*>(&var);
      HRESULT hr = program ? program->GetProgramText(text, raw) : (var.GetText(text), S_OK);
      if (hr == LINK_E_ASM_PROGRAM) {
        // An assembly program has no text: its bytes cross instead.
        f.value = MakeByteArray(raw);
        return S_OK;
      }
      if (FAILED(hr)) return hr;
      f.value = Variant(Bstr(std::move(text)));
      return S_OK;
    }
    case ValueKind::kStrings:
    case ValueKind::kSettings:
    case ValueKind::kCategorical: {
      std::vector<std::string> texts;
      var.GetStrings(texts);
      f.value = MakeStringArray(texts);
      f.rows = ClampedSize(texts.size());
      if (kind == ValueKind::kCategorical) {
        f.columns = 1;
        f.size = 0;
      }
      return S_OK;
    }
    case ValueKind::kBytes:
    case ValueKind::kGroup: {
      std::vector<uint8_t> bytes;
      var.GetBytes(bytes);
      f.value = MakeByteArray(bytes);
      f.size = less_length;
      return S_OK;
    }
    case ValueKind::kFlashApp: {
      // The application's file image, which has no 2-byte count in front and
      // may be longer than a data size field can say.
      std::vector<uint8_t> bytes;
      var.GetBytes(bytes);
      f.value = MakeByteArray(bytes);
      f.size = ClampedSize(bytes.size());
      return S_OK;
    }
    case ValueKind::kPicture: {
      VarBitmap bitmap;
      if (var.GetPicture(bitmap) == 0) return LINK_E_NO_DATA;
      auto picture = platform::CreateMonochromePicture(static_cast<int32_t>(bitmap.width),
                                                       static_cast<int32_t>(bitmap.height), bitmap.bits,
                                                       0xFFFFFF, 0x000000);
      if (!picture) return E_OUTOFMEMORY;
      f.value = Variant(picture.As<IDispatch>());
      return S_OK;
    }
    case ValueKind::kNameOnly:
      return S_OK;
  }
  return S_OK;
}

}  // namespace

std::string_view ConversionModelKey(const ModelProfile& profile) { return ConversionFor(profile).model_key; }

int32_t RequiredAccessLevel(const ModelProfile& profile, int32_t data_type) {
  for (const AccessRow& r : ConversionFor(profile).access)
    if (r.data_type == data_type) return r.level;
  return -1;
}

HRESULT CheckTypeAccess(const ModelProfile& profile, IVar* var, int32_t level) {
  if (!var) return level >= kAccessPrivileged ? S_OK : E_ACCESSDENIED;
  int32_t type = 0;
  HRESULT hr = var->GetType(&type);
  if (FAILED(hr)) return hr;
  const int32_t need = RequiredAccessLevel(profile, type);
  if (need < 0) return LINK_E_BAD_TYPE;
  return level < need ? E_ACCESSDENIED : S_OK;
}

HRESULT IVarToVar(const ModelProfile& profile, IVar* var, std::string_view model_key,
                  std::unique_ptr<CCalcVar>& out) {
  out.reset();
  const ConversionModel& m = ConversionFor(profile);
  if (model_key != m.model_key) return LINK_E_BAD_MACHINE;
  if (!var) return E_POINTER;
  int32_t type = 0;
  HRESULT hr = var->GetType(&type);
  if (FAILED(hr)) return hr;
  if (type < QW_AppVariable || type > QW_K3Last) return LINK_E_BAD_TYPE;
  const ConvertInRow* row = FindIn(m, type);
  if (!row) return LINK_E_BAD_TYPE;

  HostValue h;
  if (FAILED(hr = ReadHost(var, m.memory_types, h))) return hr;

  VarCreator create = row->create ? row->create : VarClassesFor(profile).Row(row->type_byte).create;
  if (!create) return LINK_E_BAD_TYPE;
  std::unique_ptr<CCalcVar> made = create(profile);
  if (!made) return E_OUTOFMEMORY;

  // Memory type: the host's on the main model (groups are always archived);
  // the second model has no archive, so nothing is set there.
  if (m.memory_types) {
    uint8_t memory = row->kind == ValueKind::kGroup ? kArchivedFlag : (h.memory & kArchivedFlag);
    if (FAILED(hr = made->SetMemoryType(memory))) return hr;
  }
  if (FAILED(hr = FillFromHost(*made, row->kind, h))) return hr;
  out = std::move(made);
  return S_OK;
}

HRESULT VarToIVar(const ModelProfile& profile, CCalcVar& var, IVar* target, std::string_view model_key) {
  const ConversionModel& m = ConversionFor(profile);
  if (model_key != m.model_key) return LINK_E_BAD_MACHINE;
  if (!target) return E_POINTER;
  const ConvertOutRow* row = FindOut(m, var.GetTypeName());
  if (!row) return LINK_E_BAD_TYPE;

  HostForm f;
  HRESULT hr = BuildHostForm(var, row->kind, f);
  if (FAILED(hr)) return hr;
  hr = target->Create(Bstr(m.model_key), row->data_type, Bstr(var.GetNameText()), f.value, f.rows, f.columns,
                      f.size);
  if (FAILED(hr)) return hr;

  const bool archived_kind = row->kind == ValueKind::kGroup || row->kind == ValueKind::kFlashApp;
  if (archived_kind && (m.memory_types || row->kind == ValueKind::kFlashApp)) {
    if (FAILED(hr = target->SetMemoryType(kArchivedFlag))) return hr;
  } else if (m.memory_types) {
    if (FAILED(hr = target->SetMemoryType(var.GetMemoryType()))) return hr;
  }
  const bool lockable = row->kind == ValueKind::kProgram || row->kind == ValueKind::kCategorical;
  if (lockable && var.IsLocked()) return target->LockVar();
  return hr;
}

}  // namespace qwlink

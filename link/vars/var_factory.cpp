/*
 * Maps a calculator's type bytes to variable classes, with one table per model, and makes the
 * objects for received type ids. The free functions pick a table by the profile's machine id; the
 * table then checks the machine and the upper bits of the type id, and the row's rule decides
 * between an object, a failure and a silent skip. Both tables are built on first use and are
 * handed out as const after that.
 */
#include "link/vars/var_factory.h"

#include "link/common/link_errors.h"
#include "link/vars/byte_vars.h"
#include "link/vars/categorical_list_var.h"
#include "link/vars/flash_vars.h"
#include "link/vars/gdb_var.h"
#include "link/vars/id_list_var.h"
#include "link/vars/number_vars.h"
#include "link/vars/picture_var.h"
#include "link/vars/settings_vars.h"
#include "link/vars/text_vars.h"

namespace qwlink {

namespace {

using R = FactoryRule;

// Host data-type values.
enum : int32_t {
  // These are a separate numbering from the type bytes that index the table: a real list is type
  // byte 0x01 but host value 30. Two type bytes may share one value, as 0x03 and 0x0B do for
  // equations.
  QW_AppVariable = 2, QW_BaseCode = 5, QW_ComplexList = 6, QW_ComplexNum = 8, QW_Equation = 13,
  QW_FlashApp = 17, QW_Gdb = 19, QW_Group = 22, QW_Picture = 26, QW_Program = 27,
  QW_RealList = 30, QW_RealMatrix = 31, QW_RealNum = 32, QW_String = 34, QW_TableSetup = 35,
  QW_UserZoomWin = 37, QW_WindowRange = 38, QW_FlashCertificate = 39, QW_Fraction = 54,
  QW_IDList = 56, QW_CategoricalList = 57,
};

// Classes that stand for several type bytes are made with the byte asked for.
template <class T, uint8_t kTypeByte>
std::unique_ptr<CCalcVar> MakeVarOfType(const ModelProfile& profile) {
  // T needs a constructor taking the profile and a type byte. The byte is a template argument
  // because VarCreator is a plain function pointer that receives only the profile and could not
  // carry it.
  return std::make_unique<T>(profile, kTypeByte);
}

template <uint8_t kTypeByte>
void SetFractionRow(VarClassTable& t) {
  // The rows made here differ only in the byte built into the creator, so a fraction object keeps
  // the type byte it was received with.
  t.Set(kTypeByte, {"CFractionVar", "Fraction", QW_Fraction, R::kMake, false,
                    &MakeVarOfType<CFractionVar, kTypeByte>});
}

// Every class row names its creator; the rule decides whether received
// headers make it (kRefuse and kNothing rows are made from host values only).
VarClassTable BuildMain() {
  // This model reports a wrong machine and a wrong type with different codes, so callers can tell
  // them apart.
  VarClassTable t(MainModel(), LINK_E_BAD_MACHINE, LINK_E_BAD_TYPE);
  t.Set(0x00, {"CRealVar", "Real", QW_RealNum, R::kMake, false, &MakeVar<CRealVar>});
  t.Set(0x01, {"CRealListVar", "Real[]", QW_RealList, R::kMake, false, &MakeVar<CRealListVar>});
  t.Set(0x02, {"CRealMatrixVar", "Real[][]", QW_RealMatrix, R::kMake, false, &MakeVar<CRealMatrixVar>});
  t.Set(0x03, {"CEquationVar", "Equation", QW_Equation, R::kMake, false, &MakeVar<CEquationVar>});
  // MakeVar would pass only the profile, so the creator itself has to supply 0x0B to distinguish
  // this object from the one made for 0x03.
  t.Set(0x0B, {"CEquationVar", "Equation", QW_Equation, R::kMake, false, &MakeVarOfType<CEquationVar, 0x0B>});
  t.Set(0x04, {"CStringVar", "String", QW_String, R::kMake, false, &MakeVar<CStringVar>});
  t.Set(0x05, {"CProgramVar", "Program", QW_Program, R::kMake, false, &MakeVar<CProgramVar>});
  // Made exactly like 0x05; the `true` makes CreateVariable call Lock() on the new object, which
  // is the only difference between the two rows.
  t.Set(0x06, {"CProgramVar", "Program", QW_Program, R::kMake, true, &MakeVar<CProgramVar>});
  t.Set(0x07, {"CPictureVar", "Picture", QW_Picture, R::kMake, false, &MakeVar<CPictureVar>});
  t.Set(0x08, {"CGdbVar", "GDB", QW_Gdb, R::kMake, false, &MakeVar<CGdbVar>});
  t.Set(0x0C, {"CComplexVar", "Complex", QW_ComplexNum, R::kMake, false, &MakeVar<CComplexVar>});
  t.Set(0x0D, {"CComplexListVar", "Complex[]", QW_ComplexList, R::kMake, false, &MakeVar<CComplexListVar>});
  t.Set(0x0F, {"CWindowRangeVar", "WindowRange", QW_WindowRange, R::kMake, false,
                 &MakeVar<CWindowRangeVar>});
  t.Set(0x10, {"CUserZoomWinVar", "UserZoomWin", QW_UserZoomWin, R::kMake, false,
                 &MakeVar<CUserZoomWinVar>});
  t.Set(0x11, {"CTableSetupVar", "TableSetup", QW_TableSetup, R::kMake, false,
                 &MakeVar<CTableSetupVar>});
  t.Set(0x15, {"CAppVariableVar", "AppVariable", QW_AppVariable, R::kMake, false,
                 &MakeVar<CAppVariableVar>});
  t.Set(0x17, {"CGroupVar", "Group", QW_Group, R::kMake, false, &MakeVar<CGroupVar>});
  // A kRefuse row still answers Row() with its names, host value and creator, but CreateVariable
  // returns the bad-type failure for it without calling the creator.
  t.Set(0x23, {"CBaseCodeVar", "BaseCode", QW_BaseCode, R::kRefuse, false, &MakeVar<CBaseCodeVar>});
  t.Set(0x24, {"CFlashAppVar", "FlashApp", QW_FlashApp, R::kMake, false, &MakeVar<CFlashAppVar>});
  t.Set(0x25, {"CCertificateVar", "Certificate", QW_FlashCertificate, R::kRefuse, false,
                 &MakeVar<CCertificateVar>});
  t.Set(0x26, {"CIdListVar", "IDList", QW_IDList, R::kRefuse, false, &MakeVar<CIdListVar>});
  return t;
}

VarClassTable BuildSecond() {
  // Both failures are E_FAIL here, so the result does not tell a wrong machine from a wrong type.
  VarClassTable t(SecondModel(), E_FAIL, E_FAIL);
  t.Set(0x00, {"CRealVar", "Real", QW_RealNum, R::kMake, false, &MakeVar<CRealVar>});
  t.Set(0x01, {"CRealListVar", "Real[]", QW_RealList, R::kMake, false, &MakeVar<CRealListVar>});
  t.Set(0x03, {"CEquationVar", "Equation", QW_Equation, R::kMake, false, &MakeVar<CEquationVar>});
  t.Set(0x0B, {"CEquationVar", "Equation", QW_Equation, R::kMake, false, &MakeVarOfType<CEquationVar, 0x0B>});
  t.Set(0x04, {"CStringVar", "String", QW_String, R::kMake, false, &MakeVar<CStringVar>});
  t.Set(0x05, {"CProgramVar", "Program", QW_Program, R::kMake, false, &MakeVar<CProgramVar>});
  t.Set(0x06, {"CProgramVar", "Program", QW_Program, R::kMake, true, &MakeVar<CProgramVar>});
  t.Set(0x07, {"CPictureVar", "Picture", QW_Picture, R::kMake, false, &MakeVar<CPictureVar>});
  t.Set(0x08, {"CGdbVar", "GDB", QW_Gdb, R::kMake, false, &MakeVar<CGdbVar>});
  t.Set(0x0C, {"CComplexVar", "Complex", QW_ComplexNum, R::kMake, false, &MakeVar<CComplexVar>});
  // In the main table 0x0D is a complex list. A type byte has a meaning only together with its
  // model, so rows must not be copied between the tables unchecked.
  t.Set(0x0D, {"CCategoricalListVar", "Categorical[]", QW_CategoricalList, R::kMake, false,
                 &MakeVar<CCategoricalListVar>});
  t.Set(0x0F, {"CWindowRangeVar", "WindowRange", QW_WindowRange, R::kMake, false,
                 &MakeVar<CWindowRangeVar>});
  t.Set(0x10, {"CUserZoomWinVar", "UserZoomWin", QW_UserZoomWin, R::kMake, false,
                 &MakeVar<CUserZoomWinVar>});
  t.Set(0x11, {"CTableSetupVar", "TableSetup", QW_TableSetup, R::kMake, false,
                 &MakeVar<CTableSetupVar>});
  // 0x15 and 0x17 are fractions on this model, while the main table uses them for application
  // variables and groups; application variables sit at 0x1A here.
  SetFractionRow<0x14>(t);
  SetFractionRow<0x15>(t);
  SetFractionRow<0x16>(t);
  SetFractionRow<0x17>(t);
  t.Set(0x1A, {"CAppVariableVar", "AppVariable", QW_AppVariable, R::kMake, false,
                 &MakeVar<CAppVariableVar>});
  t.Set(0x23, {"CBaseCodeVar", "BaseCode", QW_BaseCode, R::kMake, false, &MakeVar<CBaseCodeVar>});
  t.Set(0x24, {"CFlashAppVar", "FlashApp", QW_FlashApp, R::kMake, false, &MakeVar<CFlashAppVar>});
  // The main table refuses this byte with an error. Here the caller gets S_OK and an empty
  // pointer, so it must test the pointer as well as the result.
  t.Set(0x25, {"CCertificateVar", "Certificate", QW_FlashCertificate, R::kNothing, false,
                 &MakeVar<CCertificateVar>});
  t.Set(0x26, {"CIdListVar", "IDList", QW_IDList, R::kNothing, false, &MakeVar<CIdListVar>});
  // Reported by the calculator in listings but without a variable here.
  t.Set(0x3E, {"", "", -1, R::kNothing});
  return t;
}

}  // namespace

// Only the profile's address is kept, so the profile must outlive the table.
VarClassTable::VarClassTable(const ModelProfile& profile, HRESULT bad_machine, HRESULT bad_type)
    : profile_(&profile), bad_machine_(bad_machine), bad_type_(bad_type) {}

HRESULT VarClassTable::CreateVariable(uint32_t machine, uint32_t type_id,
                                      std::unique_ptr<CCalcVar>& out) const {
  // Cleared before the first check, so no early return can leave the caller holding an object from
  // a previous call.
  out.reset();
  if (machine != profile_->calc_machine_id) return bad_machine_;
  // The upper 24 bits must be those MakeTypeId gives this machine. The low byte is left out of the
  // comparison because it selects the row, and with 256 rows it cannot index past the end.
  if ((type_id & 0xFFFFFF00u) != MakeTypeId(machine, 0)) return bad_type_;
  const VarClassInfo& row = rows_[type_id & 0xFF];
  switch (row.rule) {
    case R::kNothing:
      return S_OK;
    case R::kMake:
      // A kMake row without a creator fails like an unknown type instead of calling through a null
      // pointer.
      if (!row.create) return bad_type_;
      break;
    case R::kUnknown:
    case R::kRefuse:
      return bad_type_;
  }
  // The object is made with the table's own profile, not with the one a caller passed to the free
  // functions. It stays in a local until locking has succeeded, so a failed Lock() destroys it and
  // `out` stays empty.
  auto var = row.create(*profile_);
  if (!var) return E_OUTOFMEMORY;
  if (row.lock_on_create) {
    HRESULT hr = var->Lock();
    if (FAILED(hr)) return hr;
  }
  out = std::move(var);
  return S_OK;
}

HRESULT VarClassTable::CreateVarForType(uint32_t machine, uint8_t type_byte,
                                        std::unique_ptr<CCalcVar>& out) const {
  return CreateVariable(machine, MakeTypeId(machine, type_byte), out);
}

const VarClassTable& MainVarClasses() {
  // A function-local static is initialised once, even when several threads arrive together, and
  // not before the first call, so it does not depend on the order in which globals are set up.
  static const VarClassTable t = BuildMain();
  return t;
}

const VarClassTable& SecondVarClasses() {
  static const VarClassTable t = BuildSecond();
  return t;
}

const VarClassTable& VarClassesFor(const ModelProfile& profile) {
  // Any profile whose machine id is not the second model's gets the main table, so there is no
  // "not found" result here.
  return profile.calc_machine_id == SecondModel().calc_machine_id ? SecondVarClasses() : MainVarClasses();
}

HRESULT CreateVariable(const ModelProfile& profile, uint32_t machine, uint32_t type_id,
                       std::unique_ptr<CCalcVar>& out) {
  // The profile selects the table while `machine` is checked against it: a machine of the other
  // model ends in the selected table's bad-machine failure.
  return VarClassesFor(profile).CreateVariable(machine, type_id, out);
}

HRESULT CreateVarForType(const ModelProfile& profile, uint32_t machine, uint8_t type_byte,
                         std::unique_ptr<CCalcVar>& out) {
  return VarClassesFor(profile).CreateVarForType(machine, type_byte, out);
}

}  // namespace qwlink

// What each model converts, and the access level each host type needs.
#include "link/convert/var_convert_tables.h"

#include "idl/var.h"
#include "link/vars/text_vars.h"

#include <vector>

namespace qwlink {

namespace {

using K = ValueKind;

// In the order the access table lists them; the level of each. Both models
// share these rows; each adds its own after them.
constexpr AccessRow kSharedAccess[] = {
    {QW_AppVariable, 0}, {QW_AssemblyProgram, 0}, {QW_BackupImage, 2}, {QW_BaseCode, 2},
    {QW_ComplexNum, 1}, {QW_ComplexList, 1}, {QW_ComplexMatrix, 1}, {QW_ComplexVector, 1},
    {QW_DataObject, 1}, {QW_DiffEqGdb, 1}, {QW_DiffEqRange, 1}, {QW_Equation, 0},
    {QW_Expression, 0}, {QW_ExpressionList, 0}, {QW_ExpressionMatrix, 0}, {QW_FlashApp, 0},
    {QW_FlashCertificate, 2}, {QW_Function, 0}, {QW_Gdb, 1}, {QW_GeometryFigure, 1},
    {QW_GeometryMacro, 1}, {QW_Group, 0}, {QW_NativeFunction, 1}, {QW_ParametricGdb, 1},
    {QW_ParametricRange, 1}, {QW_Picture, 0}, {QW_PolarGdb, 1}, {QW_PolarRange, 1},
    {QW_Program, 0}, {QW_RealNum, 0}, {QW_RealList, 0}, {QW_RealMatrix, 0},
    {QW_RealVector, 1}, {QW_String, 0}, {QW_TableSetup, 1}, {QW_TextObject, 1},
    {QW_UserZoomWin, 1}, {QW_WindowRange, 1}, {QW_Datatype, 1}, {QW_ScreenShot, 1},
    {QW_Folder, 0}, {QW_GXProgram, 1}, {QW_LBXFlashApp, 1}, {QW_Sample, 1},
    {QW_List, 1}, {QW_GXSupPgm, 1}, {QW_GXSupApp, 1}, {QW_GXStrTbl, 1},
    {QW_GXDatTbl, 1}, {QW_GXSetup, 1}, {QW_GXFlash, 1}, {QW_Constant, 1},
};
// RequiredAccessLevel gives -1 for a type without a row, and CheckTypeAccess turns that into
// LINK_E_BAD_TYPE whatever the client's level. A type of one model therefore belongs in that
// model's own rows: QW_Fraction needs level 0 on the second model and is refused on the main one.
constexpr AccessRow kMainOwnAccess[] = {{QW_IDList, 1}};
// The second model adds fractions, unit fractions and categorical lists at
// level 0 and its end value (protected programs) at level 1.
constexpr AccessRow kSecondOwnAccess[] = {
    {QW_Fraction, 0}, {QW_UnitFraction, 0}, {QW_CategoricalList, 0}, {QW_IDList, 1}, {QW_K3Last, 1},
};

// The shared rows come first and the lookup stops at the first match, so an own row cannot change
// the level of a type that kSharedAccess already lists. The caller must keep the returned vector,
// because ConversionModel holds only a span over it.
std::vector<AccessRow> Joined(std::span<const AccessRow> own) {
  std::vector<AccessRow> rows(std::begin(kSharedAccess), std::end(kSharedAccess));
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

// FindIn picks the row by data_type. No row here names a creator, so type_byte selects the class
// from the profile's class table, and the kind selects how FillFromHost reads the value. A
// QW_RealMatrix with 2 rows and 3 columns becomes the class of byte 0x02 and needs at least 6
// doubles.
constexpr ConvertInRow kMainIn[] = {
    {QW_RealNum, 0x00, K::kReal},         {QW_ComplexNum, 0x0C, K::kComplex},
    {QW_RealList, 0x01, K::kRealList},    {QW_ComplexList, 0x0D, K::kComplexList},
    {QW_RealMatrix, 0x02, K::kMatrix},    {QW_Equation, 0x03, K::kText},
    {QW_String, 0x04, K::kText},          {QW_IDList, 0x26, K::kText},
    {QW_Program, 0x05, K::kProgram},      {QW_Gdb, 0x08, K::kStrings},
    {QW_TableSetup, 0x11, K::kSettings},  {QW_UserZoomWin, 0x10, K::kSettings},
    {QW_WindowRange, 0x0F, K::kSettings}, {QW_AppVariable, 0x15, K::kBytes},
    {QW_Group, 0x17, K::kGroup},          {QW_FlashApp, 0x24, K::kFlashApp},
    {QW_Picture, 0x07, K::kPicture},
};

// The name must equal what the variable's GetTypeName returns, letter for letter, or VarToIVar
// fails with LINK_E_BAD_TYPE. These rows cover the same types and kinds as kMainIn, so a type that
// is to cross both ways needs a row in each. A flash application is uneven: it goes out with its
// file image but comes in as a name only.
constexpr ConvertOutRow kMainOut[] = {
    {"Real", QW_RealNum, K::kReal},
    {"String", QW_String, K::kText},
    {"Equation", QW_Equation, K::kText},
    {"Complex", QW_ComplexNum, K::kComplex},
    {"Real[]", QW_RealList, K::kRealList},
    {"Complex[]", QW_ComplexList, K::kComplexList},
    {"Real[][]", QW_RealMatrix, K::kMatrix},
    {"Picture", QW_Picture, K::kPicture},
    {"Program", QW_Program, K::kProgram},
    {"IDList", QW_IDList, K::kText},
    {"GDB", QW_Gdb, K::kStrings},
    {"WindowRange", QW_WindowRange, K::kSettings},
    {"UserZoomWin", QW_UserZoomWin, K::kSettings},
    {"TableSetup", QW_TableSetup, K::kSettings},
    {"Group", QW_Group, K::kGroup},
    {"FlashApp", QW_FlashApp, K::kFlashApp},
    {"AppVariable", QW_AppVariable, K::kBytes},
};

// Complex numbers, complex lists, matrices and groups do not cross here.
constexpr ConvertInRow kSecondIn[] = {
    {QW_RealNum, 0x00, K::kReal},
    {QW_Fraction, 0x14, K::kNameOnly},
    {QW_AppVariable, 0x1A, K::kBytes},
    {QW_Equation, 0x03, K::kText},
    {QW_String, 0x04, K::kText},
    {QW_Constant, 0x03, K::kText},
    {QW_IDList, 0x26, K::kText},
    {QW_Program, 0x05, K::kProgram},
    {QW_K3Last, 0x06, K::kProgram, &MakeVar<CProtProgramVar>},
    {QW_RealList, 0x01, K::kRealList},
    {QW_CategoricalList, 0x0D, K::kCategorical},
    {QW_Gdb, 0x08, K::kStrings},
    {QW_TableSetup, 0x11, K::kSettings},
    {QW_UserZoomWin, 0x10, K::kSettings},
    {QW_WindowRange, 0x0F, K::kSettings},
    {QW_Picture, 0x07, K::kPicture},
    {QW_FlashApp, 0x24, K::kFlashApp},
};

// Equations and constants share byte 0x03 on the way in, so here the variable's own type name
// decides between QW_Equation and QW_Constant. A fraction goes out as text but comes in as
// kNameOnly, so its value does not survive a round trip.
constexpr ConvertOutRow kSecondOut[] = {
    {"Real", QW_RealNum, K::kReal},
    {"Fraction", QW_Fraction, K::kFraction},
    {"Constant", QW_Constant, K::kText},
    {"AppVariable", QW_AppVariable, K::kBytes},
    {"String", QW_String, K::kText},
    {"IDList", QW_IDList, K::kText},
    {"Equation", QW_Equation, K::kText},
    {"GDB", QW_Gdb, K::kStrings},
    {"Real[]", QW_RealList, K::kRealList},
    {"Categorical[]", QW_CategoricalList, K::kCategorical},
    {"Picture", QW_Picture, K::kPicture},
    {"FlashApp", QW_FlashApp, K::kFlashApp},
    {"Program", QW_Program, K::kProgram},
    {"ProtProgram", QW_K3Last, K::kProgram},
    {"WindowRange", QW_WindowRange, K::kSettings},
    {"UserZoomWin", QW_UserZoomWin, K::kSettings},
    {"TableSetup", QW_TableSetup, K::kSettings},
};

}  // namespace

// The tables are built on the first call and live until the program ends, so callers may keep the
// returned reference.
const ConversionModel& ConversionFor(const ModelProfile& profile) {
  static const std::vector<AccessRow> main_access = Joined(kMainOwnAccess);
  static const std::vector<AccessRow> second_access = Joined(kSecondOwnAccess);
  // The access vectors must be built before the models and never change afterwards, since each
  // model only views their elements.
  static const ConversionModel kMain{&MainModel(), "QWK5Plus", true, kMainIn, kMainOut, main_access};
  static const ConversionModel kSecond{&SecondModel(), "QWK3", false, kSecondIn, kSecondOut, second_access};
  // Any machine id other than the second model's gets the main model's table; there is no failure
  // result.
  return profile.calc_machine_id == SecondModel().calc_machine_id ? kSecond : kMain;
}

}  // namespace qwlink

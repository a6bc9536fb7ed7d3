/*
 * Defines HRESULT as a signed 32-bit number, the named success and failure codes, the two tests
 * that tell them apart, and a formatter for messages. MakeHr builds the failure codes from their
 * unsigned hex form, which sets the top bit, and SUCCEEDED and FAILED look only at the resulting
 * sign. Everything is constexpr or inline, so including the header in many sources adds no
 * duplicate definitions.
 */
#pragma once
// Failure values with the numeric values the calculator tools have always used,
// so codes that cross module boundaries or appear in messages stay comparable.
#include <cstdint>
#include <cstdio>
#include <string>

using HRESULT = int32_t;

// A literal such as 0x80004005 does not fit in int32_t, so it comes in unsigned and the cast keeps
// its bits: the result is -2147467259, which FAILED sees as negative.
constexpr HRESULT MakeHr(uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED accepts it. Callers that need to tell "no" from "yes" must compare with
// it directly, as Reach does with the result of ConnectLocalServer.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHr(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHr(0x80004002u);
constexpr HRESULT E_POINTER = MakeHr(0x80004003u);
constexpr HRESULT E_ABORT = MakeHr(0x80004004u);
constexpr HRESULT E_FAIL = MakeHr(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHr(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHr(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHr(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHr(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHr(0x80070057u);
constexpr HRESULT E_PENDING = MakeHr(0x8000000Au);
constexpr HRESULT STG_E_NOTFILEBASEDSTORAGE = MakeHr(0x80030107u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHr(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHr(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHr(0x80040111u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHr(0x800401F3u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHr(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHr(0x80020005u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHr(0x8002000Eu);
constexpr HRESULT DISP_E_BADINDEX = MakeHr(0x8002000Bu);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHr(0x80020004u);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHr(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = MakeHr(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = MakeHr(0x8002000Au);
constexpr HRESULT E_BOUNDS = MakeHr(0x8000000Bu);
constexpr HRESULT STG_E_FILENOTFOUND = MakeHr(0x80030002u);
constexpr HRESULT STG_E_PATHNOTFOUND = MakeHr(0x80030003u);
constexpr HRESULT STG_E_ACCESSDENIED = MakeHr(0x80030005u);
constexpr HRESULT STG_E_WRITEFAULT = MakeHr(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = MakeHr(0x8003001Eu);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHr(0x80030070u);
constexpr HRESULT REGDB_E_READREGDB = MakeHr(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeHr(0x80040151u);
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHr(0x80040200u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHr(0x80040202u);
constexpr HRESULT SELFREG_E_CLASS = MakeHr(0x80040201u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHr(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHr(0x800401F9u);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHr(0x80080005u);
// LocalChannel returns this once its connection is broken, as opposed to a failure the served
// object itself reported.
constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHr(0x800401FDu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

namespace platform {

// A failure value as messages show it: "0x80004005".
inline std::string HresultCode(HRESULT hr) {
  // Two characters for "0x", eight digits and the terminator make exactly 11.
  char code[11];
  // The cast to unsigned matches %X, and the padding keeps the width fixed, so S_FALSE shows as
  // 0x00000001.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(hr));
  return code;
}

}  // namespace platform

/*
 * Keeps a connection's state value under its own lock, apart from the calculator operations, and
 * writes application records as indented XML with escaped names.
 */
#include "link/object/calc_connection.h"

namespace qwlink {

HRESULT CCalcConnection::SetState(int32_t state) {
  std::lock_guard lock(m_stateLock);
  m_state = state;
  return S_OK;
}

int32_t CCalcConnection::GetState() {
  std::lock_guard lock(m_stateLock);
  return m_state;
}

namespace {

// Names come from the calculator; they must not change the document's shape.
std::string EscapeXml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      // Each source character is replaced once, so the '&' of an inserted entity is not escaped
      // again.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string AppListXml(std::span<const AppRecord> apps) {
  std::string x = "<xml>\n\t<AppInfoFromCalc>\n";
  for (const AppRecord& a : apps) {
    x += "\t\t<App>\n";
    x += "\t\t\t<shortName>" + EscapeXml(a.shortName) + "</shortName>\n";
    // The cast prints a value with the top bit set as negative: 0xFFFFFFFF gives -1.
    x += "\t\t\t<timeStamp>" + std::to_string(static_cast<int32_t>(a.timeStamp)) + "</timeStamp>\n";
    x += "\t\t\t<version>" + std::to_string(a.versionMajor) + "." + std::to_string(a.versionMinor) +
         "</version>\n";
    x += "\t\t\t<programID>" + std::to_string(a.programID) + "</programID>\n";
    x += "\t\t</App>\n";
  }
  x += "\t</AppInfoFromCalc>\n</xml>\n";
  return x;
}

}  // namespace qwlink

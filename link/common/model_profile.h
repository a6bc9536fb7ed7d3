#pragma once
// Everything in which the two link modules differ, as data. K5Xfer and K3Xfer
// share one body of protocol, variable and file code and each passes its own
// immutable profile in; both can live in one process, so nothing here is global
// state or a compile-time switch.
#include <array>
#include <cstdint>
#include <string_view>

namespace qwlink {

struct ModelProfile {
  std::string_view name;        // "QW-K5 Plus" / "QW-K3"
  uint8_t calc_machine_id;      // id in packets from the calculator: 0x73 / 0x74
  uint8_t host_machine_id;      // id the link module sends: 0x23 / 0x07
  // Variable files and entry headers.
  std::string_view file_signature;  // written signature: "**QWK5F*" / "**QWK3**"
  uint8_t entry_header_size;        // 15 (with version and flag bytes) / 13
  bool has_archive;                 // archive memory and the 0x80 flag exist
  // Signature starts a variable file may begin with (6 bytes compared); an
  // empty slot is unused. With 15-byte entry headers a 'F' in byte 6 marks the
  // current form and anything else the older 13-byte entry form.
  std::array<std::string_view, 2> file_read_prefixes;
  bool has_group_files;              // type byte 0x17 is a group saved as several entries
  // The Intel HEX reader passes over one stray record (address and type fields
  // 0x3A) before the first record of an operating-system image.
  bool hex_skips_stray_record;
  // Further differences (packet sizes, time-limit caps, command and type sets,
  // token tables, name rules) are added here by the code that needs them.
};

const ModelProfile& MainModel();    // QW-K5 Plus family
const ModelProfile& SecondModel();  // QW-K3

}  // namespace qwlink

#pragma once
// Everything in which the two link modules differ, as data. K5Xfer and K3Xfer
// share one body of protocol, variable and file code and each passes its own
// immutable profile in; both can live in one process, so nothing here is global
// state or a compile-time switch.
#include <array>
#include <cstdint>
#include <string_view>

namespace qwlink {

// Which token tables a model's programs, equations and strings use.
enum class TokenSetId : uint8_t { kMain, kSecond };

// How a model's number classes treat values.
enum class NumberRules : uint8_t {
  // Setters refuse magnitudes above 0 and below 1e-99; reals are plain decimals.
  kMain,
  // Tiny magnitudes are stored as 0; reals flagged 0x14/0x15 hold fractions.
  kSecond,
};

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
  // Variable classes.
  TokenSetId token_set;
  NumberRules number_rules;
  bool has_equation_constants;  // equations 0x5E80-0x5E83 are the constants C1-C4
  bool has_program_bytes;       // a program's value may be set as raw bytes
  // Further differences (packet sizes, time-limit caps, command and type sets,
  // token tables, name rules) are added here by the code that needs them.
};

const ModelProfile& MainModel();    // QW-K5 Plus family
const ModelProfile& SecondModel();  // QW-K3

}  // namespace qwlink

#pragma once
// Everything in which the two link modules differ, as data. K5Xfer and K3Xfer
// share one body of protocol, variable and file code and each passes its own
// immutable profile in; both can live in one process, so nothing here is global
// state or a compile-time switch.
#include <array>
#include <cstdint>
#include <span>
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
  // Picture and graph-database names: the main model stores "Pic1"-"Pic9" as
  // 0-8 and "Pic0" as 9; the QW-K3 stores the number itself.
  bool stores_name_numbers;
  // Application-variable names are translated ("_theta_" to one byte) and
  // checked; the QW-K3 takes the text's first 8 characters as they are.
  bool app_names_translated;
  uint8_t app_variable_type;  // type byte of an application variable: 0x15 / 0x1A
  // Further differences (packet sizes, time-limit caps, command and type sets,
  // token tables, name rules) are added here by the code that needs them.

  // --- Link protocol (link/protocol, link/common) ---
  std::string_view module_name;  // string 100 of the module's table: "K5Xfer" / "K3Xfer"
  // Strings 101.. of the module's table: the name prefixes of the variable
  // classes ("Str", "Pic", "GDB" / only "Pic").
  std::span<const std::string_view> name_prefix_strings;
  // VAR and RTS packets: total bytes (19 / 17), so they hold size - 6 data bytes.
  uint8_t var_packet_size;
  // Header-block sizes that SetData accepts, as bit masks (bit n: n bytes).
  uint32_t var_setdata_sizes;  // {12, 14, 15} / {12, 13}
  uint32_t rts_setdata_sizes;  // {15} / {12, 13}
  // RTS goes out as header and body with this pause between them; 0: one write.
  uint32_t rts_split_pause_ms;  // 200 / 0
  // Upper bound of the wait for a DATA body, in seconds.
  uint32_t data_body_limit_cap_s;  // 135 / 30
  // REQ with a 3-byte block: a short 9-byte packet (true) or the 17-byte one.
  bool req_short_packet;
  bool has_cmd_del;  // CMD_DEL (0x88) exists
  bool has_cmd_rdy;  // CMD_RDY (0x68) exists
  // Packet and endpoint factories answer every refusal with E_FAIL instead of
  // the distinct link failure values.
  bool plain_factory_errors;
  // Endpoint kind 3 (no step) is accepted.
  bool has_null_endpoint;
  // Transaction kinds the factory knows (bit n: kind n).
  uint32_t transaction_kinds;
  // What a get-variable refusal with an unlisted reason becomes.
  int32_t get_refused_error;  // LINK_E_GET_REFUSED / LINK_E_SKIP
  // Directory entries: a type byte above `listed_type_max` is another form of
  // the type, read as the byte ANDed with `listed_type_mask` (0x3E, 0x0F /
  // 0x2F, 0x2F). An entry the variable factory or the new variable's header
  // refuses is passed over (false) or ends the listing with that failure.
  uint8_t listed_type_max;
  uint8_t listed_type_mask;
  bool listed_entry_failure_ends;
  // The screen transaction's picture: "Pic0" / "Pic1" (the QW-K3 has no
  // picture 0 outside host values).
  std::string_view screen_picture_name;
  // Keys: the pause between keys comes before each key, the first included
  // (true), or after each key, the last included (false); and its length.
  bool key_pause_before;
  uint32_t key_pause_ms;  // 100 / 600
};

constexpr bool AcceptsSize(uint32_t mask, uint32_t n) { return n < 32 && ((mask >> n) & 1u) != 0; }

const ModelProfile& MainModel();    // QW-K5 Plus family
const ModelProfile& SecondModel();  // QW-K3

}  // namespace qwlink

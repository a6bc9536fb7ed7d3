/*
 * Builds the two immutable profiles through which shared link code learns how one calculator model
 * differs from the other. Each accessor holds a function-local static, set up once on the first
 * call even when threads race, and returns the same reference from then on, so callers may keep
 * it. Size and kind sets are folded into bit masks here and tested with AcceptsSize.
 */
#include "link/common/model_profile.h"

#include <initializer_list>

#include "link/common/link_errors.h"

namespace qwlink {

namespace {
// Sets bit n for each n listed: {12, 14, 15} gives 0x1000 + 0x4000 + 0x8000 = 0xD000. Entries must
// stay below 32, the width of the mask; a repeated entry changes nothing.
constexpr uint32_t Sizes(std::initializer_list<uint32_t> sizes) {
  uint32_t m = 0;
  for (uint32_t n : sizes) m |= 1u << n;
  return m;
}
// The profiles keep only a span over these arrays, so they need static storage. Their order fixes
// the string ids: "Str" is 101, "Pic" 102, "GDB" 103.
constexpr std::string_view kMainPrefixes[] = {"Str", "Pic", "GDB"};
constexpr std::string_view kSecondPrefixes[] = {"Pic"};
}  // namespace

const ModelProfile& MainModel() {
  static const ModelProfile p{
      .name = "QW-K5 Plus",
      .calc_machine_id = 0x73,
      .host_machine_id = 0x23,
      .file_signature = "**QWK5F*",
      .entry_header_size = 15,
      .has_archive = true,
      .file_read_prefixes = {"**QWK5", "**QWK2"},
      .has_group_files = true,
      .hex_skips_stray_record = true,
      .token_set = TokenSetId::kMain,
      .number_rules = NumberRules::kMain,
      .has_equation_constants = false,
      .has_program_bytes = true,
      .stores_name_numbers = false,
      .app_names_translated = true,
      .app_variable_type = 0x15,
      .module_name = "K5Xfer",
      .name_prefix_strings = kMainPrefixes,
      .var_packet_size = 19,
      .var_setdata_sizes = Sizes({12, 14, 15}),
      .rts_setdata_sizes = Sizes({15}),
      .rts_split_pause_ms = 200,
      .data_body_limit_cap_s = 135,
      .req_short_packet = false,
      .has_cmd_del = true,
      .has_cmd_rdy = false,
      .plain_factory_errors = false,
      .has_null_endpoint = true,
      .transaction_kinds = Sizes({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 16}),
      .get_refused_error = LINK_E_GET_REFUSED,
      .listed_type_max = 0x3E,
      .listed_type_mask = 0x0F,
      .listed_entry_failure_ends = false,
      .screen_picture_name = "Pic0",
      .key_pause_before = false,
      .key_pause_ms = 100,
  };
  return p;
}

// Listed types use 0x2F as both limit and mask, so a directory byte of 0x30 is above the limit and
// reads as 0x20.
const ModelProfile& SecondModel() {
  static const ModelProfile p{
      .name = "QW-K3",
      .calc_machine_id = 0x74,
      .host_machine_id = 0x07,
      .file_signature = "**QWK3**",
      .entry_header_size = 13,
      .has_archive = false,
      .file_read_prefixes = {"**QWK3", ""},
      .has_group_files = false,
      .hex_skips_stray_record = false,
      .token_set = TokenSetId::kSecond,
      .number_rules = NumberRules::kSecond,
      .has_equation_constants = true,
      .has_program_bytes = false,
      .stores_name_numbers = true,
      .app_names_translated = false,
      .app_variable_type = 0x1A,
      .module_name = "K3Xfer",
      .name_prefix_strings = kSecondPrefixes,
      .var_packet_size = 17,
      .var_setdata_sizes = Sizes({12, 13}),
      .rts_setdata_sizes = Sizes({12, 13}),
      .rts_split_pause_ms = 0,
      .data_body_limit_cap_s = 30,
      .req_short_packet = true,
      .has_cmd_del = false,
      .has_cmd_rdy = true,
      .plain_factory_errors = true,
      .has_null_endpoint = false,
      .transaction_kinds = Sizes({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 14, 15, 16}),
      .get_refused_error = LINK_E_SKIP,
      .listed_type_max = 0x2F,
      .listed_type_mask = 0x2F,
      .listed_entry_failure_ends = true,
      .screen_picture_name = "Pic1",
      .key_pause_before = true,
      .key_pause_ms = 600,
  };
  return p;
}

}  // namespace qwlink

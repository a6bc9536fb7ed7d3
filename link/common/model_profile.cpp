#include "link/common/model_profile.h"

namespace qwlink {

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
  };
  return p;
}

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
  };
  return p;
}

}  // namespace qwlink

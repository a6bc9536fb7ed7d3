/*
 * Converts application names between the calculator's single-byte characters and a readable text
 * form in which special characters are words between underscores, such as _pi_ for 0xC4. Both
 * directions search the same constant table, by word or by code. Whatever has no match is copied
 * as it stands, so neither conversion can fail. Going to bytes and back need not restore the text,
 * since some codes have two words.
 */
#include "link/text/char_escapes.h"

#include <algorithm>

namespace qwlink {

namespace {

// Order matters where a code appears twice, because AppBytesToName takes the first row: 0xDD comes
// back as _^3_ and not _cubed_, 0xDC as _^2_, 0xBC as _beta_. Rows with code 0 have no application
// character; AppNameToBytes leaves their words as text.
const CharEscape kRows[] = {
    {"_!=_", 0xF8},
    {"_+_", 0xD1},
    {"_-_", 0xDE},
    {"_->_", 0xFC},
    {"_|_", 0x7C},
    {"_0_", 0x80},
    {"_1_", 0x81},
    {"_10_", 0xFD},
    {"_2_", 0x82},
    {"_3_", 0x83},
    {"_4_", 0x84},
    {"_5_", 0x85},
    {"_6_", 0x86},
    {"_7_", 0x87},
    {"_8_", 0x88},
    {"_9_", 0x89},
    {"_^-1_", 0xF1},
    {"_^2_", 0xDC},
    {"_^3_", 0xDD},
    {"_^x_", 0xCD},
    {"_<=_", 0xF7},
    {"_>_", 0xE5},
    {"_>=_", 0xF9},
    {"_A'_", 0x8A},
    {"_A^_", 0x8C},
    {"_A:_", 0x8D},
    {"_a'_", 0x8E},
    {"_a^_", 0x90},
    {"_a:_", 0x91},
    {"_ae_", 0xED},
    {"_alpha_", 0xBB},
    {"_angle_", 0xF3},
    {"_beta_", 0xBC},
    {"_box_", 0xD0},
    {"_C,_", 0xB2},
    {"_c,_", 0xB3},
    {"_chi_", 0xE4},
    {"_cubed_", 0xDD},
    {"_degrees_", 0xF4},
    {"_DELTA_", 0xBE},
    {"_delta_", 0xBF},
    {"_dot_", 0xD2},
    {"_e_", 0xEB},
    {"_E'_", 0x92},
    {"_E^_", 0x94},
    {"_E:_", 0x95},
    {"_e'_", 0x96},
    {"_e^_", 0x98},
    {"_e:_", 0x99},
    {"_EE_", 0xFB},
    {"_ellipsis_", 0xCE},
    {"_epsilon_", 0xC0},
    {"_F-stat_", 0xE3},
    {"_gamma_", 0xBD},
    {"_i_", 0xE0},
    {"_I'_", 0x9A},
    {"_I^_", 0x9C},
    {"_I:_", 0x9D},
    {"_i'_", 0x9E},
    {"_i^_", 0xA0},
    {"_i:_", 0xA1},
    {"_integral_", 0xE8},
    {"_L_", 0xE1},
    {"_lambda_", 0xC2},
    {"_mu_", 0xC3},
    {"_N_", 0xE2},
    {"_n_", 0xD6},
    {"_N~_", 0xB4},
    {"_n~_", 0xB5},
    {"_neg_", 0xFA},
    {"_O'_", 0xA2},
    {"_O^_", 0xA4},
    {"_O:_", 0xA5},
    {"_o'_", 0xA6},
    {"_o^_", 0xA8},
    {"_o:_", 0xA9},
    {"_OMEGA_", 0xCA},
    {"_per_", 0xEC},
    {"_phi_", 0xC9},
    {"_pi_", 0xC4},
    {"_radians_", 0xF5},
    {"_rho_", 0xC5},
    {"_rho^_", 0xEA},
    {"_root_", 0xF0},
    {"_SIGMA_", 0xC6},
    {"_sigma_", 0xC7},
    {"_squared_", 0xDC},
    {"_ss_", 0xBC},
    {"_T_", 0xD4},
    {"_tau_", 0xC8},
    {"_temp_", 0xDF},
    {"_theta_", 0xC1},
    {"_trans_", 0xF6},
    {"_U'_", 0xAA},
    {"_U^_", 0xAC},
    {"_U:_", 0xAD},
    {"_u'_", 0xAE},
    {"_u^_", 0xB0},
    {"_u:_", 0xB1},
    {"_xmean_", 0xCB},
    {"_ymean_", 0xCC},
    {"_?_", 0xB9},
    {"_!_", 0xBA},
    {"_A`_", 0x8B},
    {"_a`_", 0x8F},
    {"_E`_", 0x93},
    {"_e`_", 0x97},
    {"_I`_", 0x9B},
    {"_i`_", 0x9F},
    {"_O`_", 0xA3},
    {"_o`_", 0xA7},
    {"_U`_", 0xAB},
    {"_u`_", 0xAF},
    {"_+-_", 0},
    {"_/_", 0},
    {"_^+_", 0},
    {"_^-_", 0},
    {"_^1_", 0},
    {"_<<_", 0},
    {"_>>_", 0},
    {"_^a_", 0},
    {"_A_", 0},
    {"_A~_", 0},
    {"_AE_", 0},
    {"_a~_", 0},
    {"_Ao_", 0},
    {"_ao_", 0},
    {"_B_", 0},
    {"_bin_", 0},
    {"_C_", 0},
    {"_cents_", 0},
    {"_D_", 0},
    {"_Dbar_", 0},
    {"_dbar_", 0},
    {"_dec_", 0},
    {"_diff_", 0},
    {"_E_", 0},
    {"_element_", 0},
    {"_F_", 0},
    {"_GAMMA_", 0},
    {"_hex_", 0},
    {"_infinity_", 0},
    {"_intersect_", 0},
    {"_lnot_", 0},
    {"_not_", 0},
    {"_O~_", 0},
    {"_O/_", 0},
    {"_o~_", 0},
    {"_o/_", 0},
    {"_oct_", 0},
    {"_omega_", 0},
    {"_ord_", 0},
    {"_P_", 0},
    {"_p_", 0},
    {"_para_", 0},
    {"_PI_", 0},
    {"_pounds_", 0},
    {"_psi_", 0},
    {"_registered_", 0},
    {"_section_", 0},
    {"_starburst_", 0},
    {"_subset_", 0},
    {"_union_", 0},
    {"_xi_", 0},
    {"_Y'_", 0},
    {"_y'_", 0},
    {"_y:_", 0},
    {"_yen_", 0},
    {"_zeta_", 0},
};

// Exact and case-sensitive, with both underscores as part of the name: _N_ and _n_ are different
// rows.
const CharEscape* Find(std::string_view name) {
  for (const CharEscape& row : kRows)
    if (name == row.name) return &row;
  return nullptr;
}

}  // namespace

// The span views a constant with static lifetime, so callers may keep it.
std::span<const CharEscape> CharEscapeTable() { return kRows; }

// In "x_^2_y" the first underscore is at 1 and the closing one at 4; _^2_ gives 0xDC, then "y" is
// copied, so the result is the three bytes x, 0xDC, y. Text without an underscore comes back
// unchanged.
std::string AppNameToBytes(std::string_view text) {
  size_t pos = text.find('_');
  if (pos == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, pos));
  // `pos` is always at an underscore that may open a word.
  while (pos < text.size()) {
    const size_t close = text.find('_', pos + 1);
    if (close == std::string_view::npos) {
      // A last underscore without a partner opens no word, so the rest is plain text.
      out += text.substr(pos);
      break;
    }
    const CharEscape* row = Find(text.substr(pos, close - pos + 1));
    if (row && row->app_code != 0) {
      out += static_cast<char>(row->app_code);
      // Everything up to the next underscore is plain text. When there is none, find gives npos,
      // and min turns that into the text's end, which stops the loop.
      const size_t next = std::min(text.find('_', close + 1), text.size());
      out += text.substr(close + 1, next - close - 1);
      pos = next;
    } else {
      // No such word: the underscore is a plain character and the closing
      // one may open the next word.
      out += text.substr(pos, close - pos);
      // The closing underscore is not copied yet, only looked at again. In "a_b_pi_" the word _b_
      // is unknown, so "_b" is copied and the search resumes at the second underscore, where _pi_
      // is found. `close` lies beyond `pos`, so the loop advances each time.
      pos = close;
    }
  }
  return out;
}

std::string AppBytesToName(std::span<const uint8_t> bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    const CharEscape* row = nullptr;
    // Bytes 32 to 126 stay as they are even if a row has their code: 0x7C comes out as a plain
    // bar, not as _|_. Without the test for code 0 below, a zero byte would match the first row
    // that has no application character. Other bytes without a row are copied unchanged.
    if (b < 32 || b > 126)
      for (const CharEscape& r : kRows)
        if (r.app_code != 0 && r.app_code == b) {
          row = &r;
          break;
        }
    if (row)
      out += row->name;
    else
      out += static_cast<char>(b);
  }
  return out;
}

}  // namespace qwlink

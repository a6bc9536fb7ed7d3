#pragma once
// The QW-K3 has no delete packet: a variable is deleted by pressing the keys a
// user would press in the calculator's delete menu. This builds those key
// strings (key_names.h grammar) from a variable's type and name; the
// calculator's directory, read before and after them, tells whether there was
// a variable to delete and whether the keys did delete it (every key is
// acknowledged, whatever the calculator made of it).
//
// A name is pasted into a key string only when it is made of the
// calculator's own name characters; anything else could press keys of its
// own ("A_enter_clear") and is refused. A name picked from a VARS menu must be
// one the menu lists (its prefix and one digit): any other would select
// another variable's item and delete that one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol/list_transactions.h"  // CDirectory
#include "platform/hresult.h"

namespace qwlink {

// The key strings of one deletion, each sent as a key transaction of its own:
// "_quit", "_clear", "_clear", then for most types "_cat D _down", and last
// the string that picks the variable and deletes it. `dataType` is the host's
// qw_data_types value, `name` the variable's name as the host gives it
// (upper-cased here).
//
// Strings (Str1-Str9, Str0), functions (equations Y_1_-Y_0_, and reals named
// so), graph databases (GDB1-GDB0) and pictures (Pic1-Pic0) are picked from
// their VARS submenu, which lists 1 to 9 and then 0: digit d is reached with
// d - 1 "_down" presses, 0 with nine.
//
// Real and categorical lists are named alike: the built-in lists "L_1_" to
// "L_6_" by their own keys ("_l1" to "_l6"), which name exactly that list;
// any other list (one named "L1" included, a variable apart from "L_1_") by
// the catalog's list marker and its name typed after it.
//
// A constant's keys hold no "DelVar", and an ID list is never in the listing
// the deletion reads: neither is deleted, and the deletion says so.
//
// LINK_E_NO_NAME: empty name; LINK_E_BAD_NAME: a pasted name with other
// characters than A-Z, 0-9 and "_theta_", or longer than 8 characters; a
// menu-picked name that is not its menu's prefix and one digit.
HRESULT K3DeleteKeyStrings(int32_t dataType, std::string_view name, std::vector<std::string>& out);

// True when `directory` lists the variable the host names: an entry of the
// same name as the listing spells it (case aside; "L1" is not "L_1_") that
// answers to the host type (a real named "Y_..." is a function, which the
// calculator keeps as an equation).
bool K3Lists(const CDirectory& directory, int32_t dataType, std::string_view name);

}  // namespace qwlink

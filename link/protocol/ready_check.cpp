/*
 * Drives a two-row state table in which sending RDY leads to waiting for ACK. Setup declares the
 * two endpoints that RunStep uses, so it has to come before Execute.
 */
#include "link/protocol/ready_check.h"

#include "link/common/link_errors.h"

namespace qwlink {

namespace {
constexpr StateRow kStates[] = {
    {1, 2},  // send RDY
    {2, 0},  // expect ACK
};
}  // namespace

HRESULT CReadyCheckTransaction::Setup() {
  return AddEndpoints({S(CMD_RDY, rdy_), R(CMD_ACK, ack_)});
}

HRESULT CReadyCheckTransaction::RunStep(int state) {
  switch (state) {
    case 1: return SendStep(rdy_);
    case 2: return ExpectStep(ack_, CMD_ACK);
    default: return LINK_E_BAD_STEP;
  }
}

std::span<const StateRow> CReadyCheckTransaction::StateTable() const { return kStates; }

}  // namespace qwlink

#include "platform/trust_anchor.h"

#ifndef VELMORA_CODE_SIGNING_ANCHOR
#error "VELMORA_CODE_SIGNING_ANCHOR must name the trust-anchor certificate"
#endif

const char* code_signing_anchor_path() { return VELMORA_CODE_SIGNING_ANCHOR; }

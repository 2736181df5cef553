/*
 * Hands each libFuzzer input to iconCheck, which aborts on broken invariants.
 */
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  vardomel::fuzz::iconCheck(data, size);
  return 0;
}

// Fuzzes the gate in front of the desktop opener: whatever it lets through
// is handed to another program as an argument, so the properties checked
// here are the ones that keep that hand-over safe.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/platform/address.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& input) {
    std::fprintf(stderr, "address check invariant broken: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

void checkPassing(const std::string& a) {
    if (a.empty() || a.size() > cove::kMaxAddressLength) broken("length out of bounds", a);
    if (a.front() == '-') broken("starts with '-'", a);
    for (unsigned char c : a) {
        if (c <= 0x20 || c >= 0x7f) broken("whitespace, control or non-ASCII byte", a);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const bool openable = cove::isOpenableAddress(input);
    if (openable) checkPassing(input);

    const std::string web = cove::marketToWebUrl(input);
    if (!web.empty()) {
        if (!openable) broken("a refused address was converted", input);
        if (web.rfind(cove::kStoreWebPagePrefix, 0) != 0) broken("web page lacks the store prefix", input);
        if (!cove::isOpenableAddress(web)) broken("converted web page does not pass the check", input);
        checkPassing(web);
    }
    return 0;
}

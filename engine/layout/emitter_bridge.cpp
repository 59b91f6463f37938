// The one place layouts meet the particle module.

#include "engine/layout/layout_doc.h"
#include "engine/particles/emitter.h"

namespace cove::layout_detail {

Node* makeEmitterNode(const std::string& plist) { return Emitter::create(plist); }

}  // namespace cove::layout_detail

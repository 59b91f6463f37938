#include "game/stations/facespa/face_spa.h"

#include "game/stations/placeholder.h"

namespace velvet {

cove::Scene* GamePlaySceneFaceSpa::createScene() { return StationPlaceholder::createScene("face spa"); }

}  // namespace velvet

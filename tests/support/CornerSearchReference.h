#pragma once

#include <string_view>

#include "engine/picture/ShownPicture.h"
#include "engine/search/CornerFields.h"
#include "engine/search/CornerSearch.h"

namespace pivex::testsupport {

// The corner search as its rule reads, one position at a time: every position
// of the area in the corner's scan order, the colour text of its pixel
// compared with pText. Slow, and plain enough to be read as the rule itself:
// the fast searches are checked against it, by the tests and the fuzz
// target of the BMP reader.
engine::SearchOutcome SearchCornerReference(const engine::ShownPicture& shown,
                                            engine::Corner corner, std::string_view pText);

}  // namespace pivex::testsupport

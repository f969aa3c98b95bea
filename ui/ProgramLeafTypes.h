#pragma once
// The one point where the two programs differ in what they convert: the leaf list.
#include "stream/ChunkTypes.h"

namespace vantris::ui {

// Vantris's list, or VantrisClassic's when the build defines VANTRIS_CLASSIC.
TLeafList ProgramLeafTypes();

}  // namespace vantris::ui

/*
 * The leaf list is picked at compile time, by the preprocessor.
 */
#include "ProgramLeafTypes.h"

namespace vantris::ui {

TLeafList ProgramLeafTypes() {
#ifdef VANTRIS_CLASSIC
    return VantrisClassicLeafTypes;
#else
    return VantrisLeafTypes;
#endif
}

}  // namespace vantris::ui

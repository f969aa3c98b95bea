/*
 * Builds a TReading for either walk, leaving the fields that belong to the other walk at their
 * defaults; MaterialsInMeshes stays null in both.
 */
#include "reading/Reading.h"

namespace vantris {

TReading WindowReading(TVertexLayout layout, TLeafList leafTypes) {
    TReading reading;
    reading.Normals = LayoutHasNormals(layout);
    reading.ExtraUV = LayoutHasExtraUV(layout);
    reading.LeafTypes = leafTypes;
    return reading;
}

TReading StructuredReading(bool materialLast) {
    TReading reading;
    reading.Structured = true;
    reading.MaterialLast = materialLast;
    return reading;
}

}  // namespace vantris

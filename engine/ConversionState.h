#pragma once
// The running state of one conversion, shared by the chunk walk and the three chunk handlers:
// one part per concern, each in its own header.
#include "ObjectNumbering.h"
#include "RunSummary.h"
#include "SectorScratch.h"
#include "TextureNameTable.h"
#include "WalkState.h"

namespace vantris {

struct TConversionState {
    TWalkState Walk;
    TTextureNameTable TextureNames;
    TObjectNumbering Numbering;  // the 32-bit numbers of the text
    TRunSummary Totals;          // what the run reports, in 64 bits
    TSectorScratch Scratch;
};

}  // namespace vantris

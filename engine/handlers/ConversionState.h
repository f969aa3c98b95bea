#pragma once
// The running state of one conversion, shared by the chunk walk and the three chunk handlers:
// one part per concern, each in its own header.
#include "handlers/ObjectNumbering.h"
#include "RunSummary.h"
#include "handlers/SectorScratch.h"
#include "handlers/TextureNameTable.h"
#include "reading/WalkState.h"

namespace vantris {

struct TConversionState {
    TWalkState Walk;
    TTextureNameTable TextureNames;
    TObjectNumbering Numbering;  // the 32-bit numbers of the text
    TRunSummary Totals;          // what the run reports, in 64 bits
    TSectorScratch Scratch;
};

}  // namespace vantris
